// SPDX-License-Identifier: BSD-2-Clause
// Pictures read and written row by row by the fast path against the same
// pictures converted whole into an image of YC pixels and back (the way the
// diagnostic views still go): the same bytes, padding included, and the same
// findings, on random pictures of every layout, bit depth and range, odd
// sizes and padded rows, with combed and skin-toned content, in place and
// into another picture, over random settings (interlace off, on and auto on
// every scan, skin protection, both blur modes, block sizes) on one thread
// and on several. And the image of YC pixels is made only for a frame that
// needs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/context.h"
#include "lib/testing.h"
#include "picture/picture_format.h"
#include "pipeline/fast_buffers.h"
#include "tests/api/api_support.h"
#include "tests/random.h"

using namespace quorvel;

namespace {

struct Kind {
  const char* name;
  int api;
  PictureFormat (*make)(int32_t width, int32_t height, int bits, bool full, bool bt601);
  std::vector<int> depths;
};

template <ChromaLayout kLayout>
PictureFormat Planar(int32_t width, int32_t height, int bits, bool full, bool) {
  return MakePictureFormat(width, height, bits, full, kLayout);
}

template <Packing kPacking>
PictureFormat Packed(int32_t width, int32_t height, int bits, bool full, bool bt601) {
  return MakePackedFormat(width, height, bits, full, kPacking, bt601);
}

const std::vector<int> kAllDepths = {8, 9, 10, 11, 12, 13, 14, 15, 16};

const Kind kKinds[] = {
    {"420", QUORVEL_420, Planar<ChromaLayout::k420>, kAllDepths},
    {"422", QUORVEL_422, Planar<ChromaLayout::k422>, kAllDepths},
    {"444", QUORVEL_444, Planar<ChromaLayout::k444>, kAllDepths},
    {"411", QUORVEL_411, Planar<ChromaLayout::k411>, kAllDepths},
    {"mono", QUORVEL_MONO, Planar<ChromaLayout::kMono>, kAllDepths},
    {"nv12", QUORVEL_NV12, Packed<Packing::kNv12>, {8, 10, 12, 16}},
    {"nv21", QUORVEL_NV21, Packed<Packing::kNv21>, {8, 10, 14}},
    {"yuyv", QUORVEL_YUYV, Packed<Packing::kYuyv>, {8}},
    {"uyvy", QUORVEL_UYVY, Packed<Packing::kUyvy>, {8}},
    {"yvyu", QUORVEL_YVYU, Packed<Packing::kYvyu>, {8}},
    {"rgba", QUORVEL_RGBA, Packed<Packing::kRgba>, {8}},
    {"bgra", QUORVEL_BGRA, Packed<Packing::kBgra>, {8}},
};

// A picture's planes, each row padded with 0xA5 bytes.
struct Planes {
  PictureFormat format;
  int api = 0;
  std::vector<uint8_t> bytes[3];
  ptrdiff_t stride[3] = {0, 0, 0};

  Planes(const PictureFormat& f, int apiLayout, qvtest::Random& random)
      : format(f), api(apiLayout) {
    for (int i = 0; i < f.planeCount(); ++i) {
      stride[i] = static_cast<ptrdiff_t>(f.planeRowBytes(i)) +
                  (random.Below(3) == 0 ? 0 : static_cast<ptrdiff_t>(random.Below(40)));
      bytes[i].assign(static_cast<size_t>(stride[i]) * static_cast<size_t>(f.planeRows(i)), 0xA5);
    }
  }
  uint8_t* Row(int plane, int32_t r) { return bytes[plane].data() + r * stride[plane]; }
  // Sample i of a row, a high-bit form's in the high bits with random low
  // bits below.
  void Put(int plane, int32_t r, size_t i, int32_t v, qvtest::Random& random) {
    const int shift = format.sampleShift();
    const uint32_t word = static_cast<uint32_t>(v) << shift | random.Below(1u << shift);
    uint8_t* p = Row(plane, r);
    if (format.bitDepth > 8) {
      p[2 * i] = static_cast<uint8_t>(word);
      p[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    } else {
      p[i] = static_cast<uint8_t>(word);
    }
  }
  QuorvelPicture Picture(int scan) {
    QuorvelPicture p{};
    p.matrix = format.bt601 ? QUORVEL_MATRIX_BT601 : QUORVEL_MATRIX_BT709;
    p.width = format.width, p.height = format.height, p.bit_depth = format.bitDepth;
    p.layout = api, p.full_range = format.fullRange ? 1 : 0, p.scan = scan;
    for (int i = 0; i < 3; ++i) {
      p.data[i] = bytes[i].empty() ? nullptr : bytes[i].data();
      p.stride[i] = stride[i];
    }
    return p;
  }
  bool operator==(const Planes& o) const {
    return bytes[0] == o.bytes[0] && bytes[1] == o.bytes[1] && bytes[2] == o.bytes[2];
  }
};

// Flat stretches of random levels with a little noise (smoothed) and jumps
// between them (left alone), samples now and then anywhere in 16 bits; with
// `comb`, alternate rows of the left part raised (judged interlaced); with
// `skin`, a skin tone over part of the picture.
void Fill(Planes& p, bool comb, bool skin, qvtest::Random& random) {
  const PictureFormat& f = p.format;
  const int32_t max = (1 << f.bitDepth) - 1, s = 1 << (f.bitDepth - 8);
  for (int plane = 0; plane < f.planeCount(); ++plane) {
    const size_t samples = f.planeRowBytes(plane) / static_cast<size_t>(f.bytesPerSample());
    int32_t level = random.In(0, max);
    for (int32_t r = 0; r < f.planeRows(plane); ++r)
      for (size_t i = 0; i < samples; ++i) {
        if (random.Below(29) == 0) level = random.In(0, max);
        int32_t v = std::clamp(level + random.In(-2, 2) * s, 0, max);
        if (random.Below(200) == 0)
          v = random.In(0, f.sampleShift() ? max : 65535 >> (16 - f.bitDepth));
        if (comb && plane == 0 && r % 2 == 1 && i < samples / 2) v = std::min(max, v + 60 * s);
        p.Put(plane, r, i, v, random);
      }
  }
  if (!skin) return;
  if (f.rgb()) {
    for (int32_t r = 0; r < f.height; ++r)
      for (int32_t c = 0; c < f.width / 2; ++c) {
        uint8_t* px = p.Row(0, r) + 4 * static_cast<size_t>(c);
        px[f.redByte()] = static_cast<uint8_t>(200 + random.In(-2, 2));
        px[1] = static_cast<uint8_t>(150 + random.In(-2, 2));
        px[f.blueByte()] = static_cast<uint8_t>(120 + random.In(-2, 2));
      }
    return;
  }
  if (!f.hasChroma) return;
  // Cb a little below neutral and Cr above it; luma in the middle.
  const SamplePlace y = f.lumaPlace(), cb = f.cbPlace(), cr = f.crPlace();
  for (int32_t r = 0; r < f.height; ++r)
    for (int32_t c = 0; c < f.width / 2; ++c)
      p.Put(y.plane, r, y.first + y.step * static_cast<size_t>(c), 150 * s + random.In(-1, 1) * s,
            random);
  for (int32_t r = 0; r < f.chromaHeight(); ++r)
    for (int32_t c = 0; c < f.chromaWidth() / 2; ++c) {
      p.Put(cb.plane, r, cb.first + cb.step * static_cast<size_t>(c), 112 * s, random);
      p.Put(cr.plane, r, cr.first + cr.step * static_cast<size_t>(c), 152 * s, random);
    }
}

QuorvelSettings RandomSettings(qvtest::Random& random, int threads) {
  QuorvelSettings s;
  quorvel_default_settings(&s);
  s.blur_threshold = random.In(0, 100);
  s.low_diff_range = random.In(0, 2);
  s.low_diff_threshold = random.In(0, 100);
  s.interlace_level = random.In(0, 100);
  s.interlace_count = random.In(0, 30);
  s.interlace_count2 = random.In(0, 30);
  s.skin_protect = random.In(0, 1);
  s.blur_mode2 = random.In(0, 1);
  s.blur5x5 = random.In(0, 1);
  s.interlace = random.In(0, 2);
  s.interlace_two_pass = random.In(0, 1);
  s.preview = random.In(0, 1);
  s.threads = threads;
  return s;
}

bool SameStats(const QuorvelContext* a, const QuorvelContext* b) {
  QuorvelFrameStats x{}, y{};
  if (quorvel_frame_stats(a, &x) != QUORVEL_OK || quorvel_frame_stats(b, &y) != QUORVEL_OK)
    return false;
  return x.combs == y.combs && x.even_field_combs == y.even_field_combs &&
         x.interlaced == y.interlaced && x.fields == y.fields;
}

// One context of each way for a thread count, kept from picture to picture
// as a host keeps its own, so that what one picture leaves cannot show in
// the next.
void CompareWays(int threads, int32_t largest, uint32_t seed) {
  qvtest::Random random(seed);
  QuorvelSettings first = RandomSettings(random, threads);
  qvapi::Context rows(first), image(first);
  ASSERT_EQ(rows.status(), QUORVEL_OK);
  ASSERT_EQ(image.status(), QUORVEL_OK);
  SetContextPicturesThroughImageForTesting(image.get(), true);
  int changed = 0, interlaced = 0, cases = 0;
  for (const Kind& kind : kKinds)
    for (int bits : kind.depths)
      for (int round = 0; round < 4; ++round) {
        const QuorvelSettings s = RandomSettings(random, threads);
        ASSERT_EQ(quorvel_set_settings(rows.get(), &s), QUORVEL_OK);
        ASSERT_EQ(quorvel_set_settings(image.get(), &s), QUORVEL_OK);
        const int32_t width = random.Below(4) == 0 ? random.In(1, 20) : random.In(21, largest);
        const int32_t height = random.Below(4) == 0 ? random.In(1, 12) : random.In(13, largest / 2);
        const bool full = random.Below(2) == 1, bt601 = random.Below(2) == 1;
        const bool comb = random.Below(2) == 1, skin = random.Below(2) == 1;
        const int scan = random.In(QUORVEL_SCAN_UNKNOWN, QUORVEL_SCAN_INTERLACED);
        const PictureFormat f = kind.make(width, height, bits, full, bt601);
        SCOPED_TRACE(
            std::string(kind.name) + " " + std::to_string(bits) + " bits " + std::to_string(width) +
            "x" + std::to_string(height) + (full ? " full" : " limited") + (comb ? " combed" : "") +
            (skin ? " skin" : "") + " scan " + std::to_string(scan) + " interlace " +
            std::to_string(s.interlace) + " skin protect " + std::to_string(s.skin_protect) +
            " blur mode 2 " + std::to_string(s.blur_mode2) + " threads " + std::to_string(threads));
        Planes in(f, kind.api, random);
        Fill(in, comb, skin, random);
        const Planes before = in;
        // Into another picture, each way: the input left as it was.
        Planes outRows(f, kind.api, random), outImage = outRows;
        QuorvelPicture src = in.Picture(scan), a = outRows.Picture(scan),
                       b = outImage.Picture(scan);
        ASSERT_EQ(quorvel_filter(rows.get(), &src, &a), QUORVEL_OK);
        ASSERT_EQ(quorvel_filter(image.get(), &src, &b), QUORVEL_OK);
        ASSERT_TRUE(in == before) << "the input changed";
        ASSERT_TRUE(outRows == outImage) << "into another picture";
        ASSERT_TRUE(SameStats(rows.get(), image.get()));
        // In place.
        Planes inPlace = in;
        QuorvelPicture p = inPlace.Picture(scan), q = in.Picture(scan);
        ASSERT_EQ(quorvel_filter(rows.get(), &p, &p), QUORVEL_OK);
        ASSERT_EQ(quorvel_filter(image.get(), &q, &q), QUORVEL_OK);
        ASSERT_TRUE(inPlace == in) << "in place";
        ASSERT_TRUE(SameStats(rows.get(), image.get()));
        QuorvelFrameStats stats{};
        quorvel_frame_stats(rows.get(), &stats);
        interlaced += stats.fields;
        changed += !(inPlace == before);
        ++cases;
      }
  // The cases reach the smoothing and the field-by-field path.
  EXPECT_GT(changed, cases / 2);
  EXPECT_GT(interlaced, 0);
}

TEST(PictureRows, EqualThePictureThroughTheImageOnOneThread) {
  CompareWays(1, 120, 31);
}

// Pictures large enough for the pool, on 3 threads and on one a core.
TEST(PictureRows, EqualThePictureThroughTheImageOnSeveralThreads) {
  for (int threads : {3, 0}) CompareWays(threads, 400, 47 + static_cast<uint32_t>(threads));
}

// A context that filters pictures through the fast path never makes the
// image of YC pixels; a view makes it, and so does a frame whose fast
// buffers cannot be had, which then runs the reference stages and still
// gives the same bytes.
TEST(PictureRows, TheImageIsMadeOnlyForTheFramesThatNeedIt) {
  qvtest::Random random(5);
  QuorvelSettings s;
  quorvel_default_settings(&s);
  s.threads = 1;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    qvapi::Context ctx(s);
    const PictureFormat f = kind.make(67, 41, kind.depths.back(), false, false);
    Planes in(f, kind.api, random);
    Fill(in, true, true, random);
    Planes fast = in;
    QuorvelPicture p = fast.Picture(QUORVEL_SCAN_UNKNOWN);
    ASSERT_EQ(quorvel_filter(ctx.get(), &p, &p), QUORVEL_OK);
    EXPECT_EQ(ctx.get()->edit.data(), nullptr) << "the image was made";

    SetContextFastBufferAllocationFailsForTesting(ctx.get(), true);
    FreeFastBuffers(ctx.get()->instance.fast);
    Planes reference = in;
    QuorvelPicture r = reference.Picture(QUORVEL_SCAN_UNKNOWN);
    ASSERT_EQ(quorvel_filter(ctx.get(), &r, &r), QUORVEL_OK);
    EXPECT_NE(ctx.get()->edit.data(), nullptr) << "no image for the reference stages";
    EXPECT_TRUE(reference == fast) << "the reference stages differ";

    qvapi::Context view(s);
    QuorvelSettings v = s;
    v.show_strength = 1;
    ASSERT_EQ(quorvel_set_settings(view.get(), &v), QUORVEL_OK);
    Planes shown = in;
    QuorvelPicture w = shown.Picture(QUORVEL_SCAN_UNKNOWN);
    ASSERT_EQ(quorvel_filter(view.get(), &w, &w), QUORVEL_OK);
    EXPECT_NE(view.get()->edit.data(), nullptr) << "no image for the view";
  }
}

}  // namespace
