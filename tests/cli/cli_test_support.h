// SPDX-License-Identifier: BSD-2-Clause
// What the command's tests share: Y4M streams made in memory, temporary
// folders, and runs of the built command.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/byte_stream.h"
#include "cli/frame_loop.h"
#include "cli/options.h"
#include "cli/stream_error.h"
#include "cli/stream_format.h"
#include "cli/y4m_header.h"
#include "cli/y4m_reader.h"
#include "cli/y4m_writer.h"
#include "cli/yc_stream.h"
#include "devhost/setting_names.h"
#include "tests/random.h"
#include "tests/support/files.h"

using namespace quorvel;

namespace qvcli {

using qvtest::ReadFile;
using qvtest::WriteFile;

inline bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

// A folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::string path_;
};

struct ProcessResult {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out, err;
};

// Runs a bash script with its stdout and stderr captured.
inline ProcessResult RunShell(const std::string& script) {
  TempDir dir;
  WriteFile(dir / "run.sh", script + "\n");
  const std::string line =
      "bash " + (dir / "run.sh") + " >" + (dir / "out") + " 2>" + (dir / "err") + " </dev/null";
  const int raw = std::system(line.c_str());
  ProcessResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(dir / "out");
  r.err = ReadFile(dir / "err");
  return r;
}

inline std::string Quorvel() {
  return QV_BINARY;
}

// Samples of a Y4M frame in memory, planes in order, 1 or 2 bytes each.
inline std::string SampleBytes(const std::vector<uint32_t>& samples, int bitDepth) {
  std::string bytes;
  for (uint32_t s : samples) {
    bytes += static_cast<char>(s & 0xFF);
    if (bitDepth > 8) bytes += static_cast<char>(s >> 8);
  }
  return bytes;
}

inline uint32_t SampleAt(const std::string& bytes, size_t index, int bitDepth) {
  if (bitDepth <= 8) return static_cast<uint8_t>(bytes[index]);
  return static_cast<uint8_t>(bytes[2 * index]) |
         (static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * index + 1])) << 8);
}

using qvtest::Random;

// The development host's settings as the library's, by the settings' names;
// `preview` 1 is the host answering isSaving 0.
inline QuorvelSettings LibrarySettings(const devhost::Settings& host, bool preview = false) {
  QuorvelSettings s = quorvel::DefaultSettings();
  for (const devhost::SettingName& name : devhost::kSettingNames) {
    if (!quorvel::FindSettingOption(name.name)) {
      ADD_FAILURE() << "the command has no option for " << name.name;
      continue;
    }
    const int value = name.isCheck ? host.checks[name.index] : host.tracks[name.index];
    if (quorvel_settings_set(&s, name.name, value) != QUORVEL_OK)
      ADD_FAILURE() << "the library refuses " << name.name << "=" << value;
  }
  s.preview = preview ? 1 : 0;
  return s;
}

// "--name=value" options over the defaults, as the reference cases and the
// development host write them.
inline QuorvelSettings SettingsOf(const std::string& options, bool preview = false) {
  devhost::Settings host = devhost::DefaultSettings();
  if (devhost::ApplySettingOptions(host, options)) ADD_FAILURE() << "bad options: " << options;
  return LibrarySettings(host, preview);
}

// Runs a whole stream through the command's frame loop in memory.
struct StreamRun {
  std::string output;
  std::string error;  // the InputError's description, empty on success
  int64_t frames = 0;
};

inline StreamRun FilterY4m(const std::string& input,
                           const QuorvelSettings& settings = quorvel::DefaultSettings()) {
  StreamRun run;
  quorvel::MemorySource source(input);
  quorvel::MemorySink sink;
  try {
    quorvel::Y4mReader reader(source);
    quorvel::Y4mWriter writer(sink, reader.format());
    quorvel::FilterJob job;
    job.settings = settings;
    run.frames = quorvel::FilterStream(reader, writer, job);
  } catch (const quorvel::InputError& e) {
    run.error = e.Describe();
  }
  run.output = sink.text();
  return run;
}

}  // namespace qvcli
