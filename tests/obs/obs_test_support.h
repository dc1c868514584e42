// SPDX-License-Identifier: BSD-2-Clause
// What the OBS filter's tests share: OBS's frame formats beside the Y4M
// planes the command reads, frames made in code, runs of the libobs host
// under Xvfb through the outside-program runner, and the command's output.
#pragma once

#include <quorvel/quorvel.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"

namespace qvobs {

using qvtest::ReadFile;
using qvtest::WriteFile;

// A folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An OBS format as the tests know it.
struct Format {
  const char* name;  // OBS's name: "I420", "P010", "YUY2", ...
  const char* y4m;   // the command's colour tag, "" for RGB
  int layout;        // the library's layout
  int bit_depth;
  int chroma_x, chroma_y;  // subsampling of the Y4M chroma planes (0 for none)
};
const std::vector<Format>& FilteredFormats();  // every format the filter takes
const Format& FormatNamed(const std::string& name);

// A frame as the command's planes: luma, then Cb and Cr (none for mono;
// for RGB one plane of four bytes a pixel), each sample a 16-bit value.
struct Planes {
  int width = 0, height = 0;
  std::vector<std::vector<uint16_t>> plane;
};

// A textured frame: flat, dark, skin-toned and bright parts with grain in
// every bit; `seed` varies it.
Planes MakeFrame(const Format& format, int width, int height, bool full_range, uint64_t seed);

// The frame in OBS's byte layout, planes without padding, and back.
std::string ObsBytes(const Format& format, const Planes& planes);
Planes FromObsBytes(const Format& format, int width, int height, const std::string& bytes);
size_t ObsFrameSize(const Format& format, int width, int height);

// Settings by the command's option names.
using Settings = std::vector<std::pair<std::string, int>>;
std::string CommandOptions(const Settings& settings);
std::string HostSettings(const Settings& settings);  // "name=value ..."
QuorvelSettings LibrarySettings(const Settings& settings);

// What the command makes of frames (all of one format, size and range)
// with `settings`; for RGB, which the command does not read, what the
// library makes of them with the frame's matrix.
std::vector<Planes> Expected(const Format& format, const std::vector<Planes>& frames,
                             bool full_range, int matrix, const Settings& settings);

// True when the library takes the format's layout: a tiny picture of it
// filtered.
bool LibraryTakes(const Format& format);

struct HostRun {
  bool no_display = false;  // libobs could not start a display: skip
  int status = -1;
  std::string output;  // the host's, libobs's log included
  std::string record;  // the frames the recording filter saw
};

// Runs the host on `script` under Xvfb, through the runner of outside
// programs (time limit, retry on a hang or an empty output). data_dir: the
// module's data folder, the build's when empty.
HostRun RunHost(const std::string& script, const std::string& data_dir = "");

// The number of lines of `output` that hold every one of `words`.
int CountLines(const std::string& output, const std::vector<std::string>& words);

// "" when equal, else where the two first differ.
std::string Compare(const Planes& actual, const Planes& expected);

std::string DataDir();

}  // namespace qvobs
