#include "tests/mlt/mlt_test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/outside_program.h"

namespace qvmlt {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ProcessResult RunShell(const std::string& line) {
  ProcessResult result;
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
  result.output = r.attempts > 1 || r.hung || r.empty ? qvtest::DescribeOutside(run, r) : r.output;
  return result;
}

ProcessResult RunMelt(const std::string& arguments, const std::string& output_file) {
  return RunOutsideProgram("env MLT_REPOSITORY=" + Quote(RepositoryDir()) + " melt " + arguments,
                           output_file);
}

std::string CommandOptions(const Settings& settings) {
  std::string s;
  for (const auto& [name, value] : settings) {
    if (name == "preview") {
      if (value == "1") s += " --preview";
    } else {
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
  made[name] = path;
  return path;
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
  if (chroma.rfind("444", 0) == 0) {
    chroma_bytes = 2 * size_t(width) * height;
  } else if (chroma.rfind("422", 0) == 0) {
    chroma_bytes = 2 * size_t((width + 1) / 2) * height;
  } else if (chroma.rfind("420", 0) == 0) {
    chroma_bytes = 2 * size_t((width + 1) / 2) * ((height + 1) / 2);
  } else {
    ADD_FAILURE() << path << ": chroma " << chroma << " is not one the tests read";
    return planes;
  }
  const size_t luma = size_t(width) * height;
  size_t pos = header_end + 1;
  while (pos < bytes.size()) {
    const size_t frame_end = bytes.find('\n', pos);
    if (bytes.compare(pos, 5, "FRAME") != 0 || frame_end == std::string::npos ||
        bytes.size() - (frame_end + 1) < luma + chroma_bytes) {
      ADD_FAILURE() << path << ": malformed frame " << planes.size();
      return planes;
    }
    planes.push_back(bytes.substr(frame_end + 1, luma));
    pos = frame_end + 1 + luma + chroma_bytes;
  }
  return planes;
}

}  // namespace qvmlt
