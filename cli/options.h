// The command line: modes, the filter's settings by name, stream options.
#pragma once

#include <quorvel/quorvel.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/stream_format.h"
// CpuLevel, for --cpu: the one setting the public header lacks, passed to
// the library's internal ForceContextCpuLevel (see frame_filter.cpp).
#include "common/cpu_features.h"

namespace quorvel {

// A command line that cannot run; the message says why (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Mode { kFilter, kPreview, kDemo, kHelp, kVersion };

struct FrameSize {
  int64_t width = 0;
  int64_t height = 0;
};

// A filter setting as an option: its name (the slider's or check box's
// identifier in kebab-case), the field it sets and its range. The ranges are
// the filter table's; a test holds them to it.
struct SettingOption {
  const char* name;
  int QuorvelSettings::*field;
  bool isCheck;  // a check box, 0..1; else a slider
  int minimum, maximum;
  const char* help;
};

// Every setting, in the filter table's order: sliders, then check boxes.
extern const SettingOption kSettingOptions[13];

const SettingOption* FindSettingOption(std::string_view name);

// The library's defaults: the filter table's, saving (preview 0), one
// thread per core.
QuorvelSettings DefaultSettings();

struct CommandLine {
  Mode mode = Mode::kFilter;
  // What the stream's context opens with: preview 1 with --preview (the
  // filter is told it is not saving), threads from --threads (0: one per
  // core).
  QuorvelSettings settings = DefaultSettings();
  StreamKind format = StreamKind::kY4m;
  std::optional<FrameSize> size;  // raw YC frame size
  bool progress = false;          // progress even when stderr is no terminal
  bool quiet = false;             // no progress, no summary
  bool force = false;             // binary output even to a terminal
  // --interlace=auto: the Y4M stream's I tag turns the interlace stage on or
  // off (settings.interlace stays 1, its value for a stream that does not say).
  bool interlaceAuto = false;
  int64_t frame = 0;   // preview: the frame to show, from 0
  std::string input;   // path or "-"
  std::string output;  // path or "-" (preview: the PNG)
  std::string demoDirectory = "out";
  std::optional<CpuLevel> cpu;  // the kernels' instruction set; none: the best
  std::vector<std::string> warnings;
};

// The most threads the filter runs on; --threads takes more and runs on this
// many (the library's own limit, which a test holds it to).
constexpr int kMaxFilterThreads = 64;
constexpr int kMaxThreadsOption = 1024;

// What the command writes: a stream of the input's kind, or a PNG picture.
enum class OutputFormat { kY4m, kYc, kPng };

// A warning when the extension of `output` (a path; "-" has none) names a
// format other than the one written; empty when it does not.
std::string ExtensionWarning(const std::string& output, OutputFormat written);

// Parses the arguments after the program name; throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText();
std::string VersionText();

}  // namespace quorvel
