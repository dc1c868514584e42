// SPDX-License-Identifier: BSD-2-Clause
// What the library refuses and how it fails: every bad argument returns
// QUORVEL_EINVAL with nothing touched, a failed allocation QUORVEL_ENOMEM
// with the context still usable.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/context.h"
#include "lib/testing.h"
#include "tests/api/api_support.h"
#include "tests/api/test_frames.h"

using namespace quorvel;

namespace {

// Drives the library through its C interface with good and bad arguments, mostly by taking
// something valid, spoiling one part of it from a table, and comparing the status and the bytes
// with a copy from before. Defaults supplies the valid settings, TestPicture the valid planar
// picture, and qvapi::Context the open context the calls run on. The memory tests make allocation
// fail through the library's testing hooks and compare the results with those of a context that
// never failed.
QuorvelSettings Defaults() {
  QuorvelSettings s;
  quorvel_default_settings(&s);
  return s;
}

TEST(Settings, DefaultsAreTheModuleTablesWithSavingAndEveryCore) {
  const QuorvelSettings s = Defaults();
  // Matched with got by position, so an entry moved in one array must move in the other: index 10,
  // for example, pairs s.interlace with 1. The last two zeros are preview off and threads 0, which
  // the test's name calls saving and every core.
  const int expected[] = {50, 0, 50, 50, 50, 50, 1, 1, 1, 0, 1, 1, 0, 0, 0};
  const int got[] = {s.blur_threshold,  s.low_diff_range,  s.low_diff_threshold,
                     s.interlace_level, s.interlace_count, s.interlace_count2,
                     s.skin_protect,    s.blur_mode2,      s.blur5x5,
                     s.show_strength,   s.interlace,       s.interlace_two_pass,
                     s.show_interlace,  s.preview,         s.threads};
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
    EXPECT_EQ(got[i], expected[i]) << "field " << i;
}

// One setting outside its range each.
struct BadSetting {
  const char* name;
  // Run on a fresh copy of the defaults, so a refusal can only come from the one field it changes.
  std::function<void(QuorvelSettings&)> spoil;
};

// Check fields are refused at 2, 255 or -1 rather than read as true; interlace is spoiled with 3
// because auto is a third value it accepts. The reserved words are tried at the first slot, a
// middle one and the last, with positive and negative values, so a check that looks at one slot or
// one sign only would be caught.
const BadSetting kBadSettings[] = {
    {"blur_threshold 101", [](QuorvelSettings& s) { s.blur_threshold = 101; }},
    {"blur_threshold -1", [](QuorvelSettings& s) { s.blur_threshold = -1; }},
    {"low_diff_range 3", [](QuorvelSettings& s) { s.low_diff_range = 3; }},
    {"low_diff_threshold 101", [](QuorvelSettings& s) { s.low_diff_threshold = 101; }},
    {"interlace_level -5", [](QuorvelSettings& s) { s.interlace_level = -5; }},
    {"interlace_count 1000", [](QuorvelSettings& s) { s.interlace_count = 1000; }},
    {"interlace_count2 101", [](QuorvelSettings& s) { s.interlace_count2 = 101; }},
    {"skin_protect 2", [](QuorvelSettings& s) { s.skin_protect = 2; }},
    {"blur_mode2 -1", [](QuorvelSettings& s) { s.blur_mode2 = -1; }},
    {"blur5x5 255", [](QuorvelSettings& s) { s.blur5x5 = 255; }},
    {"show_strength 2", [](QuorvelSettings& s) { s.show_strength = 2; }},
    {"interlace 3", [](QuorvelSettings& s) { s.interlace = 3; }},
    {"interlace_two_pass -1", [](QuorvelSettings& s) { s.interlace_two_pass = -1; }},
    {"show_interlace 7", [](QuorvelSettings& s) { s.show_interlace = 7; }},
    {"preview 2", [](QuorvelSettings& s) { s.preview = 2; }},
    {"threads -1", [](QuorvelSettings& s) { s.threads = -1; }},
    {"threads 1025", [](QuorvelSettings& s) { s.threads = 1025; }},
    {"cpu -1", [](QuorvelSettings& s) { s.cpu = -1; }},
    {"cpu 5", [](QuorvelSettings& s) { s.cpu = QUORVEL_CPU_AVX512 + 1; }},
    {"reserved[0] 1", [](QuorvelSettings& s) { s.reserved[0] = 1; }},
    {"reserved[7] -1", [](QuorvelSettings& s) { s.reserved[7] = -1; }},
    {"reserved[15] INT_MIN", [](QuorvelSettings& s) { s.reserved[15] = INT_MIN; }},
};

TEST(Settings, OutOfRangeIsRefusedAndChangesNothing) {
  qvapi::Context ctx(Defaults());
  ASSERT_EQ(ctx.status(), QUORVEL_OK);
  for (const BadSetting& bad : kBadSettings) {
    SCOPED_TRACE(bad.name);
    QuorvelSettings s = Defaults();
    bad.spoil(s);
    // A marker that is neither null nor a real context, so a failing open that wrote either would
    // show. It is only compared, never dereferenced or closed.
    QuorvelContext* opened = reinterpret_cast<QuorvelContext*>(0x1);
    EXPECT_EQ(quorvel_open(&opened, &s), QUORVEL_EINVAL);
    EXPECT_EQ(opened, reinterpret_cast<QuorvelContext*>(0x1)) << "*ctx untouched";
    EXPECT_EQ(quorvel_set_settings(ctx.get(), &s), QUORVEL_EINVAL);
    const QuorvelSettings defaults = Defaults();
    // Reads the settings the context holds through the library's internal struct. Comparing the
    // whole struct shows that a refused call stored nothing, not even the valid fields that came
    // with the bad one.
    EXPECT_EQ(std::memcmp(&ctx.get()->settings, &defaults, sizeof(QuorvelSettings)), 0);
  }
  // The edges of every range are taken.
  QuorvelSettings s = Defaults();
  s.blur_threshold = 100, s.low_diff_range = 2, s.interlace_count = 0, s.show_strength = 1;
  // 1024 threads is the last accepted count; the table above has 1025 refused.
  s.preview = 1, s.threads = 1024, s.interlace = QUORVEL_INTERLACE_AUTO;
  // The request is expected to be accepted as a value whatever processor runs the test; no frame
  // is filtered with it here.
  s.cpu = QUORVEL_CPU_AVX512;
  EXPECT_EQ(quorvel_set_settings(ctx.get(), &s), QUORVEL_OK);
  s.threads = 0, s.cpu = QUORVEL_CPU_AUTO;
  EXPECT_EQ(quorvel_set_settings(ctx.get(), &s), QUORVEL_OK);
}

TEST(Settings, NullPointersAreRefused) {
  const QuorvelSettings s = Defaults();
  QuorvelContext* ctx = nullptr;
  EXPECT_EQ(quorvel_open(nullptr, &s), QUORVEL_EINVAL);
  EXPECT_EQ(quorvel_open(&ctx, nullptr), QUORVEL_EINVAL);
  // The failed open with null settings must leave the pointer null, so the successful open below
  // starts from a known state.
  EXPECT_EQ(ctx, nullptr);
  EXPECT_EQ(quorvel_set_settings(nullptr, &s), QUORVEL_EINVAL);
  ASSERT_EQ(quorvel_open(&ctx, &s), QUORVEL_OK);
  EXPECT_EQ(quorvel_set_settings(ctx, nullptr), QUORVEL_EINVAL);
  // Close takes the address of the pointer so that it can null it, which is what makes the second
  // close below a call on a null context.
  quorvel_close(&ctx);
  EXPECT_EQ(ctx, nullptr);
  quorvel_close(&ctx);     // *ctx NULL: nothing
  quorvel_close(nullptr);  // ctx NULL: nothing
  // There is no status to check: the call passes if it returns.
  quorvel_default_settings(nullptr);
}

TEST(Settings, ChangeTakesEffectFromTheNextFrame) {
  const std::vector<YcPixel> input = qvapi::TestFrame(64, 48, 3);
  // Filtering works in place, so each call gets its own copy of the input and the outputs can be
  // compared.
  auto filtered = [&](QuorvelContext* ctx) {
    std::vector<YcPixel> frame = input;
    // The frame is passed as the address of its first pixel's y. The last argument is the row
    // stride in pixels, here equal to the width, so the rows have no padding.
    EXPECT_EQ(quorvel_filter_yc(ctx, &frame[0].y, 64, 48, 64), QUORVEL_OK);
    return frame;
  };
  QuorvelSettings strong = Defaults();
  strong.blur_threshold = 100;
  qvapi::Context a(Defaults()), b(strong);
  const std::vector<YcPixel> byDefault = filtered(a.get()), byStrong = filtered(b.get());
  // If both settings gave the same picture, the last check would pass even when the change of
  // settings did nothing.
  ASSERT_FALSE(byDefault == byStrong);
  // By now a has filtered a frame with the defaults. Matching b's first frame afterwards shows
  // both that the new settings are used and that nothing of the old ones lingers.
  ASSERT_EQ(quorvel_set_settings(a.get(), &strong), QUORVEL_OK);
  EXPECT_TRUE(filtered(a.get()) == byStrong);
}

TEST(Texts, VersionAndErrorStrings) {
  // Built from the header's macros, so a library and a header of different versions fail here.
  EXPECT_EQ(std::string(quorvel_version()), std::to_string(QUORVEL_VERSION_MAJOR) + "." +
                                                std::to_string(QUORVEL_VERSION_MINOR) + "." +
                                                std::to_string(QUORVEL_VERSION_PATCH));
  EXPECT_STREQ(quorvel_error_string(QUORVEL_OK), "success");
  EXPECT_STREQ(quorvel_error_string(QUORVEL_EINVAL), "invalid argument");
  EXPECT_STREQ(quorvel_error_string(QUORVEL_ENOMEM), "out of memory");
  // A code the library does not define still gets a text, so callers can print the result without
  // checking it.
  EXPECT_STREQ(quorvel_error_string(-9999), "unknown error");
}

// ---- Pictures ---------------------------------------------------------------

// A 4:2:0 8-bit picture 64 x 48 with padded rows, its bytes a pattern.
struct TestPicture {
  std::vector<uint8_t> y, cb, cr;
  // Value-initialised, so the fields the constructor does not set, such as scan, matrix and the
  // reserved words, are 0.
  QuorvelPicture p{};
  // Luma rows are 80 bytes for 64 pixels, leaving 16 of padding; chroma rows are 40 bytes for 32
  // samples, leaving 8.
  TestPicture() : y(80 * 48), cb(40 * 24), cr(40 * 24) {
    // Luma runs over 60 to 72: i = 1 gives 67, and i = 2 gives 14 % 13 = 1, so 61. Chroma below
    // runs over 128 to 130.
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(60 + (i * 7) % 13);
    for (size_t i = 0; i < cb.size(); ++i) cb[i] = cr[i] = static_cast<uint8_t>(128 + i % 3);
    p.width = 64, p.height = 48, p.bit_depth = 8, p.layout = QUORVEL_420, p.full_range = 0;
    // These point into this object's own vectors. A copied TestPicture would still point at the
    // source's samples, so the tests construct each one anew.
    p.data[0] = y.data(), p.data[1] = cb.data(), p.data[2] = cr.data();
    p.stride[0] = 80, p.stride[1] = 40, p.stride[2] = 40;
  }
  // Compares the full vectors, row padding included, so a write past the visible width is noticed.
  // The description p is left out, since the tests spoil it on purpose.
  bool operator==(const TestPicture& o) const { return y == o.y && cb == o.cb && cr == o.cr; }
};

struct BadPicture {
  const char* name;
  std::function<void(QuorvelPicture&)> spoil;
};

// The stride cases are one byte short: 63 for a luma row of 64, 31 for a chroma row of 32. At 10
// bits a sample takes two bytes, so the luma row needs 128 bytes and the unchanged stride of 80 no
// longer holds it.
const BadPicture kBadPictures[] = {
    {"width 0", [](QuorvelPicture& p) { p.width = 0; }},
    {"width -3", [](QuorvelPicture& p) { p.width = -3; }},
    {"height 0", [](QuorvelPicture& p) { p.height = 0; }},
    {"width 32769", [](QuorvelPicture& p) { p.width = 32769; }},
    {"height 40000", [](QuorvelPicture& p) { p.height = 40000; }},
    {"bit depth 7", [](QuorvelPicture& p) { p.bit_depth = 7; }},
    {"bit depth 17", [](QuorvelPicture& p) { p.bit_depth = 17; }},
    {"layout 12", [](QuorvelPicture& p) { p.layout = QUORVEL_BGRA + 1; }},
    {"layout -1", [](QuorvelPicture& p) { p.layout = -1; }},
    {"full range 2", [](QuorvelPicture& p) { p.full_range = 2; }},
    {"no luma", [](QuorvelPicture& p) { p.data[0] = nullptr; }},
    {"no cr", [](QuorvelPicture& p) { p.data[2] = nullptr; }},
    {"luma stride short", [](QuorvelPicture& p) { p.stride[0] = 63; }},
    {"chroma stride short", [](QuorvelPicture& p) { p.stride[1] = 31; }},
    {"negative stride", [](QuorvelPicture& p) { p.stride[2] = -40; }},
    {"two bytes a sample, rows of one", [](QuorvelPicture& p) { p.bit_depth = 10; }},
    {"scan -1", [](QuorvelPicture& p) { p.scan = -1; }},
    {"scan 3", [](QuorvelPicture& p) { p.scan = QUORVEL_SCAN_INTERLACED + 1; }},
    {"matrix -1", [](QuorvelPicture& p) { p.matrix = -1; }},
    {"matrix 2", [](QuorvelPicture& p) { p.matrix = QUORVEL_MATRIX_BT601 + 1; }},
    {"reserved[0] 1", [](QuorvelPicture& p) { p.reserved[0] = 1; }},
    {"reserved[7] INT_MIN", [](QuorvelPicture& p) { p.reserved[7] = INT_MIN; }},
};

TEST(Pictures, BadPicturesAreRefusedAndLeftUntouched) {
  qvapi::Context ctx(Defaults());
  for (const BadPicture& bad : kBadPictures) {
    // Each fault is tried on the input and on the output in turn, with the other picture valid, so
    // checking only one of them is not enough to pass.
    for (bool spoilIn : {true, false}) {
      SCOPED_TRACE(std::string(bad.name) + (spoilIn ? " in" : " out"));
      TestPicture in, out;
      // The constructor's pattern is the same each time, so a fresh picture serves as the copy
      // from before.
      const TestPicture inBefore, outBefore;
      bad.spoil(spoilIn ? in.p : out.p);
      EXPECT_EQ(quorvel_filter(ctx.get(), &in.p, &out.p), QUORVEL_EINVAL);
      EXPECT_TRUE(in == inBefore);
      EXPECT_TRUE(out == outBefore);
    }
  }
  TestPicture in, out;
  EXPECT_EQ(quorvel_filter(nullptr, &in.p, &out.p), QUORVEL_EINVAL);
  EXPECT_EQ(quorvel_filter(ctx.get(), nullptr, &out.p), QUORVEL_EINVAL);
  EXPECT_EQ(quorvel_filter(ctx.get(), &in.p, nullptr), QUORVEL_EINVAL);
  // No refused picture counts as a frame filtered.
  QuorvelFrameStats stats{7, 7, 7, 7};
  // Stats are refused while the context has filtered no frame, so this check has to stay ahead of
  // the successful mono call below.
  EXPECT_EQ(quorvel_frame_stats(ctx.get(), &stats), QUORVEL_EINVAL);
  // Mono needs no chroma planes at all.
  in.p.layout = out.p.layout = QUORVEL_MONO;
  // The same null cr plane is refused for 4:2:0 in the table above; the layout alone makes it
  // acceptable here.
  in.p.data[1] = in.p.data[2] = out.p.data[1] = out.p.data[2] = nullptr;
  EXPECT_EQ(quorvel_filter(ctx.get(), &in.p, &out.p), QUORVEL_OK);
}

// The interleaved layouts: their planes, rows and bit depths. Each case
// spoils a picture that is otherwise accepted (checked first).
struct LayoutRule {
  const char* name;
  // Describe the valid picture the case starts from, not the broken one; a case about bit depth
  // sets the bad depth in spoil.
  int layout, bitDepth;
  std::function<void(QuorvelPicture&)> spoil;
};

TEST(Pictures, InterleavedLayoutsRefuseMissingPlanesShortRowsAndOtherDepths) {
  // Each short row is one byte below what 5 pixels need: 10 bytes for luma at 10 bits, so 9 fails,
  // and 20 for RGBA at four bytes a pixel, so 19 fails. The odd width rounds up to three chroma
  // pairs, which is why 5 bytes are too few for NV21 chroma.
  const LayoutRule rules[] = {
      {"nv12 without chroma", QUORVEL_NV12, 8, [](QuorvelPicture& p) { p.data[1] = nullptr; }},
      {"nv21 chroma row short", QUORVEL_NV21, 8, [](QuorvelPicture& p) { p.stride[1] = 5; }},
      {"p010 luma row short", QUORVEL_NV12, 10, [](QuorvelPicture& p) { p.stride[0] = 9; }},
      {"p010 chroma row short", QUORVEL_NV12, 10, [](QuorvelPicture& p) { p.stride[1] = 11; }},
      {"nv12 at 9 bits", QUORVEL_NV12, 8, [](QuorvelPicture& p) { p.bit_depth = 9; }},
      {"yuyv without plane", QUORVEL_YUYV, 8, [](QuorvelPicture& p) { p.data[0] = nullptr; }},
      // 5 pixels are three pairs, 12 bytes.
      {"uyvy row of 5 pixels' bytes", QUORVEL_UYVY, 8, [](QuorvelPicture& p) { p.stride[0] = 11; }},
      {"yvyu at 10 bits", QUORVEL_YVYU, 8, [](QuorvelPicture& p) { p.bit_depth = 10; }},
      {"rgba row short", QUORVEL_RGBA, 8, [](QuorvelPicture& p) { p.stride[0] = 19; }},
      {"bgra at 16 bits", QUORVEL_BGRA, 8, [](QuorvelPicture& p) { p.bit_depth = 16; }},
      {"rgba matrix 2", QUORVEL_RGBA, 8, [](QuorvelPicture& p) { p.matrix = 2; }},
  };
  qvapi::Context ctx(Defaults());
  for (const LayoutRule& rule : rules) {
    SCOPED_TRACE(rule.name);
    // 5 x 3 pixels (3 x 2 chroma pairs, 6 bytes a row at 8 bits, 12 above),
    // each plane 32 bytes a row, room for every layout; the
    // unused planes null.
    std::vector<uint8_t> planes[2] = {std::vector<uint8_t>(32 * 3, 90),
                                      std::vector<uint8_t>(32 * 2, 128)};
    QuorvelPicture p{};
    p.width = 5, p.height = 3, p.bit_depth = rule.bitDepth, p.layout = rule.layout;
    p.data[0] = planes[0].data(), p.stride[0] = 32;
    if (rule.layout == QUORVEL_NV12 || rule.layout == QUORVEL_NV21)
      p.data[1] = planes[1].data(), p.stride[1] = 32;
    EXPECT_EQ(quorvel_filter(ctx.get(), &p, &p), QUORVEL_OK);
    rule.spoil(p);
    // The picture is both input and output, so the accepted call above may have changed the
    // samples. The copy therefore has to be taken after it.
    const std::vector<uint8_t> before[2] = {planes[0], planes[1]};
    EXPECT_EQ(quorvel_filter(ctx.get(), &p, &p), QUORVEL_EINVAL);
    EXPECT_TRUE(planes[0] == before[0] && planes[1] == before[1]);
  }
}

// RGB pictures read the matrix: an `out` with the other is of another
// format. The other layouts ignore it.
TEST(Pictures, RgbOutMustShareTheMatrixOfIn) {
  qvapi::Context ctx(Defaults());
  // 4 rows of 8 pixels at 4 bytes, the RGBA size. YUYV needs only 16 of the 32 bytes in a row, so
  // the same buffers and stride serve both layouts.
  std::vector<uint8_t> a(4 * 8 * 4, 100), b(a);
  for (int layout : {QUORVEL_RGBA, QUORVEL_YUYV}) {
    QuorvelPicture in{}, out{};
    in.width = 8, in.height = 4, in.bit_depth = 8, in.layout = layout;
    in.data[0] = a.data(), in.stride[0] = 32;
    // Starting from a copy leaves the plane and the matrix as the only differences, so the matrix
    // alone decides the outcome.
    out = in;
    out.data[0] = b.data();
    out.matrix = QUORVEL_MATRIX_BT601;
    EXPECT_EQ(quorvel_filter(ctx.get(), &in, &out), layout == QUORVEL_RGBA ? QUORVEL_EINVAL : 0)
        << layout;
  }
}

TEST(Pictures, OutMustShareTheFormatOfIn) {
  qvapi::Context ctx(Defaults());
  // The samples stay as TestPicture made them. As 4:2:2 the chroma planes would need 48 rows where
  // the buffers hold 24, so the mismatch has to be found before any sample is touched.
  const std::function<void(QuorvelPicture&)> changes[] = {
      [](QuorvelPicture& p) { p.width = 62; },
      [](QuorvelPicture& p) { p.height = 46; },
      [](QuorvelPicture& p) { p.layout = QUORVEL_422; },
      [](QuorvelPicture& p) { p.full_range = 1; },
      // NV12 is 4:2:0 too, its planes differently laid.
      [](QuorvelPicture& p) { p.layout = QUORVEL_NV12; },
  };
  for (const auto& change : changes) {
    TestPicture in, out;
    const TestPicture before;
    change(out.p);
    EXPECT_EQ(quorvel_filter(ctx.get(), &in.p, &out.p), QUORVEL_EINVAL);
    EXPECT_TRUE(out == before);
  }
}

TEST(Frames, BadYcFramesAreRefusedAndLeftUntouched) {
  qvapi::Context ctx(Defaults());
  std::vector<YcPixel> frame = qvapi::TestFrame(40, 30, 1);
  const std::vector<YcPixel> before = frame;
  struct Geometry {
    int width, height;
    ptrdiff_t stride;
  };
  // A stride of 39 is one pixel short for a width of 40. The two oversized cases have a stride
  // that fits their width, so only the dimension is at fault; they describe far more than the
  // frame's 1200 pixels, so the refusal must come before any access.
  for (const Geometry g :
       {Geometry{0, 30, 40}, Geometry{40, 0, 40}, Geometry{-1, 30, 40}, Geometry{40, 30, 39},
        Geometry{32769, 1, 32769}, Geometry{1, 32769, 1}, Geometry{40, 30, -40}}) {
    EXPECT_EQ(quorvel_filter_yc(ctx.get(), &frame[0].y, g.width, g.height, g.stride),
              QUORVEL_EINVAL)
        << g.width << " x " << g.height << " stride " << g.stride;
  }
  EXPECT_EQ(quorvel_filter_yc(ctx.get(), nullptr, 40, 30, 40), QUORVEL_EINVAL);
  EXPECT_EQ(quorvel_filter_yc(nullptr, &frame[0].y, 40, 30, 40), QUORVEL_EINVAL);
  // Checked once, after all the calls, since a write by any of them would still show.
  EXPECT_TRUE(frame == before);
}

// A frame larger than the buffers the context starts with needs memory; when
// none can be had the call fails and changes nothing, and the next one works.
TEST(Memory, FailedAllocationIsReportedAndTheNextCallWorks) {
  constexpr int w = 1280, h = 720;
  const std::vector<YcPixel> input = qvapi::TestFrame(w, h, 5);
  std::vector<YcPixel> expected = input;
  {
    qvapi::Context fresh(Defaults());
    ASSERT_EQ(quorvel_filter_yc(fresh.get(), &expected[0].y, w, h, w), QUORVEL_OK);
  }
  // A filter that left this frame alone would make the comparison with expected at the end
  // meaningless.
  ASSERT_FALSE(expected == input);

  qvapi::Context ctx(Defaults());
  // Switched on after the context is open, so it is the growth for a frame that fails and not the
  // opening.
  SetContextAllocationFailsForTesting(ctx.get(), true);
  std::vector<YcPixel> frame = input;
  EXPECT_EQ(quorvel_filter_yc(ctx.get(), &frame[0].y, w, h, w), QUORVEL_ENOMEM);
  EXPECT_TRUE(frame == input);
  TestPicture in, out;
  const TestPicture before;
  // The same failing context must report the error through the picture call too, with both
  // pictures left as they were.
  EXPECT_EQ(quorvel_filter(ctx.get(), &in.p, &out.p), QUORVEL_ENOMEM);
  EXPECT_TRUE(out == before);
  EXPECT_TRUE(in == before);

  SetContextAllocationFailsForTesting(ctx.get(), false);
  // The frame still equals the input, as checked above, so the retry needs no new copy.
  EXPECT_EQ(quorvel_filter_yc(ctx.get(), &frame[0].y, w, h, w), QUORVEL_OK);
  EXPECT_TRUE(frame == expected);
  EXPECT_EQ(quorvel_filter(ctx.get(), &in.p, &out.p), QUORVEL_OK);
}

// A frame whose fast-path buffers cannot grow is filtered by the reference
// stages all the same; small frames after it, which the old buffers hold, use
// only the scratch those buffers have, whatever threads the large frame
// started.
TEST(Memory, FailedFastGrowthFiltersAndLaterSmallFramesStayInTheirScratch) {
  constexpr int kSmallW = 640, kSmallH = 48, kLargeW = 720, kLargeH = 480;
  QuorvelSettings settings = Defaults();
  // A fixed count, so the test does not depend on how many cores the machine has.
  settings.threads = 4;
  const std::vector<YcPixel> small = qvapi::TestFrame(kSmallW, kSmallH, 6);
  const std::vector<YcPixel> large = qvapi::TestFrame(kLargeW, kLargeH, 7);
  auto filtered = [&](QuorvelContext* ctx, std::vector<YcPixel> frame, int w, int h) {
    EXPECT_EQ(quorvel_filter_yc(ctx, &frame[0].y, w, h, w), QUORVEL_OK) << w << " x " << h;
    return frame;
  };
  std::vector<YcPixel> smallFiltered, largeFiltered;
  {
    qvapi::Context fresh(settings);
    smallFiltered = filtered(fresh.get(), small, kSmallW, kSmallH);
    // Both reference results come from one context whose buffers were allowed to grow from the
    // small frame to the large one.
    largeFiltered = filtered(fresh.get(), large, kLargeW, kLargeH);
  }
  ASSERT_FALSE(largeFiltered == large);

  qvapi::Context ctx(settings);
  // Filtering the small frame first gives the context buffers of that size, so the large frame has
  // to grow them once growth fails.
  EXPECT_TRUE(filtered(ctx.get(), small, kSmallW, kSmallH) == smallFiltered);
  SetContextFastBufferAllocationFailsForTesting(ctx.get(), true);
  // The call must succeed and give the same pixels as the fast path, so the fallback is invisible
  // to the caller.
  EXPECT_TRUE(filtered(ctx.get(), large, kLargeW, kLargeH) == largeFiltered);
  // Threads that shared scratch by mistake could spoil one run and not the next, so the small
  // frame is filtered several times.
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(filtered(ctx.get(), small, kSmallW, kSmallH) == smallFiltered) << "frame " << i;
  SetContextFastBufferAllocationFailsForTesting(ctx.get(), false);
  // A failed growth must not be final: with memory available again the large frame still comes out
  // right.
  EXPECT_TRUE(filtered(ctx.get(), large, kLargeW, kLargeH) == largeFiltered);
}

// The fast path filters a context's frames in place: only a frame that shows
// the interlace view, whose comb map needs an image of its own, makes the
// context's second frame-sized image.
TEST(Memory, OnlyTheInterlaceViewMakesASecondImage) {
  struct Case {
    const char* name;
    int showStrength, showInterlace, preview;
    bool secondImage;
  };
  // Asking for the interlace view is not enough, as the saving case shows; the second image is
  // expected only when preview is on as well.
  for (const Case& c :
       {Case{"defaults", 0, 0, 0, false}, Case{"strength view", 1, 0, 0, false},
        Case{"interlace view while saving", 0, 1, 0, false}, Case{"preview", 0, 0, 1, false},
        Case{"interlace view in preview", 0, 1, 1, true}}) {
    QuorvelSettings settings = Defaults();
    settings.show_strength = c.showStrength;
    settings.show_interlace = c.showInterlace;
    settings.preview = c.preview;
    qvapi::Context ctx(settings);
    std::vector<YcPixel> frame = qvapi::TestFrame(320, 240, 8);
    ASSERT_EQ(quorvel_filter_yc(ctx.get(), &frame[0].y, 320, 240, 320), QUORVEL_OK) << c.name;
    TestPicture in, out;
    ASSERT_EQ(quorvel_filter(ctx.get(), &in.p, &out.p), QUORVEL_OK) << c.name;
    // Looks into the context after both a YC frame and a picture, so neither way in may have made
    // the image. Null data means it was never allocated.
    EXPECT_EQ(ctx.get()->scratch.data() != nullptr, c.secondImage) << c.name;
  }
}

}  // namespace
