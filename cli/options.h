// SPDX-License-Identifier: BSD-2-Clause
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

// The filter's settings as options, built from the library's descriptor:
// every setting but preview, threads and cpu, which the command spells its
// own way (--preview, --threads, --cpu), by the descriptor's name, range and
// kind, in its order.
const std::vector<const QuorvelSettingInfo*>& SettingOptions();

// The setting option of that name, or null.
const QuorvelSettingInfo* FindSettingOption(std::string_view name);

// True for a setting given alone (1) or as --no-NAME (0): a check box, or a
// choice whose first two values are "off" and "on" (interlace).
bool IsSwitch(const QuorvelSettingInfo& setting);

// A setting's value in `settings`, by the descriptor.
int SettingValue(const QuorvelSettings& settings, const QuorvelSettingInfo& setting);

// The library's defaults: the filter table's, saving (preview 0), one
// thread per core, the best instruction set.
QuorvelSettings DefaultSettings();

struct CommandLine {
  Mode mode = Mode::kFilter;
  // What the stream's context opens with: preview 1 with --preview (the
  // filter is told it is not saving), threads from --threads (0: one per
  // core), cpu from --cpu, interlace QUORVEL_INTERLACE_AUTO with
  // --interlace=auto (each frame's scan then comes from the Y4M I tag).
  QuorvelSettings settings = DefaultSettings();
  StreamKind format = StreamKind::kY4m;
  std::optional<FrameSize> size;  // raw YC frame size
  bool progress = false;          // progress even when stderr is no terminal
  bool quiet = false;             // no progress, no summary
  bool force = false;             // binary output even to a terminal
  int64_t frame = 0;              // preview: the frame to show, from 0
  std::string input;              // path or "-"
  std::string output;             // path or "-" (preview: the PNG)
  std::string demoDirectory = "out";
  std::vector<std::string> warnings;
};

// The most threads the filter runs on; --threads takes more (up to the
// descriptor's maximum) and runs on this many (the library's own limit,
// which a test holds it to).
constexpr int kMaxFilterThreads = 64;

// What the command writes: a stream of the input's kind, or a PNG picture.
enum class OutputFormat { kY4m, kYc, kPng };

// A warning when the extension of `output` (a path; "-" has none) names a
// format other than the one written; empty when it does not.
std::string ExtensionWarning(const std::string& output, OutputFormat written);

// Parses the arguments after the program name; throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The words of `text` in lines of at most `width` characters (a longer word
// has a line of its own), for --help.
std::vector<std::string> Wrap(const std::string& text, size_t width);

std::string HelpText();
std::string VersionText();

}  // namespace quorvel
