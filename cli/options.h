// The command line: modes, the filter's settings by name, stream options.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/stream_format.h"
#include "devhost/dev_host.h"
#include "host/cpu_features.h"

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

struct CommandLine {
  Mode mode = Mode::kFilter;
  devhost::Settings settings = devhost::DefaultSettings();
  bool preview = false;  // the host reports that it is not saving
  StreamKind format = StreamKind::kY4m;
  std::optional<FrameSize> size;  // raw YC frame size
  bool progress = false;          // progress even when stderr is no terminal
  bool quiet = false;             // no progress, no summary
  int64_t frame = 0;              // preview: the frame to show, from 0
  std::string input;              // path or "-"
  std::string output;             // path or "-" (preview: the PNG)
  std::string demoDirectory = "out";
  int32_t threads = 0;          // filter threads; 0: one per core
  std::optional<CpuLevel> cpu;  // the kernels' instruction set; none: the best
  std::vector<std::string> warnings;
};

// Parses the arguments after the program name; throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The slider or check box range of a setting, from the module's table.
struct SettingRange {
  int32_t minimum, maximum, defaultValue;
};
SettingRange RangeOf(bool isCheck, int index);

std::string HelpText();
std::string VersionText();

}  // namespace quorvel
