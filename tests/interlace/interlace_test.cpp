// SPDX-License-Identifier: BSD-2-Clause
// Comb counting, the interlace decision, field separation and the interlace view.
#include <gtest/gtest.h>

#include <string>

#include "host/module_instance.h"
#include "interlace/comb_counters.h"
#include "interlace/detect_interlace.h"
#include "interlace/field_order.h"
#include "tests/test_support.h"

using namespace quorvel;

namespace {

using qvtest::Image;
using qvtest::WithOptions;

// --- Comb counters on single columns -----------------------------------------

struct ColumnCount {
  int32_t count;
  std::vector<int16_t> map;
};

// Runs one of the two counters on an image one pixel wide, whose rows are the values of `column`,
// and returns the count with the luma of the comb map.
ColumnCount Count(bool filtered, const std::vector<int16_t>& column, int32_t level) {
  const int32_t h = static_cast<int32_t>(column.size());
  // Luma starts at -1, a value no expected map contains, so a row the counter fails to write shows
  // up in the comparison. Chroma starts at 7 to reveal a stray write.
  std::vector<YcPixel> image(h), map(h, YcPixel{-1, 7, 7});
  for (int32_t r = 0; r < h; ++r) image[r].y = column[r];
  std::vector<int16_t> a(h + 1), b(h + 1);
  Frame g{};
  g.width = 1;
  g.height = h;
  g.stride = 1;
  const CombScratch scratch{a.data(), b.data()};
  ColumnCount result;
  result.count = filtered ? CountCombs(g, image.data(), map.data(), true, level, scratch)
                          : CountCombsRaw(g, image.data(), map.data(), true, level, scratch);
  for (const YcPixel& p : map) {
    EXPECT_EQ(p.cb, 7) << "only luma of the comb map is written";
    result.map.push_back(p.y);
  }
  return result;
}

// The second difference 2 x middle - above - below is +8190 or -8190 at rows 1 to 6, and the raw
// count takes all six. The filtered count also needs alternating signs around a row and around
// both its neighbours, which costs two more rows at each end and leaves rows 3 and 4.
TEST(CombCounters, EightRowWorkedColumn) {
  const std::vector<int16_t> column = {0, 4095, 0, 4095, 0, 4095, 0, 4095};
  const ColumnCount combs = Count(true, column, 750);
  EXPECT_EQ(combs.count, 2);
  EXPECT_EQ(combs.map, (std::vector<int16_t>{0, 0, 0, 8190, 8190, 0, 0, 0}));
  const ColumnCount raw = Count(false, column, 750);
  EXPECT_EQ(raw.count, 6);
  EXPECT_EQ(raw.map, (std::vector<int16_t>{0, 8190, 8190, 8190, 8190, 8190, 8190, 0}));
}

// The second differences from row 1 on are 8190, -8190, 4095, 4095, -8190, 8190 and so on to row
// 10, all above 750, hence the raw 10. The equal signs at rows 3 and 4 break the alternation. It
// holds at row 2 and at rows 5 to 9, and of these only rows 6, 7 and 8 have it on both sides too.
TEST(CombCounters, TwoEqualRowsBreakOnlyTheFilteredCount) {
  const std::vector<int16_t> column = {0, 4095, 0, 4095, 4095, 0, 4095, 0, 4095, 0, 4095, 0};
  const ColumnCount combs = Count(true, column, 750);
  EXPECT_EQ(combs.count, 3);
  EXPECT_EQ(combs.map, (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 8190, 8190, 8190, 0, 0, 0}));
  EXPECT_EQ(Count(false, column, 750).count, 10);
}

TEST(CombCounters, LevelIsStrict) {
  auto alternating = [](int16_t amplitude) {
    std::vector<int16_t> column;
    for (int r = 0; r < 12; ++r) column.push_back(r % 2 ? 1000 + amplitude : 1000 - amplitude);
    return column;
  };
  // Amplitude 375: second differences of exactly 750.
  EXPECT_EQ(Count(true, alternating(375 / 2), 750).count, 0);
  // Steps of 375 give second differences of exactly 750, which do not count; steps of 376 give
  // 752, which do. Nine rows then count 9 - 2 = 7 raw and 9 - 6 = 3 filtered.
  EXPECT_EQ(Count(false, {0, 375, 0, 375, 0, 375, 0, 375, 0}, 750).count, 0);
  EXPECT_EQ(Count(false, {0, 376, 0, 376, 0, 376, 0, 376, 0}, 750).count, 7);
  EXPECT_EQ(Count(true, {0, 376, 0, 376, 0, 376, 0, 376, 0}, 750).count, 3);
}

TEST(CombCounters, LevelZeroCountsEveryAlternation) {
  // The second differences are 2, -1, 0, -1, 1, 0, 1, so five of the seven inner rows differ from
  // 0.
  EXPECT_EQ(Count(false, {0, 1, 0, 0, 0, 1, 1, 1, 0}, 0).count, 5);
  EXPECT_EQ(Count(true, {0, 1, 0, 1, 0, 1, 0, 1, 0}, 0).count, 3);
  // A flat column has differences of 0, which are not above a level of 0.
  EXPECT_EQ(Count(true, {5, 5, 5, 5, 5, 5, 5, 5, 5}, 0).count, 0);
}

// The filtered count needs at least seven rows and the raw count three. Shorter columns still get
// their map rows set to 0 instead of keeping the -1 that Count() put there.
TEST(CombCounters, FewRowsCountNothing) {
  EXPECT_EQ(Count(true, {0, 4095, 0, 4095, 0, 4095}, 0).count, 0);
  const ColumnCount two = Count(false, {0, 4095}, 0);
  EXPECT_EQ(two.count, 0);
  EXPECT_EQ(two.map, (std::vector<int16_t>{0, 0}));
  EXPECT_EQ(Count(false, {4095}, 0).map, (std::vector<int16_t>{0}));
}

TEST(CombCounters, MinusThirtyTwoThousandKeepsItsSign) {
  // 2 x (-16384) - 0 - 0 = -32768: its 16-bit magnitude stays negative, so
  // it never counts.
  const ColumnCount raw = Count(false, {0, -16384, 0}, 750);
  EXPECT_EQ(raw.count, 0);
  EXPECT_EQ(raw.map[1], 0);
  // -16383 gives -32766, magnitude 32766.
  EXPECT_EQ(Count(false, {0, -16383, 0}, 750).map[1], 32766);
  // A difference beyond 16 bits wraps: 2 x 20000 = 40000 is stored as -25536.
  EXPECT_EQ(Count(false, {0, 20000, 0}, 750).map[1], 25536);
}

// The map pointer is valid here, so the flag alone must keep the counters from writing. Three
// columns of eight alternating rows give 3 x 2 filtered and 3 x 6 raw combs.
TEST(CombCounters, MapUntouchedWithoutRequest) {
  std::vector<YcPixel> image(8 * 3), map(8 * 3, YcPixel{-9, -9, -9});
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 3; ++c) image[r * 3 + c].y = r % 2 ? 4095 : 0;
  std::vector<int16_t> a(8), b(8);
  Frame g{};
  g.width = 3;
  g.height = 8;
  g.stride = 3;
  EXPECT_EQ(CountCombs(g, image.data(), map.data(), false, 750, {a.data(), b.data()}), 6);
  EXPECT_EQ(CountCombsRaw(g, image.data(), map.data(), false, 750, {a.data(), b.data()}), 18);
  for (const YcPixel& p : map) EXPECT_EQ(p.y, -9);
}

// --- Even-field image, separation and weaving ----------------------------------

TEST(EvenFieldImage, OddRowsAverageTheirNeighboursTowardZero) {
  std::vector<YcPixel> in = {{100, -3, 3}, {300, 9, 9}, {500, 0, 0}, {700, 1, 1}};
  std::vector<YcPixel> out(4);
  Frame g{};
  g.width = 1;
  g.height = 4;
  g.stride = 1;
  BuildEvenFieldImage(g, in.data(), out.data());
  EXPECT_EQ(out[0], (YcPixel{100, -3, 3}));
  // Luma is (100 + 500) / 2 = 300. Chroma shows the rounding: -3 / 2 gives -1, where an arithmetic
  // shift would give -2. The 9s of the odd input row must not come through.
  EXPECT_EQ(out[1], (YcPixel{300, -1, 1}));
  EXPECT_EQ(out[2], (YcPixel{500, 0, 0}));
  // The last row has no even row below it, so it repeats the row above.
  EXPECT_EQ(out[3], (YcPixel{500, 0, 0}));
}

// Even rows move to the top half in order and odd rows follow them. With five rows the top part
// has three, so row 1 goes to row 3 and row 3 to row 4.
TEST(FieldOrder, SeparatedRows) {
  const int32_t six[] = {0, 3, 1, 4, 2, 5};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(SeparatedRow(i, 6), six[i]);
  const int32_t five[] = {0, 3, 1, 4, 2};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(SeparatedRow(i, 5), five[i]);
}

TEST(FieldOrder, WeaveUndoesSeparate) {
  for (int32_t h : {1, 2, 5, 6, 9}) {
    // The stride is one pixel wider than the image, which gives each row a padding pixel that
    // shows writes beyond the width. Each luma is its own index, so any misplaced pixel is
    // noticed.
    const int32_t w = 3, stride = 4;
    std::vector<YcPixel> edit(stride * h), scratch(stride * h, YcPixel{-7, -7, -7});
    for (int32_t i = 0; i < stride * h; ++i) edit[i] = YcPixel{static_cast<int16_t>(i), 1, 2};
    const std::vector<YcPixel> original = edit;
    Frame f{};
    f.edit = edit.data();
    f.scratch = scratch.data();
    f.width = w;
    f.height = h;
    f.stride = stride;
    SeparateFields(f);
    for (int32_t i = 0; i < h; ++i)
      for (int32_t c = 0; c < w; ++c) {
        // After separating, the edit and the scratch image must both hold the separated rows.
        EXPECT_EQ(edit[SeparatedRow(i, h) * stride + c], original[i * stride + c]);
        EXPECT_EQ(scratch[SeparatedRow(i, h) * stride + c], original[i * stride + c]);
      }
    WeaveFields(f);
    for (int32_t i = 0; i < h; ++i)
      for (int32_t c = 0; c < stride; ++c) {
        // This loop runs over the whole stride: the padding of the edit image must end as it
        // began, and that of the scratch image must still be -7.
        EXPECT_EQ(edit[i * stride + c], original[i * stride + c]);
        const YcPixel expected = c < w ? original[i * stride + c] : YcPixel{-7, -7, -7};
        EXPECT_EQ(scratch[i * stride + c], expected);
      }
  }
}

// --- The decision and the views through the host -------------------------------

// Even rows 0, odd rows 4095: every column counts height - 6 combs.
Image AlternatingRows(int32_t w, int32_t h) {
  Image image(w, h);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) image.at(r, c).y = r % 2 ? 4095 : 0;
  return image;
}

// The interlace view shows the decision in cr.
bool JudgedInterlaced(const Image& in, const std::string& options) {
  // The final 0 is the answer to isSaving. With 1 the view would be suppressed and cr would say
  // nothing about the decision.
  const Image view = qvtest::RunOnce(in, WithOptions("--show-interlace=1 " + options), 0);
  return view.at(0, 0).cr == 2047;
}

TEST(InterlaceDecision, CountLimitIsStrict) {
  // 10 x 16 counts 100: interlaced only above the limit.
  EXPECT_FALSE(JudgedInterlaced(AlternatingRows(10, 16), "--interlace-count=10"));
  // The even rows are all 0, so the even-field image is flat and the two-pass check has nothing to
  // count. Only the first limit decides in this test.
  EXPECT_TRUE(JudgedInterlaced(AlternatingRows(10, 16), "--interlace-count=9"));
  // 1 x 107 counts 101.
  EXPECT_TRUE(JudgedInterlaced(AlternatingRows(1, 107), "--interlace-count=10"));
  // Limit 0: a single comb suffices.
  EXPECT_TRUE(JudgedInterlaced(AlternatingRows(1, 7), "--interlace-count=0"));
  // Six rows count 0 combs, and 0 is not above a limit of 0.
  EXPECT_FALSE(JudgedInterlaced(AlternatingRows(1, 6), "--interlace-count=0"));
}

// One column of alternating rows (counted by the first count, nothing in the
// even-field image) beside `spikes` columns each with a single bright even
// row, which the first count ignores and the even-field image shows three
// times.
Image CombsAndSpikes(int32_t spikes) {
  Image image(1 + spikes, 16);
  for (int32_t r = 0; r < 16; ++r) image.at(r, 0).y = r % 2 ? 4095 : 0;
  // In the image itself the differences around the spike are -4000, 8000, -4000, and the
  // alternation is too short for the filtered count. In the even-field image rows 7 and 9 become
  // 2000, so rows 6, 8 and 10 have differences of -2000, 4000 and -2000: three raw combs.
  for (int32_t c = 1; c <= spikes; ++c) image.at(8, c).y = 4000;
  return image;
}

// The second count withdraws the decision only when it is above its limit: 170 x 3 = 510 keeps it,
// 171 x 3 = 513 withdraws it. A two-pass setting of 2 acts like 0 and leaves the check out.
TEST(InterlaceDecision, TwoPassLimitIsStrict) {
  const std::string options = "--interlace-count=0 --interlace-count2=3";  // limit 510
  EXPECT_TRUE(JudgedInterlaced(CombsAndSpikes(170), options));             // 510
  EXPECT_FALSE(JudgedInterlaced(CombsAndSpikes(171), options));            // 513
  EXPECT_TRUE(JudgedInterlaced(CombsAndSpikes(171), options + " --interlace-two-pass=0"));
  EXPECT_TRUE(JudgedInterlaced(CombsAndSpikes(171), options + " --interlace-two-pass=2"));
  EXPECT_FALSE(JudgedInterlaced(CombsAndSpikes(1), "--interlace-count=0 --interlace-count2=0"));
  EXPECT_TRUE(JudgedInterlaced(CombsAndSpikes(0), "--interlace-count=0 --interlace-count2=0"));
}

TEST(InterlaceView, AlternatingRowsFullFrame) {
  const Image in = AlternatingRows(720, 480);
  std::vector<YcPixel> map(720 * 480);
  std::vector<int16_t> a(480), b(480);
  Frame g{};
  g.width = 720;
  g.height = 480;
  g.stride = 720;
  // Each of the 720 columns counts 480 - 6 = 474 rows, and 720 x 474 = 341280. The view below
  // lights the same rows, 3 to 476.
  EXPECT_EQ(CountCombs(g, in.pixels.data(), map.data(), false, 750, {a.data(), b.data()}), 341280);

  const Image view = qvtest::RunOnce(in, WithOptions("--show-interlace=1"), 0);
  for (int32_t r = 0; r < 480; ++r)
    for (int32_t c = 0; c < 720; ++c) {
      const YcPixel& p = view.at(r, c);
      ASSERT_EQ(p.y, r >= 3 && r <= 476 ? 8190 : 0) << r;
      ASSERT_EQ(p.cb, 0);
      ASSERT_EQ(p.cr, 2047);
    }
}

TEST(InterlaceView, SavingSuppressesTheView) {
  const Image in = AlternatingRows(720, 480);
  devhost::DevHost host;
  host.SetSettings(WithOptions("--show-interlace=1 --show-strength=1"));
  host.Start();
  // Only the answer 1 means saving; 2 and -1 show the view just as 0 does.
  for (int32_t answer : {0, 2, -1}) {
    host.SetIsSavingAnswer(answer);
    EXPECT_EQ(host.RunFrame(in).at(10, 0).y, 8190) << "interlace view, answer " << answer;
  }
  host.SetIsSavingAnswer(1);
  const Image out = host.RunFrame(in);
  EXPECT_NE(out.at(10, 0).y, 8190);
  // The interlace view would have 2047 here, so cr tells the two views apart.
  EXPECT_EQ(out.at(10, 0).cr, 0) << "the strength view";
  EXPECT_EQ(host.isSavingCalls(), 4);
}

// A host whose function table has no isSaving is taken to be saving: the
// frame comes out as while saving, never as a view, and nothing is called.
struct AbsentIsSavingCase {
  const char* name;
  int32_t width, height;  // small frames run on one thread, large ones split
  bool referenceStages;
};

class AbsentIsSaving : public testing::TestWithParam<AbsentIsSavingCase> {
 protected:
  // The switch is not part of a host object, so it is put back here to keep later tests off the
  // reference stages.
  void TearDown() override { UseReferenceStagesForHost(false); }
};

TEST_P(AbsentIsSaving, CountsAsSaving) {
  const AbsentIsSavingCase& c = GetParam();
  UseReferenceStagesForHost(c.referenceStages);
  const Image in = AlternatingRows(c.width, c.height);
  const qvtest::Settings settings = WithOptions("--show-interlace=1");
  const Image whileSaving = qvtest::RunOnce(in, settings, 1);
  // Without this difference the comparisons below would pass even if the absent function were
  // taken as not saving.
  ASSERT_NE(whileSaving, qvtest::RunOnce(in, settings, 0)) << "not saving shows the view";

  devhost::DevHost host;
  host.SetSettings(settings);
  host.SetIsSavingAbsent(true);
  host.Start();
  EXPECT_EQ(host.RunFrame(in), whileSaving);
  EXPECT_EQ(host.RunFrame(in, c.width + 3), whileSaving);
  EXPECT_EQ(host.isSavingCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, AbsentIsSaving,
                         testing::Values(AbsentIsSavingCase{"SmallFastPath", 64, 48, false},
                                         AbsentIsSavingCase{"SplitFastPath", 720, 480, false},
                                         AbsentIsSavingCase{"ReferenceStages", 64, 48, true}),
                         [](const testing::TestParamInfo<AbsentIsSavingCase>& info) {
                           return std::string(info.param.name);
                         });

// With interlace off the question is never asked, even though the view is requested. Once it is
// on, each frame asks once, the empty 0 x 0 frame included, which makes 2.
TEST(FrameDriver, IsSavingAskedOncePerFrameOnlyWithInterlaceOn) {
  const Image in = qvtest::NoiseImage(16, 16, 2);
  devhost::DevHost host;
  host.SetSettings(WithOptions("--interlace=0 --show-interlace=1"));
  host.Start();
  host.RunFrame(in);
  EXPECT_EQ(host.isSavingCalls(), 0);
  host.SetCheck(kInterlace, 1);
  host.RunFrame(in);
  host.RunFrame(Image(0, 0));
  EXPECT_EQ(host.isSavingCalls(), 2);
}

// The path of a frame judged interlaced equals separating it by hand,
// filtering it with interlace handling off, and weaving it back.
Image Separate(const Image& in) {
  Image out(in.width, in.height);
  for (int32_t i = 0; i < in.height; ++i)
    for (int32_t c = 0; c < in.width; ++c) out.at(SeparatedRow(i, in.height), c) = in.at(i, c);
  return out;
}

// Reads each row from where Separate() put it: of five rows, row 1 was moved to row 3 and is
// fetched from there.
Image Weave(const Image& in) {
  Image out(in.width, in.height);
  for (int32_t j = 0; j < in.height; ++j)
    for (int32_t c = 0; c < in.width; ++c) out.at(j, c) = in.at(SeparatedRow(j, in.height), c);
  return out;
}

// Textured content in each field, the two fields 500 apart in luma, bright
// enough for both modes to smooth and outside the skin tones.
Image InterlacedFrame(int32_t w, int32_t h) {
  Image noise = qvtest::NoiseImage(w, h, 31, 3100, 3300, 400);
  // The offset adds 1000 to the size of the second differences, with a sign that alternates from
  // row to row, so the frame combs strongly over its own texture.
  for (int32_t r = 1; r < h; r += 2)
    for (int32_t c = 0; c < w; ++c) noise.at(r, c).y += 500;
  return noise;
}

class SeparatedPathTest : public testing::TestWithParam<const char*> {};

TEST_P(SeparatedPathTest, MatchesFilteringTheSeparatedFrame) {
  // The odd height makes the fields unequal, 14 even rows and 13 odd ones.
  const Image in = InterlacedFrame(37, 27);
  const std::string options = GetParam();
  const Image expected =
      Weave(qvtest::RunOnce(Separate(in), WithOptions("--interlace=0 " + options)));
  const Image got = qvtest::RunOnce(in, WithOptions("--interlace-count=0 " + options), 0, 40);
  EXPECT_EQ(got, expected);
  // Guards against an empty proof: if separating made no difference to the output, the equality
  // above would hold without the separated path.
  EXPECT_FALSE(got == qvtest::RunOnce(in, WithOptions("--interlace=0 " + options)));
}

INSTANTIATE_TEST_SUITE_P(Modes, SeparatedPathTest,
                         testing::Values("", "--blur-mode2=0", "--show-strength=1",
                                         "--show-strength=1 --show-interlace=0"));

TEST(FrameDriver, InterlaceViewBeatsTheStrengthViewWhilePreviewing) {
  const Image in = AlternatingRows(40, 20);
  const Image out = qvtest::RunOnce(in, WithOptions("--show-interlace=1 --show-strength=1"), 0);
  EXPECT_EQ(out.at(5, 5), (YcPixel{8190, 0, 2047}));
}

TEST(FrameDriver, FrameNotJudgedInterlacedComesOutAsWithInterlaceOff) {
  // Below the count limit.
  const Image in = InterlacedFrame(37, 27);
  // A 37 x 27 frame can count at most 37 x 21 = 777 combs.
  EXPECT_EQ(qvtest::RunOnce(in, WithOptions("--interlace-count=100")),
            qvtest::RunOnce(in, WithOptions("--interlace=0")));
  // Withdrawn by the two-pass check, which leaves the even-field image in the
  // scratch image on the way.
  const Image spikes = CombsAndSpikes(5);
  // The alternating column counts 10, above the first limit of 0, and the five spikes count 15,
  // above the second limit of 0, so the decision is made and then withdrawn.
  EXPECT_EQ(qvtest::RunOnce(spikes, WithOptions("--interlace-count=0 --interlace-count2=0")),
            qvtest::RunOnce(spikes, WithOptions("--interlace=0")));
}

}  // namespace
