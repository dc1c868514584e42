// SPDX-License-Identifier: BSD-2-Clause
// The filter in real libobs: frames of every format OBS hands over, pushed
// through an asynchronous source, against the command on the same frames;
// settings and presets changed between frames, two sources with filters of
// their own, and the frames the filter must leave alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/obs/obs_test_support.h"

namespace qvobs {
namespace {

#define SKIP_WITHOUT_DISPLAY(run) \
  if ((run).no_display) GTEST_SKIP() << "libobs cannot start a display here: " << (run).output

// A run of frames of one format, size and range with one set of settings.
struct Segment {
  int width, height;
  bool full_range;
  int matrix;  // QUORVEL_MATRIX_
  Settings settings;
  int frames;
};

std::string FrameStep(const Format& f, const Segment& s, const std::string& file) {
  return std::string("frame ") + f.name + " " + std::to_string(s.width) + " " +
         std::to_string(s.height) + (s.full_range ? " full " : " limited ") +
         (s.matrix == QUORVEL_MATRIX_BT601 ? "601" : "709") + " sdr " + file + "\n";
}

class EveryFormat : public ::testing::TestWithParam<Format> {};

TEST_P(EveryFormat, FramesAreTheCommandsWithSettingsChangedBetweenThem) {
  const Format& f = GetParam();
  if (!LibraryTakes(f))
    GTEST_SKIP() << f.name << ": the library does not take its layout (" << f.layout
                 << ") yet; the filter passes such frames through";
  const bool planar = f.layout <= QUORVEL_MONO;
  const Settings changed = {{"blur-threshold", 85}, {"skin-protect", 0}, {"low-diff-range", 1}};
  // Both ranges, both matrices, the default and changed settings, and for
  // planar formats an odd size, whose chroma planes are rounded up.
  std::vector<Segment> segments = {
      {64, 36, false, QUORVEL_MATRIX_BT709, {}, 2},
      {64, 36, false, QUORVEL_MATRIX_BT709, changed, 2},
      {64, 36, true, QUORVEL_MATRIX_BT601, changed, 2},
      {64, 36, true, QUORVEL_MATRIX_BT709, {{"blur-threshold", 30}}, 1},
  };
  if (planar) segments.push_back({45, 27, false, QUORVEL_MATRIX_BT709, changed, 2});

  TempDir dir;
  std::string script;
  std::vector<std::vector<Planes>> inputs;
  int n = 0;
  const Settings* last = nullptr;
  for (const Segment& s : segments) {
    if (!last || *last != s.settings) {
      // Settings not named return to their defaults, as the command's do.
      Settings all = {{"blur-threshold", 50}, {"skin-protect", 1}, {"low-diff-range", 0}};
      for (const auto& [name, value] : s.settings)
        for (auto& a : all)
          if (a.first == name) a.second = value;
      script += "settings " + HostSettings(all) + "\n";
      last = &s.settings;
    }
    inputs.emplace_back();
    for (int i = 0; i < s.frames; ++i, ++n) {
      inputs.back().push_back(MakeFrame(f, s.width, s.height, s.full_range, 100 + n));
      const std::string file = dir / ("in" + std::to_string(n) + ".raw");
      WriteFile(file, ObsBytes(f, inputs.back().back()));
      script += FrameStep(f, s, file);
    }
  }
  const HostRun run = RunHost(script);
  SKIP_WITHOUT_DISPLAY(run);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(CountLines(run.output, {"recorded camera", f.name}), n) << run.output;
  EXPECT_EQ(CountLines(run.output, {"[quorvel]", "not filtered"}), 0) << run.output;
  EXPECT_EQ(CountLines(run.output, {"[quorvel]", "refused"}), 0) << run.output;

  size_t at = 0;
  int index = 0;
  bool changedLuma = false;
  for (size_t k = 0; k < segments.size(); ++k) {
    const Segment& s = segments[k];
    // OBS hands Y800 and RGB frames on as full range, whatever their source
    // said, and shows them so.
    const bool yuv = f.layout != QUORVEL_MONO && f.y4m[0];
    const std::vector<Planes> want =
        Expected(f, inputs[k], s.full_range || !yuv, s.matrix, s.settings);
    for (int i = 0; i < s.frames; ++i, ++index) {
      const size_t size = ObsFrameSize(f, s.width, s.height);
      ASSERT_LE(at + size, run.record.size()) << "the record ends at frame " << index;
      const Planes got = FromObsBytes(f, s.width, s.height, run.record.substr(at, size));
      at += size;
      EXPECT_EQ(Compare(got, want[i]), "")
          << f.name << " frame " << index << " (" << s.width << "x" << s.height
          << (s.full_range ? " full" : " limited") << ")";
      changedLuma = changedLuma || got.plane[0] != inputs[k][i].plane[0];
    }
  }
  EXPECT_TRUE(changedLuma) << "the filter changed no frame's luma";
}

INSTANTIATE_TEST_SUITE_P(Obs, EveryFormat, ::testing::ValuesIn(FilteredFormats()),
                         [](const auto& info) { return std::string(info.param.name); });

// Two sources, each with a filter of its own and its own settings, frames
// alternating between them, and a preset chosen in one as the dialog does:
// each frame is the command's with its own filter's settings.
TEST(ObsFilter, EachInstanceKeepsItsOwnSettingsAndPresetsApplyBetweenFrames) {
  const Format& f = FormatNamed("I420");
  const Settings a = {{"blur-threshold", 90}, {"blur-mode2", 1}, {"skin-protect", 1}};
  const Settings b = {{"blur-threshold", 20}, {"blur-mode2", 1}, {"skin-protect", 1}};
  Settings aPreset = a;  // line-art: blur-mode2=0, skin-protect=0
  aPreset[1].second = 0, aPreset[2].second = 0;
  struct Step {
    const char* source;
    const Settings* settings;
  };
  const std::vector<Step> steps = {{"A", &a}, {"B", &b},       {"A", &a},
                                   {"B", &b}, {"A", &aPreset}, {"B", &b}};
  TempDir dir;
  std::string script =
      "source A\nsettings " + HostSettings(a) + "\nsource B\nsettings " + HostSettings(b) + "\n";
  std::vector<Planes> inputs;
  for (size_t i = 0; i < steps.size(); ++i) {
    script += std::string("source ") + steps[i].source + "\n";
    if (steps[i].settings == &aPreset && steps[i - 2].settings != &aPreset)
      script += "preset line-art\n";
    inputs.push_back(MakeFrame(f, 64, 36, false, 7 + i));
    const std::string file = dir / ("in" + std::to_string(i) + ".raw");
    WriteFile(file, ObsBytes(f, inputs.back()));
    script += FrameStep(f, {64, 36, false, QUORVEL_MATRIX_BT709, {}, 1}, file);
  }
  const HostRun run = RunHost(script);
  SKIP_WITHOUT_DISPLAY(run);
  ASSERT_EQ(run.status, 0) << run.output;

  // The preset set its settings in the dialog's data, left the others, and
  // returned the list to its first line.
  EXPECT_EQ(CountLines(run.output, {"preset\tline-art\trefresh=1"}), 1) << run.output;
  EXPECT_EQ(CountLines(run.output, {"value\tblur-mode2\t0"}), 1) << run.output;
  EXPECT_EQ(CountLines(run.output, {"value\tskin-protect\t0"}), 1) << run.output;
  EXPECT_EQ(CountLines(run.output, {"value\tblur-threshold\t90"}), 1) << run.output;
  EXPECT_EQ(CountLines(run.output, {"value\tpreset\t"}), 1) << run.output;
  EXPECT_EQ(CountLines(run.output, {"value\tpreset\tline-art"}), 0) << run.output;
  QuorvelSettings s = LibrarySettings(a);
  ASSERT_EQ(quorvel_apply_preset(&s, "line-art"), QUORVEL_OK);
  EXPECT_EQ(s.blur_mode2, 0);
  EXPECT_EQ(s.skin_protect, 0);

  const size_t size = ObsFrameSize(f, 64, 36);
  ASSERT_EQ(run.record.size(), steps.size() * size) << run.output;
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::vector<Planes> want =
        Expected(f, {inputs[i]}, false, QUORVEL_MATRIX_BT709, *steps[i].settings);
    const Planes got = FromObsBytes(f, 64, 36, run.record.substr(i * size, size));
    EXPECT_EQ(Compare(got, want[0]), "") << "frame " << i << " of source " << steps[i].source;
  }
  // The settings differ enough to tell the instances apart.
  EXPECT_NE(Expected(f, {inputs[0]}, false, 0, a)[0].plane[0],
            Expected(f, {inputs[0]}, false, 0, b)[0].plane[0]);
}

// Formats with alpha and HDR frames pass through untouched, each said once
// per source and format however many frames come; SDR frames between them
// are still filtered.
TEST(ObsFilter, RefusedFramesPassThroughWithOneLogLineEach) {
  struct Push {
    const char* source;
    const char* format;
    const char* trc;
    int width, height;
    size_t bytes;
  };
  const size_t i420 = 64 * 36 * 3 / 2;
  const std::vector<Push> pushes = {
      {"A", "I40A", "sdr", 64, 36, 64 * 36 * 5 / 2},
      {"A", "I40A", "sdr", 64, 36, 64 * 36 * 5 / 2},
      {"A", "AYUV", "sdr", 64, 36, 64 * 36 * 4},
      {"A", "AYUV", "sdr", 64, 36, 64 * 36 * 4},
      {"A", "I420", "pq", 64, 36, i420},
      {"A", "I420", "pq", 64, 36, i420},
      {"A", "I010", "hlg", 64, 36, 2 * i420},
      {"A", "I010", "hlg", 64, 36, 2 * i420},
      {"A", "I40A", "sdr", 64, 36, 64 * 36 * 5 / 2},
      {"B", "I40A", "sdr", 64, 36, 64 * 36 * 5 / 2},
      {"A", "I420", "sdr", 64, 36, i420},
  };
  TempDir dir;
  std::string script, expected;
  const Planes sdr = MakeFrame(FormatNamed("I420"), 64, 36, false, 5);
  for (size_t i = 0; i < pushes.size(); ++i) {
    const Push& p = pushes[i];
    const bool last = i + 1 == pushes.size();
    std::string bytes;
    if (last) {
      bytes = ObsBytes(FormatNamed("I420"), sdr);
    } else {
      // Alpha and HDR frames of textured luma, so that filtering would show.
      const Planes y = MakeFrame(FormatNamed(p.trc == std::string("hlg") ? "I010" : "I420"), 64, 36,
                                 false, 30 + i);
      bytes = ObsBytes(FormatNamed(p.trc == std::string("hlg") ? "I010" : "I420"), y);
      bytes.resize(p.bytes, char(0xa0));
    }
    const std::string file = dir / ("in" + std::to_string(i) + ".raw");
    WriteFile(file, bytes);
    if (!last) expected += bytes;
    script += std::string("source ") + p.source + "\nframe " + p.format + " 64 36 limited 709 " +
              p.trc + " " + file + "\n";
  }
  const HostRun run = RunHost(script);
  SKIP_WITHOUT_DISPLAY(run);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.record.size(), expected.size() + i420) << run.output;
  EXPECT_TRUE(run.record.compare(0, expected.size(), expected) == 0)
      << "a refused frame was changed";
  EXPECT_EQ(CountLines(run.output, {"[quorvel] 'A'", "I40A frames are not filtered"}), 1)
      << run.output;
  EXPECT_EQ(CountLines(run.output, {"[quorvel] 'B'", "I40A frames are not filtered"}), 1)
      << run.output;
  EXPECT_EQ(CountLines(run.output, {"[quorvel] 'A'", "AYUV frames are not filtered"}), 1)
      << run.output;
  EXPECT_EQ(CountLines(run.output, {"[quorvel] 'A'", "I420 frames with PQ transfer"}), 1)
      << run.output;
  EXPECT_EQ(CountLines(run.output, {"[quorvel] 'A'", "I010 frames with HLG transfer"}), 1)
      << run.output;
  EXPECT_EQ(CountLines(run.output, {"[quorvel]", "not filtered"}), 5) << run.output;

  const Format& f = FormatNamed("I420");
  const Planes got = FromObsBytes(f, 64, 36, run.record.substr(expected.size()));
  EXPECT_EQ(Compare(got, Expected(f, {sdr}, false, QUORVEL_MATRIX_BT709, {})[0]), "");
  EXPECT_NE(got.plane[0], sdr.plane[0]);
}

}  // namespace
}  // namespace qvobs
