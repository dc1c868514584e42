// SPDX-License-Identifier: BSD-2-Clause
// The Windows module against the native build. Runs natively and drives the
// 32-bit test host under Wine:
//   - the module's file: a 32-bit DLL exporting GetFilterTable alone, needing
//     only system libraries, its filter code free of x87 arithmetic;
//   - the host's table check, which passes the module and must catch every
//     spoiled word of a copy of its table, and callbacks that are not cdecl;
//   - frames through the module compared bit for bit with the native
//     development host's (every mode, both views, interlaced frames, odd
//     sizes, frames large enough to grow the work buffers, random settings),
//     frames of changing sizes in one run (rows too wide for the 32-bit fast
//     path between small frames), a host without isSaving, and every
//     reference case against its expected output.
//
// quorvel_wine_tests --host=EXE --module=AUF --mutant=AUF --objdump=TOOL
//                    --filter-library=LIB --work=DIR [gtest options]
// The environment names Wine's prefix; QV_WINE overrides the `wine` command.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devhost/dev_host.h"
#include "devhost/setting_names.h"
#include "devhost/yc_file.h"
#include "tests/random.h"
#include "tests/reference_cases.h"

using namespace quorvel;

namespace {

namespace fs = std::filesystem;
using devhost::Image;

struct Options {
  std::string host, module, mutant, objdump, filterLibrary, work;
  std::string wine = "wine";
};
Options gOptions;

// --- Running programs ------------------------------------------------------

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ProgramRun {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out, err;
};

// Runs a shell command with no standard input, capturing both outputs.
ProgramRun RunCommand(const std::string& command, const fs::path& dir, const std::string& tag) {
  fs::create_directories(dir);
  const fs::path out = dir / (tag + ".stdout"), err = dir / (tag + ".stderr");
  const int raw =
      std::system((command + " </dev/null >" + Quote(out) + " 2>" + Quote(err)).c_str());
  ProgramRun run;
  run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadText(out);
  run.err = ReadText(err);
  return run;
}

// The path as the Windows side sees it: Wine maps the root to drive Z:.
std::string WinePath(const fs::path& path) {
  std::string p = fs::absolute(path).lexically_normal().string();
  std::replace(p.begin(), p.end(), '/', '\\');
  return "Z:" + p;
}

ProgramRun RunHost(const std::vector<std::string>& args, const fs::path& dir,
                   const std::string& tag, const std::string& environment = "") {
  std::string command = environment + " " + Quote(gOptions.wine) + " " + Quote(gOptions.host);
  for (const std::string& a : args) command += " " + Quote(a);
  return RunCommand(command, dir, tag);
}

fs::path WorkDir(const std::string& name) {
  const fs::path dir = fs::path(gOptions.work) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// --- The module's file -----------------------------------------------------

std::string Objdump(const std::string& flags, const std::string& file) {
  const ProgramRun run = RunCommand(Quote(gOptions.objdump) + " " + flags + " " + Quote(file),
                                    fs::path(gOptions.work) / "objdump", "objdump");
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The whitespace-separated words of a line.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// The lines of `text` after the line containing `start`, up to an empty line.
std::vector<std::string> SectionLines(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside) {
      inside = line.find(start) != std::string::npos;
    } else if (line.empty()) {
      break;
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(ModuleFile, IsA32BitWindowsDll) {
  const std::string headers = Objdump("-p", gOptions.module);
  EXPECT_NE(headers.find("file format pei-i386"), std::string::npos) << headers.substr(0, 400);
  const std::vector<std::string> flags = SectionLines(headers, "Characteristics");
  auto has = [&flags](const std::string& flag) {
    return std::any_of(flags.begin(), flags.end(), [&](const std::string& line) {
      return line.find(flag) != std::string::npos;
    });
  };
  EXPECT_TRUE(has("DLL")) << headers.substr(0, 800);
  EXPECT_TRUE(has("32 bit words")) << headers.substr(0, 800);
}

TEST(ModuleFile, ExportsGetFilterTableAloneByItsPlainName) {
  const std::string headers = Objdump("-p", gOptions.module);
  // Lines of the form "[   0] GetFilterTable".
  std::vector<std::string> names;
  for (const std::string& line : SectionLines(headers, "[Ordinal/Name Pointer] Table")) {
    const size_t close = line.find(']');
    const std::vector<std::string> words =
        Words(close == std::string::npos ? "" : line.substr(close + 1));
    if (line.find('[') != std::string::npos && words.size() == 1) names.push_back(words[0]);
  }
  EXPECT_EQ(names, std::vector<std::string>{"GetFilterTable"});
}

TEST(ModuleFile, ImportsOnlyLibrariesEveryWindowsHas) {
  const std::string headers = Objdump("-p", gOptions.module);
  const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "ntdll.dll", "user32.dll",
                                        "advapi32.dll"};
  std::vector<std::string> imports;
  std::istringstream in(headers);
  std::string line;
  const std::string label = "DLL Name:";
  while (std::getline(in, line)) {
    const size_t at = line.find(label);
    if (at == std::string::npos) continue;
    const std::vector<std::string> words = Words(line.substr(at + label.size()));
    ASSERT_EQ(words.size(), 1u) << line;
    imports.push_back(words[0]);
    std::string name = words[0];
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    EXPECT_TRUE(system.count(name)) << "the module needs " << words[0];
  }
  // A DLL with no import at all could not even reach the heap.
  EXPECT_FALSE(imports.empty());
}

// Loading a double into an x87 register and storing it back is exact (the
// calling convention returns floating values that way); arithmetic there
// would round to extended precision.
TEST(ModuleFile, FilterCodeDoesNoX87Arithmetic) {
  const std::string code = Objdump("-d --no-show-raw-insn", gOptions.filterLibrary);
  ASSERT_NE(code.find("file format pe-i386"), std::string::npos) << code.substr(0, 400);
  const std::set<std::string> x87 = {
      "fadd",   "faddp",   "fiadd", "fsub",   "fsubp",  "fisub",  "fsubr",   "fsubrp",
      "fisubr", "fmul",    "fmulp", "fimul",  "fdiv",   "fdivp",  "fidiv",   "fdivr",
      "fdivrp", "fidivr",  "fsqrt", "fprem",  "fprem1", "fscale", "frndint", "fsin",
      "fcos",   "fsincos", "fptan", "fpatan", "f2xm1",  "fyl2x",  "fyl2xp1"};
  std::istringstream in(code);
  std::string line, function;
  int found = 0;
  while (std::getline(in, line)) {
    if (line.size() > 2 && line.back() == ':' && line.find('<') != std::string::npos)
      function = line;
    // An instruction line: "  18:\tfmul   %st,%st(1)".
    const size_t tab = line.find(":\t");
    if (tab == std::string::npos) continue;
    const std::vector<std::string> words = Words(line.substr(tab + 2));
    if (!words.empty() && x87.count(words[0]) && ++found <= 10)
      ADD_FAILURE() << function << "\n" << line;
  }
  EXPECT_EQ(found, 0);
}

// --- The host's table check ----------------------------------------------

TEST(TableCheck, PassesTheModule) {
  const ProgramRun run = RunHost({"table", WinePath(gOptions.module)}, WorkDir("table"), "module");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "table ok\n") << run.err;
}

TEST(TableCheck, PassesAFaithfulCopyOfTheTable) {
  const ProgramRun run = RunHost({"table", WinePath(gOptions.mutant)}, WorkDir("faithful"), "copy",
                                 "QV_TABLE_MUTATION=");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "table ok\n") << run.err;
}

TEST(TableCheck, CatchesEverySpoiledWord) {
  const fs::path dir = WorkDir("spoiled");
  for (int word = 0; word < 35; ++word) {
    const ProgramRun run =
        RunHost({"table", WinePath(gOptions.mutant)}, dir, "word" + std::to_string(word),
                "QV_TABLE_MUTATION=" + std::to_string(word));
    EXPECT_EQ(run.status, 1) << "word " << word << ": " << run.out << run.err;
    EXPECT_NE(run.err.find("word " + std::to_string(word) + " ("), std::string::npos)
        << "word " << word << ": " << run.err;
  }
}

// A frame job on a table whose callback points nowhere reports it and ends
// normally instead of crashing the host.
TEST(TableCheck, CallsNoCallbackOutsideTheModule) {
  const fs::path dir = WorkDir("no-callback");
  std::ofstream(dir / "in.yc", std::ios::binary)
      .write(std::string(8 * 8 * 6, '\0').data(), 8 * 8 * 6);
  const ProgramRun run = RunHost({"run", WinePath(gOptions.mutant), "--width=8", "--height=8",
                                  WinePath(dir / "in.yc"), WinePath(dir / "out.yc")},
                                 dir, "run", "QV_TABLE_MUTATION=12");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("word 12 (FilterProc)"), std::string::npos) << run.err;
}

TEST(TableCheck, CatchesCallbacksThatRemoveTheirOwnArguments) {
  const fs::path dir = WorkDir("stdcall");
  std::ofstream(dir / "in.yc", std::ios::binary)
      .write(std::string(8 * 8 * 6, '\0').data(), 8 * 8 * 6);
  const ProgramRun run = RunHost({"run", WinePath(gOptions.mutant), "--width=8", "--height=8",
                                  WinePath(dir / "in.yc"), WinePath(dir / "out.yc")},
                                 dir, "run", "QV_TABLE_MUTATION=stdcall");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  for (const char* expected : {"FilterInit removed 4 bytes", "FilterUpdate removed 8 bytes",
                               "FilterProc removed 8 bytes", "FilterExit removed 4 bytes"})
    EXPECT_NE(run.err.find(expected), std::string::npos) << expected << "\n" << run.err;
}

// --- Frames ------------------------------------------------------------------

using qvtest::Random;

enum class Pattern {
  kTexture,   // 8 x 8 tiles: flat, noisy or edged luma; neutral, skin or vivid chroma
  kCombed,    // the texture with every odd row much brighter: an interlaced frame
  kFullComb,  // even rows luma 0, odd rows 4095, neutral chroma
  kExtremes,  // samples at and beyond the ends of the luma range and of int16
};

int16_t Clamp16(int v) {
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

Image MakeFrame(int32_t w, int32_t h, Pattern pattern, uint32_t seed) {
  Image image(w, h);
  Random rng(seed);
  if (pattern == Pattern::kFullComb) {
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) image.at(r, c).y = r % 2 ? 4095 : 0;
    return image;
  }
  if (pattern == Pattern::kExtremes) {
    const int16_t values[] = {-32768, 32767, -1, 0, 1, 4095, 4096, 2048, 1401, 2999};
    for (YcPixel& p : image.pixels)
      p = {values[rng.In(0, 9)], Clamp16(rng.In(-1, 1) * 32768), values[rng.In(0, 9)]};
    return image;
  }
  const int tilesX = (w + 7) / 8, tilesY = (h + 7) / 8;
  struct Tile {
    int base, noise, edge, cb, cr;
  };
  std::vector<Tile> tiles(static_cast<size_t>(tilesX) * tilesY);
  const int noises[] = {0, 0, 1, 3, 12, 60, 700};
  for (Tile& t : tiles) {
    t.base = rng.In(-200, 4300);
    t.noise = noises[rng.In(0, 6)];
    t.edge = rng.In(0, 5) == 0 ? rng.In(-2000, 2000) : 0;
    switch (rng.In(0, 3)) {
      case 0:
        t.cb = t.cr = 0;
        break;
      case 1:  // skin tone
        t.cb = rng.In(-679, 279);
        t.cr = rng.In(-49, 599);
        break;
      default:
        t.cb = rng.In(-2048, 2047);
        t.cr = rng.In(-2048, 2047);
    }
  }
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const Tile& t = tiles[static_cast<size_t>(r / 8) * tilesX + c / 8];
      int y = t.base + (t.noise ? rng.In(-t.noise, t.noise) : 0) + (c % 8 >= 4 ? t.edge : 0);
      if (pattern == Pattern::kCombed && r % 2) y += 1800;
      image.at(r, c) = {Clamp16(y), Clamp16(t.cb + rng.In(-2, 2)), Clamp16(t.cr)};
    }
  return image;
}

// What a sample is there to show, checked on the native output so that no
// sample silently stops covering its case.
enum class Shows {
  kAnything,
  kSmoothing,      // some luma changed
  kStrengthView,   // all chroma 0
  kInterlaced,     // the first frame is judged interlaced
  kNotInterlaced,  // it is not
};

struct Sample {
  std::string name;
  int32_t width, height, stride, frames;
  Pattern pattern;
  Shows shows;
  std::string settings;  // "--name=value ..."
  int32_t isSaving = 1;
  uint32_t seed = 1;
  int32_t stackOffset = 4;
};

std::vector<Image> SampleFrames(const Sample& s) {
  std::vector<Image> frames;
  for (int32_t f = 0; f < s.frames; ++f)
    frames.push_back(MakeFrame(s.width, s.height, s.pattern, s.seed * 31 + f));
  return frames;
}

std::string RandomSettings(Random& rng) {
  std::string options;
  for (const devhost::SettingName& s : devhost::kSettingNames) {
    if (rng.In(0, 2) == 0) continue;  // keep the default
    int value;
    if (s.isCheck) {
      const int values[] = {0, 1, 1, 1, 2, -1, 255};
      value = values[rng.In(0, 6)];
    } else if (s.index == kLowDiffRange) {
      value = rng.In(0, 9) == 0 ? rng.In(-2, 5) : rng.In(0, 2);
    } else {
      value = rng.In(0, 9) == 0 ? rng.In(-20, 140) : rng.In(0, 100);
    }
    options +=
        std::string(options.empty() ? "" : " ") + "--" + s.name + "=" + std::to_string(value);
  }
  return options;
}

std::vector<Sample> MakeSamples() {
  using P = Pattern;
  std::vector<Sample> s = {
      // Every mode of the smoothing and of the strength map.
      {"Defaults", 64, 48, 64, 2, P::kTexture, Shows::kSmoothing, ""},
      {"Threshold3x3", 64, 48, 64, 1, P::kTexture, Shows::kSmoothing, "--blur-mode2=0 --blur5x5=0"},
      {"Threshold5x5", 64, 48, 70, 1, P::kTexture, Shows::kSmoothing, "--blur-mode2=0"},
      {"Weighted3x3", 64, 48, 64, 1, P::kTexture, Shows::kSmoothing, "--blur5x5=0"},
      {"WeightedStrongest", 64, 48, 64, 1, P::kTexture, Shows::kSmoothing, "--blur-threshold=100"},
      {"ThresholdStrongest", 64, 48, 64, 1, P::kTexture, Shows::kSmoothing,
       "--blur-mode2=0 --blur-threshold=100"},
      {"BlurThreshold0", 64, 48, 64, 1, P::kTexture, Shows::kAnything, "--blur-threshold=0"},
      {"SkinNotProtected", 64, 48, 64, 1, P::kTexture, Shows::kSmoothing, "--skin-protect=0"},
      {"LowDiffRange1", 64, 48, 64, 1, P::kTexture, Shows::kSmoothing, "--low-diff-range=1"},
      {"LowDiffRange2", 66, 50, 66, 1, P::kTexture, Shows::kSmoothing,
       "--low-diff-range=2 --low-diff-threshold=100"},
      {"LowDiffThreshold0", 64, 48, 64, 1, P::kTexture, Shows::kAnything, "--low-diff-threshold=0"},
      {"ChecksNeitherZeroNorOne", 64, 48, 64, 1, P::kTexture, Shows::kSmoothing,
       "--skin-protect=2 --blur-mode2=-1 --blur5x5=255 --interlace=2"},
      {"Extremes", 40, 30, 41, 1, P::kExtremes, Shows::kAnything, "--skin-protect=0"},
      {"ExtremesThreshold", 40, 30, 40, 1, P::kExtremes, Shows::kAnything, "--blur-mode2=0"},
      // Both views.
      {"StrengthView", 64, 48, 64, 1, P::kTexture, Shows::kStrengthView, "--show-strength=1"},
      {"InterlaceViewProgressive", 64, 48, 64, 1, P::kTexture, Shows::kNotInterlaced,
       "--show-interlace=1", 0},
      {"InterlaceViewCombed", 64, 48, 72, 1, P::kCombed, Shows::kInterlaced, "--show-interlace=1",
       0},
      {"InterlaceViewWhileSaving", 64, 48, 64, 1, P::kCombed, Shows::kSmoothing,
       "--show-interlace=1", 1},
      {"InterlaceViewOverStrengthView", 64, 48, 64, 1, P::kCombed, Shows::kInterlaced,
       "--show-interlace=1 --show-strength=1", 0},
      // Interlaced frames.
      {"CombedTwoPass", 64, 48, 64, 2, P::kCombed, Shows::kInterlaced, ""},
      {"CombedOnePass", 64, 47, 64, 1, P::kCombed, Shows::kInterlaced, "--interlace-two-pass=0"},
      {"CombedWithdrawn", 64, 48, 64, 1, P::kCombed, Shows::kNotInterlaced, "--interlace-count2=0"},
      {"CombedStrengthView", 63, 49, 64, 1, P::kCombed, Shows::kStrengthView, "--show-strength=1"},
      {"CombedInterlaceOff", 64, 48, 64, 1, P::kCombed, Shows::kAnything,
       "--interlace=0 --show-interlace=1", 0},
      {"FullComb", 720, 480, 720, 1, P::kFullComb, Shows::kInterlaced, ""},
      // Odd sizes.
      {"OnePixel", 1, 1, 1, 1, P::kTexture, Shows::kAnything, ""},
      {"OneColumn", 1, 9, 3, 1, P::kCombed, Shows::kInterlaced, "--interlace-count=0"},
      {"OneRow", 9, 1, 9, 1, P::kTexture, Shows::kAnything, ""},
      {"TwoByTwo", 2, 2, 2, 1, P::kTexture, Shows::kAnything, "--skin-protect=0"},
      {"ThreeBySeven", 3, 7, 5, 2, P::kCombed, Shows::kInterlaced,
       "--interlace-count=0 --interlace-count2=100"},
      {"SevenByThree", 7, 3, 7, 1, P::kTexture, Shows::kAnything, "--blur-mode2=0"},
      {"Odd17x13", 17, 13, 24, 1, P::kTexture, Shows::kAnything, "--low-diff-range=2"},
      {"Odd33x29", 33, 29, 40, 1, P::kCombed, Shows::kInterlaced, "--show-interlace=1", 0},
      {"NoPixels", 0, 0, 0, 2, P::kTexture, Shows::kAnything, ""},
      {"NoColumns", 0, 4, 3, 1, P::kTexture, Shows::kAnything, "--show-interlace=1", 0},
      {"NoRows", 4, 0, 4, 1, P::kTexture, Shows::kAnything, ""},
      // Frames that outgrow the work buffers' first size.
      // A frame this large holds more vertical detail than the two-pass limit
      // allows: its second count would withdraw the judgement.
      {"FullHd", 1920, 1080, 1920, 2, P::kCombed, Shows::kInterlaced, "--interlace-two-pass=0"},
      {"FullHdStrideStrengthView", 1920, 1080, 1928, 1, P::kTexture, Shows::kStrengthView,
       "--show-strength=1"},
      {"FullHdInterlaceView", 1920, 1080, 1920, 1, P::kCombed, Shows::kInterlaced,
       "--show-interlace=1 --interlace-two-pass=0", 0},
      {"FullHdWithdrawn", 1920, 1080, 1920, 1, P::kCombed, Shows::kNotInterlaced, ""},
      {"TallerThanTheColumnBuffers", 24, 1300, 24, 1, P::kCombed, Shows::kInterlaced, ""},
      {"WiderThanTheLineBuffer", 2100, 8, 2100, 1, P::kTexture, Shows::kSmoothing,
       "--low-diff-range=2"},
  };
  Random rng(2024);
  for (int i = 0; i < 24; ++i) {
    const int32_t w = rng.In(1, 140), h = rng.In(1, 100);
    const Pattern patterns[] = {P::kTexture, P::kTexture, P::kCombed, P::kExtremes};
    const int32_t savings[] = {0, 1, 1, 2, -1};
    s.push_back({"Random" + std::to_string(i), w, h, w + rng.In(0, 2) * rng.In(0, 9), rng.In(1, 3),
                 patterns[rng.In(0, 3)], Shows::kAnything, RandomSettings(rng),
                 savings[rng.In(0, 4)]});
  }
  for (size_t i = 0; i < s.size(); ++i) {
    s[i].seed = static_cast<uint32_t>(i + 1);
    s[i].stackOffset = static_cast<int32_t>(i % 4) * 4;
  }
  return s;
}

// What the host printed for one job.
struct HostResult {
  int frames = -1;
  int isSavingCalls = -1;
  bool failed = false;
};

std::map<std::string, HostResult> ParseResults(const std::string& out) {
  std::map<std::string, HostResult> results;
  std::istringstream in(out);
  std::string line;
  // "OUTPUT frames=F is-saving-calls=K", then " FAILED" if a check failed.
  while (std::getline(in, line)) {
    const std::vector<std::string> w = Words(line);
    if (w.size() < 3 || w.size() > 4 || w[1].rfind("frames=", 0) != 0 ||
        w[2].rfind("is-saving-calls=", 0) != 0 || (w.size() == 4 && w[3] != "FAILED"))
      continue;
    results[w[0]] = {std::atoi(w[1].c_str() + 7), std::atoi(w[2].c_str() + 16), w.size() == 4};
  }
  return results;
}

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Frames as the module produced them: decoded from its output file.
std::vector<Image> ModuleOutput(const fs::path& path, int32_t w, int32_t h, int32_t frames) {
  std::vector<Image> images;
  if (w * h == 0) return ReadBytes(path).empty() ? std::vector<Image>(frames, Image(w, h)) : images;
  if (!devhost::DecodeYcFrames(ReadBytes(path), w, h, images)) images.clear();
  return images;
}

// Compares two frame sequences, naming the first few pixels that differ.
void ExpectSameFrames(const std::vector<Image>& actual, const std::vector<Image>& expected) {
  ASSERT_EQ(actual.size(), expected.size()) << "frames";
  for (size_t f = 0; f < expected.size(); ++f) {
    ASSERT_EQ(actual[f].width, expected[f].width);
    ASSERT_EQ(actual[f].height, expected[f].height);
    int mismatches = 0;
    for (int32_t r = 0; r < expected[f].height; ++r)
      for (int32_t c = 0; c < expected[f].width; ++c) {
        const YcPixel& a = actual[f].at(r, c);
        const YcPixel& e = expected[f].at(r, c);
        if (!(a == e) && ++mismatches <= 5)
          ADD_FAILURE() << "frame " << f << " (" << r << ", " << c << "): module " << a.y << "/"
                        << a.cb << "/" << a.cr << ", expected " << e.y << "/" << e.cb << "/"
                        << e.cr;
      }
    EXPECT_EQ(mismatches, 0) << "pixels differing in frame " << f;
  }
}

// One batch of jobs through the module in a single Wine process.
struct Batch {
  ProgramRun run;
  std::map<std::string, HostResult> results;
  std::string Diagnostics() const {
    return "host exit status " + std::to_string(run.status) + "\n" + run.err;
  }
};

Batch RunBatch(const fs::path& dir, const std::vector<std::string>& jobs) {
  std::ofstream list(dir / "jobs.txt");
  for (const std::string& job : jobs) list << job << "\n";
  list.close();
  Batch batch;
  batch.run =
      RunHost({"batch", WinePath(gOptions.module), WinePath(dir / "jobs.txt")}, dir, "batch");
  batch.results = ParseResults(batch.run.out);
  return batch;
}

std::string JobLine(int32_t w, int32_t h, int32_t stride, int32_t frames, int32_t isSaving,
                    int32_t stackOffset, const std::string& settings, const fs::path& in,
                    const fs::path& out) {
  std::ostringstream line;
  line << "--width=" << w << " --height=" << h << " --stride=" << stride << " --frames=" << frames
       << " --is-saving=" << isSaving << " --stack-offset=" << stackOffset << " " << settings << " "
       << WinePath(in) << " " << WinePath(out);
  return line.str();
}

const HostResult* FindResult(const Batch& batch, const fs::path& out) {
  const auto it = batch.results.find(WinePath(out));
  return it == batch.results.end() ? nullptr : &it->second;
}

// --- Samples: the module against the native development host ---------------

// The red-difference tint of the native interlace view of `frame` (2047:
// judged interlaced, 0: not), or -1 when no interlace view came out.
int ViewTint(const Image& frame, devhost::Settings settings) {
  settings.checks[kShowInterlace] = 1;
  devhost::DevHost host;
  host.SetSettings(settings);
  host.SetIsSavingAnswer(0);
  host.Start();
  const Image view = host.RunFrame(frame);
  if (view.pixels.empty()) return -1;
  const int16_t tint = view.pixels[0].cr;
  for (const YcPixel& p : view.pixels)
    if (p.cb != 0 || p.cr != tint) return -1;
  return tint;
}

void ExpectSampleShows(const Sample& s, const devhost::Settings& settings,
                       const std::vector<Image>& inputs, const std::vector<Image>& outputs) {
  switch (s.shows) {
    case Shows::kAnything:
      break;
    case Shows::kSmoothing: {
      bool changed = false;
      for (size_t f = 0; f < inputs.size(); ++f)
        for (size_t i = 0; i < inputs[f].pixels.size(); ++i)
          changed |= std::clamp<int>(inputs[f].pixels[i].y, 0, 4095) != outputs[f].pixels[i].y;
      EXPECT_TRUE(changed) << "no luma was smoothed";
      break;
    }
    case Shows::kStrengthView:
      for (const Image& out : outputs)
        for (const YcPixel& p : out.pixels) ASSERT_TRUE(p.cb == 0 && p.cr == 0);
      break;
    case Shows::kInterlaced:
      EXPECT_EQ(ViewTint(inputs[0], settings), 2047);
      break;
    case Shows::kNotInterlaced:
      EXPECT_EQ(ViewTint(inputs[0], settings), 0);
      break;
  }
}

class Samples : public testing::TestWithParam<Sample> {
 protected:
  static void SetUpTestSuite() {
    dir_ = WorkDir("samples");
    std::vector<std::string> jobs;
    for (const Sample& s : MakeSamples()) {
      const fs::path in = dir_ / (s.name + "-input.yc");
      ASSERT_TRUE(WriteFile(in, devhost::EncodeYcFrames(SampleFrames(s))));
      jobs.push_back(JobLine(s.width, s.height, s.stride, s.frames, s.isSaving, s.stackOffset,
                             s.settings, in, dir_ / (s.name + "-output.yc")));
    }
    batch_ = RunBatch(dir_, jobs);
  }
  static fs::path dir_;
  static Batch batch_;
};
fs::path Samples::dir_;
Batch Samples::batch_;

TEST_P(Samples, ModuleMatchesNativeBuild) {
  const Sample& s = GetParam();
  const fs::path out = dir_ / (s.name + "-output.yc");
  const HostResult* result = FindResult(batch_, out);
  ASSERT_TRUE(result) << "no result for " << s.name << "; " << batch_.Diagnostics();
  EXPECT_FALSE(result->failed) << batch_.Diagnostics();
  EXPECT_EQ(result->frames, s.frames);

  devhost::DevHost host;
  devhost::Settings settings = devhost::DefaultSettings();
  const auto error = devhost::ApplySettingOptions(settings, s.settings);
  ASSERT_FALSE(error) << *error;
  host.SetSettings(settings);
  host.SetIsSavingAnswer(s.isSaving);
  host.Start();
  const std::vector<Image> inputs = SampleFrames(s);
  std::vector<Image> expected;
  for (const Image& frame : inputs) expected.push_back(host.RunFrame(frame, s.stride));
  ExpectSampleShows(s, settings, inputs, expected);

  EXPECT_EQ(result->isSavingCalls, host.isSavingCalls());
  ExpectSameFrames(ModuleOutput(out, s.width, s.height, s.frames), expected);
}

INSTANTIATE_TEST_SUITE_P(Module, Samples, testing::ValuesIn(MakeSamples()),
                         [](const testing::TestParamInfo<Sample>& info) {
                           return info.param.name;
                         });

// --- Worked example: the interlace view of a full comb ---------------------

TEST(ModuleOutput, InterlaceViewOfAFullCombFrame) {
  // 720 x 480, even rows luma 0, odd rows 4095: the view has luma 8190 in
  // rows 3 to 476 and 0 elsewhere, cb 0 and cr 2047 (judged interlaced).
  const fs::path dir = WorkDir("full-comb-view");
  const fs::path in = dir / "input.yc", out = dir / "output.yc";
  ASSERT_TRUE(WriteFile(in, devhost::EncodeYcFrames({MakeFrame(720, 480, Pattern::kFullComb, 1)})));
  const Batch batch =
      RunBatch(dir, {JobLine(720, 480, 720, 1, 0, 4, "--show-interlace=1", in, out)});
  const HostResult* result = FindResult(batch, out);
  ASSERT_TRUE(result) << batch.Diagnostics();
  EXPECT_EQ(result->isSavingCalls, 1);
  const std::vector<Image> view = ModuleOutput(out, 720, 480, 1);
  ASSERT_EQ(view.size(), 1u);
  int wrong = 0;
  for (int32_t r = 0; r < 480; ++r)
    for (int32_t c = 0; c < 720; ++c) {
      const YcPixel expected{static_cast<int16_t>(r >= 3 && r <= 476 ? 8190 : 0), 0, 2047};
      if (!(view[0].at(r, c) == expected) && ++wrong <= 5)
        ADD_FAILURE() << "(" << r << ", " << c << "): " << view[0].at(r, c).y << "/"
                      << view[0].at(r, c).cb << "/" << view[0].at(r, c).cr;
    }
  EXPECT_EQ(wrong, 0);
}

// --- A host without isSaving ----------------------------------------------

// A null pointer in the isSaving slot counts as saving: the frames come out
// as while saving (no interlace view), small ones and ones split across
// threads alike.
TEST(ModuleOutput, HostWithoutIsSavingCountsAsSaving) {
  const fs::path dir = WorkDir("no-is-saving");
  const fs::path in = dir / "input.yc", out = dir / "output.yc";
  const std::vector<Image> frames = {MakeFrame(64, 48, Pattern::kCombed, 7),
                                     MakeFrame(720, 480, Pattern::kCombed, 8)};
  ASSERT_TRUE(WriteFile(in, devhost::EncodeYcFrames(frames)));
  const std::string settings = "--show-interlace=1 --interlace-two-pass=0";
  const Batch batch = RunBatch(dir, {"--sizes=64x48,720x480 --no-is-saving " + settings + " " +
                                     WinePath(in) + " " + WinePath(out)});
  const HostResult* result = FindResult(batch, out);
  ASSERT_TRUE(result) << batch.Diagnostics();
  EXPECT_FALSE(result->failed) << batch.Diagnostics();
  EXPECT_EQ(result->isSavingCalls, 0);

  devhost::Settings s = devhost::DefaultSettings();
  ASSERT_FALSE(devhost::ApplySettingOptions(s, settings));
  devhost::DevHost host;
  host.SetSettings(s);
  host.SetIsSavingAnswer(1);
  host.Start();
  std::vector<Image> expected;
  for (const Image& frame : frames) expected.push_back(host.RunFrame(frame));
  for (size_t f = 0; f < frames.size(); ++f)
    ASSERT_EQ(ViewTint(frames[f], s), 2047) << "not saving, frame " << f << " shows the view";
  const std::vector<uint8_t> bytes = ReadBytes(out);
  const size_t firstBytes = size_t{64} * 48 * 6;
  ASSERT_EQ(bytes.size(), firstBytes + size_t{720} * 480 * 6);
  std::vector<Image> first, second;
  ASSERT_TRUE(devhost::DecodeYcFrames(
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + firstBytes), 64, 48, first));
  ASSERT_TRUE(devhost::DecodeYcFrames(std::vector<uint8_t>(bytes.begin() + firstBytes, bytes.end()),
                                      720, 480, second));
  ExpectSameFrames({first[0], second[0]}, expected);
}

// --- Frames of changing sizes in one run -----------------------------------

// The module's threads: one per core, as the editor runs it.
int32_t ModuleThreads() {
  const int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, 64);
}

// A row wide enough that the fast path's scratch for every one of the
// module's threads (over 200 bytes a column each) passes 4 GB, so that a
// 32-bit size of it wraps.
int32_t WrappingWidth() {
  return static_cast<int32_t>((uint64_t{1} << 32) / (200 * static_cast<uint64_t>(ModuleThreads())));
}

struct SizeChange {
  std::string name;
  std::vector<std::pair<int32_t, int32_t>> sizes;  // one frame each, in turn
  std::string settings;
  int32_t isSaving = 1;
};
void PrintTo(const SizeChange& c, std::ostream* os) {
  *os << c.name;
}

std::vector<SizeChange> MakeSizeChanges() {
  const int32_t wrapping = WrappingWidth();
  return {
      // Frames the 32-bit fast path cannot size on 15 threads or more, and
      // cannot have on a few, between frames too small to be split: the
      // module falls back to the reference stages, then the small frames run
      // on the calling thread with the pool the wide frame started.
      {"WideRowBetweenSmallFrames", {{64, 48}, {1400000, 1}, {64, 48}, {640, 48}, {64, 48}}, ""},
      {"WideFrameBetweenSmallFrames", {{64, 48}, {2000000, 20}, {640, 48}, {64, 48}}, ""},
      {"RowWrappingOnThisMachine",
       {{640, 48}, {wrapping, 1}, {640, 48}, {64, 48}},
       "--blur-mode2=0"},
      {"WideRowInterlaceView",
       {{64, 48}, {1400000, 1}, {640, 48}, {64, 48}},
       "--show-interlace=1",
       0},
      // Growing and shrinking within what the fast path takes.
      {"GrowAndShrink", {{64, 48}, {1920, 1080}, {64, 48}, {720, 480}, {1, 1}, {2100, 8}}, ""},
  };
}

std::vector<Image> SizeChangeFrames(const SizeChange& c, uint32_t seed) {
  std::vector<Image> frames;
  for (const auto& [w, h] : c.sizes) frames.push_back(MakeFrame(w, h, Pattern::kTexture, seed++));
  return frames;
}

class SizeChanges : public testing::TestWithParam<SizeChange> {};

TEST_P(SizeChanges, ModuleMatchesNativeBuild) {
  const SizeChange& c = GetParam();
  const fs::path dir = WorkDir("size-changes-" + c.name);
  const fs::path in = dir / "input.yc", out = dir / "output.yc";
  std::string sizes;
  for (const auto& [w, h] : c.sizes)
    sizes += (sizes.empty() ? "" : ",") + std::to_string(w) + "x" + std::to_string(h);
  std::vector<uint8_t> expectedBytes;
  {
    const std::vector<Image> frames = SizeChangeFrames(c, 11);
    std::vector<uint8_t> input;
    devhost::Settings s = devhost::DefaultSettings();
    ASSERT_FALSE(devhost::ApplySettingOptions(s, c.settings));
    devhost::DevHost host;
    host.SetSettings(s);
    host.SetIsSavingAnswer(c.isSaving);
    host.Start();
    for (const Image& frame : frames) {
      const std::vector<uint8_t> bytes = devhost::EncodeYcFrames({frame});
      input.insert(input.end(), bytes.begin(), bytes.end());
      const std::vector<uint8_t> result = devhost::EncodeYcFrames({host.RunFrame(frame)});
      expectedBytes.insert(expectedBytes.end(), result.begin(), result.end());
    }
    ASSERT_TRUE(WriteFile(in, input));
  }
  const Batch batch =
      RunBatch(dir, {"--sizes=" + sizes + " --is-saving=" + std::to_string(c.isSaving) + " " +
                     c.settings + " " + WinePath(in) + " " + WinePath(out)});
  const HostResult* result = FindResult(batch, out);
  ASSERT_TRUE(result) << "the host did not finish; " << batch.Diagnostics();
  EXPECT_FALSE(result->failed) << batch.Diagnostics();
  EXPECT_EQ(result->frames, static_cast<int>(c.sizes.size()));
  const std::vector<uint8_t> actual = ReadBytes(out);
  ASSERT_EQ(actual.size(), expectedBytes.size());
  // The first differing sample, if any, by frame.
  size_t at = 0;
  for (size_t f = 0; f < c.sizes.size(); ++f) {
    const size_t bytes = static_cast<size_t>(c.sizes[f].first) * c.sizes[f].second * 6;
    const auto mismatch =
        std::mismatch(actual.begin() + at, actual.begin() + at + bytes, expectedBytes.begin() + at);
    EXPECT_TRUE(mismatch.first == actual.begin() + at + bytes)
        << "frame " << f << " differs at byte " << (mismatch.first - actual.begin() - at);
    at += bytes;
  }
}

INSTANTIATE_TEST_SUITE_P(Module, SizeChanges, testing::ValuesIn(MakeSizeChanges()),
                         [](const testing::TestParamInfo<SizeChange>& info) {
                           return info.param.name;
                         });

// --- Reference cases through the module ------------------------------------

const std::string kReferenceDir = QV_TEST_DATA "/reference/";

using qvtest::ReadGzip;
using qvtest::ReferenceCase;

std::vector<ReferenceCase> LoadReferenceCases() {
  return qvtest::LoadReferenceCases(kReferenceDir);
}

class ReferenceCases : public testing::TestWithParam<ReferenceCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = WorkDir("reference");
    std::vector<std::string> jobs;
    for (const ReferenceCase& c : LoadReferenceCases()) {
      const fs::path in = dir_ / (c.name + "-input.yc");
      ASSERT_TRUE(WriteFile(in, ReadGzip(kReferenceDir + c.name + "-input.yc.gz")));
      jobs.push_back(JobLine(c.width, c.height, c.stride, c.frames, c.isSaving,
                             static_cast<int32_t>(jobs.size() % 4) * 4, c.settings, in,
                             dir_ / (c.name + "-output.yc")));
    }
    batch_ = RunBatch(dir_, jobs);
  }
  static fs::path dir_;
  static Batch batch_;
};
fs::path ReferenceCases::dir_;
Batch ReferenceCases::batch_;

TEST_P(ReferenceCases, ModuleMatchesExpectedOutput) {
  const ReferenceCase& c = GetParam();
  const fs::path out = dir_ / (c.name + "-output.yc");
  const HostResult* result = FindResult(batch_, out);
  ASSERT_TRUE(result) << "no result for case " << c.name << "; " << batch_.Diagnostics();
  EXPECT_FALSE(result->failed) << batch_.Diagnostics();
  std::vector<Image> expected;
  ASSERT_TRUE(devhost::DecodeYcFrames(ReadGzip(kReferenceDir + c.name + "-expected.yc.gz"), c.width,
                                      c.height, expected));
  ASSERT_EQ(static_cast<int32_t>(expected.size()), c.frames);
  ExpectSameFrames(ModuleOutput(out, c.width, c.height, c.frames), expected);
}

INSTANTIATE_TEST_SUITE_P(Module, ReferenceCases, testing::ValuesIn(LoadReferenceCases()),
                         [](const testing::TestParamInfo<ReferenceCase>& info) {
                           return "Case" + info.param.name;
                         });

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::pair<const char*, std::string*> flags[] = {
      {"--host=", &gOptions.host},
      {"--module=", &gOptions.module},
      {"--mutant=", &gOptions.mutant},
      {"--objdump=", &gOptions.objdump},
      {"--filter-library=", &gOptions.filterLibrary},
      {"--work=", &gOptions.work},
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    bool known = false;
    for (const auto& [prefix, target] : flags)
      if (arg.rfind(prefix, 0) == 0) {
        *target = arg.substr(std::string(prefix).size());
        known = true;
      }
    if (!known) {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  for (const auto& [prefix, target] : flags)
    if (target->empty()) {
      std::fprintf(stderr,
                   "usage: quorvel_wine_tests --host=EXE --module=AUF --mutant=AUF --objdump=TOOL "
                   "--filter-library=LIB --work=DIR [gtest options]\n"
                   "(run by ctest in the Windows build tree)\n");
      return 2;
    }
  if (const char* wine = std::getenv("QV_WINE")) gOptions.wine = wine;
  return RUN_ALL_TESTS();
}
