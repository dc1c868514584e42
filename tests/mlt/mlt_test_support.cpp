// SPDX-License-Identifier: BSD-2-Clause
#include "tests/mlt/mlt_test_support.h"

#include <gtest/gtest.h>
#include <quorvel/quorvel.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/outside_program.h"

namespace qvmlt {

// Builds the shell lines the MLT tests run and turns the files they leave into values the tests
// can compare. Lines for melt and ffmpeg go through RunOutsideProgram, while RunShell is the plain
// popen path. MakeClip and MakePicture put inputs in ScratchDir(), ProfileFor derives a profile
// from a clip's header, and LumaPlanes cuts a Y4M file into one string per frame. main() must have
// set the two folders first.
ProcessResult RunShell(const std::string& line) {
  ProcessResult result;
  // The redirection binds to the last command of a pipeline only: in `a | b`, a's stderr is not
  // captured.
  FILE* pipe = popen((line + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      q.append("'\\''");
    } else {
      q.push_back(c);
    }
  }
  q.push_back('\'');
  return q;
}

ProcessResult RunOutsideProgram(const std::string& line, const std::string& output_file) {
  qvtest::OutsideRun run;
  run.line = line;
  run.outputFile = output_file;
  run.printsOutput = output_file.empty();
  const qvtest::OutsideResult r = qvtest::RunOutside(run);
  ProcessResult result;
  result.status = r.status;
  // The raw output is kept only for a clean first attempt. After a retry the text is
  // DescribeOutside's, even when the status is 0.
  result.output = r.attempts > 1 || r.hung || r.empty || r.status != 0
                      ? qvtest::DescribeOutside(run, r)
                      : r.output;
  return result;
}

ProcessResult RunMelt(const std::string& arguments, const std::string& output_file) {
  // `arguments` is spliced in as it stands, so that it can hold many words; callers quote the
  // paths and values in it.
  return RunOutsideProgram("env MLT_REPOSITORY=" + Quote(RepositoryDir()) + " melt " + arguments,
                           output_file);
}

std::string CommandOptions(const Settings& settings) {
  std::string s;
  for (const auto& [name, value] : settings) {
    if (name == "preview") {
      if (value == "1") s += " --preview";
    } else {
      // Values are not quoted here, so they must hold nothing the shell would act on. A keyframe
      // text such as 0|=5 belongs in FilterProperties, which quotes it.
      s += " --" + name + "=" + value;
    }
  }
  return s;
}

std::string FilterProperties(const Settings& settings) {
  std::string s;
  for (const auto& [name, value] : settings) s.append(" ").append(Quote(name + "=" + value));
  return s;
}

std::string Describe(const Settings& settings) {
  std::string s;
  for (const auto& [name, value] : settings) {
    if (!s.empty()) s.push_back(' ');
    s.append(name).append("=").append(value);
  }
  return s.empty() ? "defaults" : s;
}

std::string MakeClip(const std::string& name, const std::string& graph, const std::string& pix_fmt,
                     int frames, const std::string& field_order) {
  // The name alone is the key: a second call with the same name and another graph gets the first
  // clip back.
  static std::map<std::string, std::string> made;
  const std::string path = ScratchDir() + "/" + name + ".y4m";
  if (made.count(name)) return path;
  const ProcessResult r =
      RunOutsideProgram("ffmpeg -nostdin -v error -y -f lavfi -i " + Quote(graph) + " -frames:v " +
                            std::to_string(frames) + " -pix_fmt " + pix_fmt +
                            (field_order.empty() ? "" : " -field_order " + field_order) +
                            " -f yuv4mpegpipe " + Quote(path),
                        path);
  EXPECT_EQ(r.status, 0) << r.output;
  // Recorded even when ffmpeg failed, so a broken clip is reported once and not made again.
  made[name] = path;
  return path;
}

std::string MakePicture(const std::string& name, const std::string& graph) {
  static std::map<std::string, std::string> made;
  const std::string path = ScratchDir() + "/" + name + ".png";
  if (made.count(name)) return path;
  const ProcessResult r = RunOutsideProgram(
      "ffmpeg -nostdin -v error -y -f lavfi -i " + Quote(graph) + " -frames:v 1 " + Quote(path),
      path);
  EXPECT_EQ(r.status, 0) << r.output;
  made[name] = path;
  return path;
}

bool LibraryTakesLayout(int layout) {
  QuorvelSettings settings;
  quorvel_default_settings(&settings);
  QuorvelContext* context = nullptr;
  if (quorvel_open(&context, &settings) != QUORVEL_OK) return false;
  // Room for 4x4 pixels of up to 4 bytes, 16 bytes a row. All three planes share it, so packed and
  // planar layouts both fit.
  uint8_t bytes[4 * 4 * 4] = {};
  QuorvelPicture p{};
  p.width = p.height = 4;
  p.bit_depth = 8;
  p.layout = layout;
  p.data[0] = p.data[1] = p.data[2] = bytes;
  p.stride[0] = p.stride[1] = p.stride[2] = 16;
  const int rc = quorvel_filter(context, &p, &p);
  quorvel_close(&context);
  return rc == QUORVEL_OK;
}

std::string ProfileFor(const std::string& clip) {
  const std::string bytes = ReadFile(clip);
  std::istringstream header(bytes.substr(0, bytes.find('\n')));
  std::string token, width = "0", height = "0", rate = "25:1", scan = "p", aspect = "1:1";
  while (header >> token) {
    if (token[0] == 'W') width = token.substr(1);
    if (token[0] == 'H') height = token.substr(1);
    if (token[0] == 'F') rate = token.substr(1);
    if (token[0] == 'I') scan = token.substr(1);
    // A0:0 means the aspect is unknown; 1:1 is kept, as zeros would make the display aspect 0:0.
    if (token[0] == 'A' && token != "A0:0") aspect = token.substr(1);
  }
  const size_t colon = rate.find(':'), aspect_colon = aspect.find(':');
  const long sar_num = std::stol(aspect.substr(0, aspect_colon)),
             sar_den = std::stol(aspect.substr(aspect_colon + 1));
  const std::string path = clip + ".profile";
  std::ofstream out(path);
  // The display aspect is left unreduced: 176x112 with square pixels gives 176:112.
  out << "description=" << width << "x" << height << "\nframe_rate_num=" << rate.substr(0, colon)
      << "\nframe_rate_den=" << rate.substr(colon + 1) << "\nwidth=" << width
      << "\nheight=" << height << "\nprogressive=" << (scan == "p" ? 1 : 0)
      << "\nsample_aspect_num=" << sar_num << "\nsample_aspect_den=" << sar_den
      << "\ndisplay_aspect_num=" << std::stol(width) * sar_num << "\ndisplay_aspect_den="
      << std::stol(height) * sar_den
      // The matrix MLT takes a Y4M clip to have (by its height), so that it
      // converts no colours either.
      << "\ncolorspace=" << (std::stoi(height) >= 720 ? 709 : 601) << "\n";
  return path;
}

bool IsY4M(const std::string& path) {
  return ReadFile(path).compare(0, 10, "YUV4MPEG2 ") == 0;
}

std::vector<std::string> LumaPlanes(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::vector<std::string> planes;
  const size_t header_end = bytes.find('\n');
  if (bytes.compare(0, 10, "YUV4MPEG2 ") != 0 || header_end == std::string::npos) {
    ADD_FAILURE() << path << " is not a Y4M file";
    return planes;
  }
  std::istringstream header(bytes.substr(10, header_end - 10));
  int width = 0, height = 0;
  std::string chroma = "420", token;
  while (header >> token) {
    if (token[0] == 'W') width = std::stoi(token.substr(1));
    if (token[0] == 'H') height = std::stoi(token.substr(1));
    if (token[0] == 'C') chroma = token.substr(1);
  }
  size_t chroma_bytes;
  // rfind at position 0 is a prefix test, so variants such as 420jpeg match too.
  if (chroma.rfind("444", 0) == 0) {
    chroma_bytes = 2 * size_t(width) * height;
  } else if (chroma.rfind("422", 0) == 0) {
    chroma_bytes = 2 * size_t((width + 1) / 2) * height;
  } else if (chroma.rfind("420", 0) == 0) {
    // Odd sizes round up: a 5x5 picture has two 3x3 chroma planes, 18 bytes.
    chroma_bytes = 2 * size_t((width + 1) / 2) * ((height + 1) / 2);
  } else {
    ADD_FAILURE() << path << ": chroma " << chroma << " is not one the tests read";
    return planes;
  }
  const size_t luma = size_t(width) * height;
  size_t pos = header_end + 1;
  while (pos < bytes.size()) {
    const size_t frame_end = bytes.find('\n', pos);
    // The npos test must precede the subtraction, since npos + 1 wraps to 0. With a newline found,
    // frame_end + 1 is at most the file's size, so the subtraction cannot wrap.
    if (bytes.compare(pos, 5, "FRAME") != 0 || frame_end == std::string::npos ||
        bytes.size() - (frame_end + 1) < luma + chroma_bytes) {
      ADD_FAILURE() << path << ": malformed frame " << planes.size();
      return planes;
    }
    planes.push_back(bytes.substr(frame_end + 1, luma));
    // Steps over the samples by size, because they may hold newline bytes themselves. A 176x112
    // 4:2:0 frame is 19712 + 9856 bytes.
    pos = frame_end + 1 + luma + chroma_bytes;
  }
  return planes;
}

}  // namespace qvmlt
