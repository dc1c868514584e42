// SPDX-License-Identifier: BSD-2-Clause
// Pictures through the library: what quorvel_filter gives is the plain
// per-pixel conversion to the filter's samples, the module's frame, and the
// per-pixel conversion back, for every layout, bit depth and range, padded
// rows and in place alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devhost/dev_host.h"
#include "picture/sample_conversion.h"
#include "tests/api/api_support.h"
#include "tests/random.h"

using namespace quorvel;

namespace {

using quorvel::ChromaLayout;
using quorvel::PictureFormat;

// Random pictures go through quorvel_filter and the resulting plane bytes are compared, either
// with a slow reference road or between contexts with different thread counts. Planes owns the
// bytes and lends pointers into them, as a QuorvelPicture for the library and as views for the
// converter, so it must outlive both. The reference is worked out before the in-place call, which
// overwrites the input. Each test draws from one generator with a fixed seed, so an added draw or
// case changes the pictures after it.
struct Layout {
  int api;
  ChromaLayout layout;
};

// The interleaved packings, at the bit depths each takes.
struct Packed {
  int api;
  // Builds the PictureFormat, while `api` goes into the QuorvelPicture; the two must name the same
  // packing, or the library and the reference would read the bytes differently.
  quorvel::Packing packing;
  std::vector<int> depths;
};
const Packed kPacked[] = {{QUORVEL_NV12, quorvel::Packing::kNv12, {8, 10, 12, 16}},
                          {QUORVEL_NV21, quorvel::Packing::kNv21, {8, 10, 14}},
                          {QUORVEL_YUYV, quorvel::Packing::kYuyv, {8}},
                          {QUORVEL_UYVY, quorvel::Packing::kUyvy, {8}},
                          {QUORVEL_YVYU, quorvel::Packing::kYvyu, {8}},
                          {QUORVEL_RGBA, quorvel::Packing::kRgba, {8}},
                          {QUORVEL_BGRA, quorvel::Packing::kBgra, {8}}};
// The thread count test picks entries 0 and 3 by index, so reordering this table changes what it
// covers.
constexpr Layout kLayouts[] = {{QUORVEL_420, ChromaLayout::k420},
                               {QUORVEL_422, ChromaLayout::k422},
                               {QUORVEL_444, ChromaLayout::k444},
                               {QUORVEL_411, ChromaLayout::k411},
                               {QUORVEL_MONO, ChromaLayout::kMono}};

// A picture's planes, each row padded with `pad` bytes of 0xA5.
struct Planes {
  PictureFormat format;
  // A plane the format lacks stays an empty vector: Fill stops at it, and the views pass a null
  // pointer with stride 0.
  std::vector<uint8_t> bytes[3];
  ptrdiff_t stride[3] = {0, 0, 0};

  Planes(const PictureFormat& f, int pad) : format(f) {
    for (int i = 0; i < f.planeCount(); ++i) {
      const int32_t rows = f.planeRows(i);
      const size_t rowBytes = f.planeRowBytes(i);
      // A row of 10 bytes with a pad of 3 gives a stride of 13; the last row is padded too.
      stride[i] = static_cast<ptrdiff_t>(rowBytes) + pad;
      bytes[i].assign(static_cast<size_t>(stride[i]) * rows, 0xA5);
    }
  }
  // Samples all over the range, flat stretches among them, so that some
  // pixels are smoothed and others left alone; the high-bit forms' words
  // with random low bits.
  void Fill(qvtest::Random& random) {
    const int32_t max = (1 << format.bitDepth) - 1;
    const int shift = format.sampleShift();
    for (int i = 0; i < 3 && !bytes[i].empty(); ++i) {
      const int32_t rows = format.planeRows(i);
      // Counted from the row's bytes rather than the width, so interleaved components are each a
      // sample of their own.
      const int32_t samples =
          static_cast<int32_t>(format.planeRowBytes(i) / format.bytesPerSample());
      // The level carries over from row to row, so flat stretches wrap around the row's end.
      int32_t level = random.In(0, max);
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < samples; ++c) {
          if (random.Below(23) == 0) level = random.In(0, max);
          const int32_t jitter = static_cast<int32_t>(random.Below(3)) - 1;
          // The clamp comes before the shift, so jitter cannot leave the range. At 10 bits with a
          // shift of 6, 1023 becomes 65472 and the low bits add 0 to 63; with a shift of 0 nothing
          // is added.
          const int32_t v = std::clamp(level + jitter, 0, max) << shift |
                            static_cast<int32_t>(random.Below(1u << shift));
          uint8_t* p = &bytes[i][static_cast<size_t>(r) * stride[i]];
          if (format.bitDepth > 8) {
            // Low byte first: 0x1234 is stored as 0x34, 0x12.
            p[2 * c] = static_cast<uint8_t>(v);
            p[2 * c + 1] = static_cast<uint8_t>(v >> 8);
          } else {
            p[c] = static_cast<uint8_t>(v);
          }
        }
    }
  }
  QuorvelPicture Picture(int apiLayout) {
    // Zeroed first, so the fields not set here are 0 for the library.
    QuorvelPicture p{};
    p.matrix = format.bt601 ? QUORVEL_MATRIX_BT601 : QUORVEL_MATRIX_BT709;
    p.width = format.width, p.height = format.height, p.bit_depth = format.bitDepth;
    p.layout = apiLayout, p.full_range = format.fullRange ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
      p.data[i] = bytes[i].empty() ? nullptr : bytes[i].data();
      p.stride[i] = stride[i];
    }
    return p;
  }
  quorvel::PicturePlanes View() const {
    quorvel::PicturePlanes v;
    for (int i = 0; i < 3; ++i) v.data[i] = bytes[i].empty() ? nullptr : bytes[i].data();
    for (int i = 0; i < 3; ++i) v.stride[i] = stride[i];
    return v;
  }
  quorvel::MutablePicturePlanes MutableView() {
    quorvel::MutablePicturePlanes v;
    for (int i = 0; i < 3; ++i) v.data[i] = bytes[i].empty() ? nullptr : bytes[i].data();
    for (int i = 0; i < 3; ++i) v.stride[i] = stride[i];
    return v;
  }
  // Compares whole buffers, so a write into the padding counts as a difference.
  bool operator==(const Planes& o) const {
    return bytes[0] == o.bytes[0] && bytes[1] == o.bytes[1] && bytes[2] == o.bytes[2];
  }
};

// The plain road: per-pixel conversion, the module's table, back.
Planes Expected(const Planes& in, const devhost::Settings& settings, bool preview, bool view) {
  const quorvel::ReferenceSampleConverter converter(in.format);
  devhost::Image frame(in.format.width, in.format.height);
  converter.ToYc(in.View(), frame.pixels.data());
  devhost::DevHost host;
  host.SetSettings(settings);
  // The host's answer is the reverse of the flag: 0 for a preview, 1 otherwise.
  host.SetIsSavingAnswer(preview ? 0 : 1);
  host.Start();
  const devhost::Image result = host.RunFrame(frame);
  // Starts as a copy of the input, so whatever FromYc does not write, the padding included, keeps
  // the input's bytes.
  Planes out = in;
  converter.FromYc(in.View(), result.pixels.data(), view, out.MutableView());
  return out;
}

struct Mode {
  const char* name;
  void (*apply)(devhost::Settings&);
  bool preview;
  // Reaches only the reference road, so it must agree with `apply`: true where a show check is
  // switched on, false otherwise.
  bool view;
};

// The planar test steps through this table with `% 4`; a fifth mode would be passed over there
// unless that number changes too.
const Mode kModes[] = {
    {"defaults", [](devhost::Settings&) {}, false, false},
    {"threshold average, 3x3, blocks of 8",
     [](devhost::Settings& s) {
       s.checks[kBlurMode2] = 0, s.checks[kBlur5x5] = 0, s.tracks[kLowDiffRange] = 2;
       s.tracks[kLowDiffThreshold] = 100;
     },
     false, false},
    {"strength view", [](devhost::Settings& s) { s.checks[kShowStrength] = 1; }, false, true},
    {"interlace view in preview", [](devhost::Settings& s) { s.checks[kShowInterlace] = 1; }, true,
     true},
};

// A random picture of `format` through a context, into another picture
// (its padding, 0xA5 as the input's, untouched) and in place, against the
// plain conversions around the module.
void FilterAgainstExpected(const PictureFormat& format, int api, const Mode& mode,
                           qvtest::Random& random) {
  // An odd pad puts every second row of 16-bit samples at an odd offset.
  Planes in(format, static_cast<int>(random.Below(9)));
  in.Fill(random);
  devhost::Settings settings = devhost::DefaultSettings();
  mode.apply(settings);
  const Planes expected = Expected(in, settings, mode.preview, mode.view);
  qvapi::Context ctx(qvapi::FromHostSettings(settings, mode.preview));
  // A failed ASSERT leaves only this helper and the test's loop goes on. All random draws are done
  // by now, so later pictures stay the same.
  ASSERT_EQ(ctx.status(), QUORVEL_OK);
  Planes out = in;
  // Pixels are overwritten as well as padding, so a sample the filter fails to write cannot pass
  // as a copied input.
  for (std::vector<uint8_t>& plane : out.bytes) std::fill(plane.begin(), plane.end(), 0xA5);
  const Planes inBefore = in;
  QuorvelPicture src = in.Picture(api), dst = out.Picture(api);
  ASSERT_EQ(quorvel_filter(ctx.get(), &src, &dst), QUORVEL_OK);
  EXPECT_TRUE(in == inBefore) << "the input is left as it was";
  EXPECT_TRUE(out == expected);
  // Must come last, since it overwrites `in`. It reuses the context, so anything the first call
  // left behind that alters the result would show.
  ASSERT_EQ(quorvel_filter(ctx.get(), &src, &src), QUORVEL_OK);
  EXPECT_TRUE(in == expected);
}

TEST(PictureFilter, EqualsThePlainConversionsAroundTheModule) {
  qvtest::Random random(2024);
  int cases = 0;
  for (const Layout& layout : kLayouts)
    for (int bitDepth : {8, 9, 10, 12, 16})
      for (bool fullRange : {false, true}) {
        // Ten cases a layout shift the modes by two: 4:2:0 starts at mode 0, 4:2:2 at case 10 and
        // so at mode 2.
        const Mode& mode = kModes[cases++ % 4];
        // Sizes start at 1, so pictures narrower or lower than one chroma group occur.
        const int32_t width = random.In(1, 90), height = random.In(1, 70);
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " layout " +
                     std::to_string(layout.api) + ", " + std::to_string(bitDepth) + " bits, " +
                     (fullRange ? "full" : "limited") + ", " + mode.name);
        const PictureFormat format =
            quorvel::MakePictureFormat(width, height, bitDepth, fullRange, layout.layout);
        FilterAgainstExpected(format, layout.api, mode, random);
      }
}

// The interleaved packings likewise, in every mode (views included), both
// ranges and, for RGB, both matrices.
TEST(PictureFilter, PackingsEqualThePlainConversionsAroundTheModule) {
  qvtest::Random random(2025);
  for (const Packed& packed : kPacked)
    for (int bitDepth : packed.depths)
      for (bool fullRange : {false, true})
        for (const Mode& mode : kModes) {
          const int32_t width = random.In(1, 70), height = random.In(1, 50);
          const bool bt601 = random.Below(2) == 1;
          SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " layout " +
                       std::to_string(packed.api) + ", " + std::to_string(bitDepth) + " bits, " +
                       (fullRange ? "full" : "limited") + (bt601 ? ", 601, " : ", 709, ") +
                       mode.name);
          const PictureFormat format =
              quorvel::MakePackedFormat(width, height, bitDepth, fullRange, packed.packing, bt601);
          FilterAgainstExpected(format, packed.api, mode, random);
        }
}

// Large pictures are converted in bands on the context's threads: the same
// bytes on one thread and on many.
TEST(PictureFilter, LargePicturesGiveTheSameBytesOnAnyThreadCount) {
  qvtest::Random random(7);
  for (const Layout& layout : {kLayouts[0], kLayouts[3]}) {
    // 641 divides by neither 2 nor 4 and 363 is odd, so the bands also meet incomplete chroma
    // groups at the edges.
    const PictureFormat format = quorvel::MakePictureFormat(641, 363, 10, false, layout.layout);
    Planes in(format, 6);
    in.Fill(random);
    std::vector<Planes> results;
    // 0 asks for one thread a core.
    for (int threads : {1, 3, 0}) {
      QuorvelSettings s;
      quorvel_default_settings(&s);
      s.threads = threads;
      qvapi::Context ctx(s);
      // A fresh copy for each thread count, because the filter works in place.
      Planes out = in;
      QuorvelPicture p = out.Picture(layout.api);
      ASSERT_EQ(quorvel_filter(ctx.get(), &p, &p), QUORVEL_OK);
      results.push_back(out);
    }
    // Without this, a filter that changed nothing would pass the two comparisons below.
    EXPECT_FALSE(results[0] == in);
    EXPECT_TRUE(results[1] == results[0]);
    EXPECT_TRUE(results[2] == results[0]);
  }
}

}  // namespace
