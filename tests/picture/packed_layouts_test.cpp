// SPDX-License-Identifier: BSD-2-Clause
// The interleaved packings against their planar equivalents, bit for bit:
// NV12 and NV21 against 4:2:0 with the same samples (P010 to P016 against
// 10- to 16-bit 4:2:0, with the low bits of untouched samples kept and those
// of written ones zero), YUYV, UYVY and YVYU against 4:2:2 (the unused luma
// of an odd width's last pair as it came), and RGBA and BGRA against the
// arithmetic the library's manual gives, computed here from its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/sample_conversion.h"
#include "tests/picture/picture_buffer.h"
#include "tests/random.h"

using namespace quorvel;

namespace {

using qvpicture::PictureBuffer;

struct Size {
  int32_t width, height;
};
constexpr Size kSizes[] = {{1, 1}, {2, 1}, {3, 3}, {5, 2}, {16, 4}, {17, 5}, {33, 3}, {40, 7}};

// Byte offsets written out here, apart from the converter's: each component's
// first sample in a row and the samples between, for packed 4:2:2 (luma at
// k, cb at b, cr at r, in units of bytes).
struct Order {
  quorvel::Packing packing;
  const char* name;
  int luma, cb, cr;
};
constexpr Order kPacked422[] = {{quorvel::Packing::kYuyv, "yuyv", 0, 1, 3},
                                {quorvel::Packing::kUyvy, "uyvy", 1, 0, 2},
                                {quorvel::Packing::kYvyu, "yvyu", 0, 3, 1}};

uint32_t GetSample(const uint8_t* row, size_t i, int bytes) {
  return bytes == 1 ? row[i] : row[2 * i] | uint32_t{row[2 * i + 1]} << 8;
}
void PutSample(uint8_t* row, size_t i, int bytes, uint32_t v) {
  if (bytes == 1) {
    row[i] = static_cast<uint8_t>(v);
  } else {
    row[2 * i] = static_cast<uint8_t>(v);
    row[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

// What the filter may hand back: most pixels left alone (luma clamped as
// the filter clamps it), others moved a little or anywhere.
std::vector<YcPixel> SomeResult(const std::vector<YcPixel>& in, qvtest::Random& random) {
  std::vector<YcPixel> out = in;
  for (YcPixel& p : out) {
    const uint32_t pick = random.Below(6);
    p.y = std::clamp<int16_t>(p.y, 0, 4095);
    if (pick == 3) p.y = static_cast<int16_t>(std::clamp(p.y + random.In(-9, 9), 0, 4095));
    if (pick == 4) p.y = static_cast<int16_t>(random.In(-50, 8300));
    if (pick == 5) p.cb = static_cast<int16_t>(random.In(-2100, 2100)), p.cr = 2047;
  }
  return out;
}

std::vector<YcPixel> ToYc(const SampleConverter& c, const PictureBuffer& in) {
  std::vector<YcPixel> pixels(static_cast<size_t>(c.format().width) * c.format().height);
  c.ToYc(in.planes(), pixels.data());
  return pixels;
}

// A random picture of `f`: every byte random, so high-bit words carry low
// bits and samples lie outside the legal range too.
PictureBuffer RandomPicture(const PictureFormat& f, qvtest::Random& random) {
  PictureBuffer p(f, qvpicture::RandomPadding(random));
  std::vector<uint8_t> bytes(p.SampleBytes());
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Next() >> 24);
  p.SetSamples(bytes);
  return p;
}

// Both ways, into another picture and in place, with the view too.
template <typename Check>
void ForEachWayBack(const SampleConverter& c, const PictureBuffer& in,
                    const std::vector<YcPixel>& result, Check check) {
  for (bool view : {false, true}) {
    PictureBuffer out(c.format(), {4, 3, 0});
    c.FromYc(in.planes(), result.data(), view, out.mutablePlanes());
    ASSERT_TRUE(out.PaddingIntact());
    check(out, view, "out of place");
    PictureBuffer inPlace = in;
    c.FromYc(inPlace.planes(), result.data(), view, inPlace.mutablePlanes());
    ASSERT_TRUE(inPlace.PaddingIntact());
    check(inPlace, view, "in place");
  }
}

TEST(PackedLayouts, SemiPlanarEqualsPlanar420) {
  qvtest::Random random(31);
  for (quorvel::Packing packing : {quorvel::Packing::kNv12, quorvel::Packing::kNv21})
    for (int bits : {8, 10, 12, 13, 16})
      for (bool full : {false, true})
        for (const Size& size : kSizes) {
          const PictureFormat f =
              quorvel::MakePackedFormat(size.width, size.height, bits, full, packing);
          const PictureFormat planar = quorvel::MakePictureFormat(
              size.width, size.height, bits, full, quorvel::ChromaLayout::k420);
          SCOPED_TRACE(std::string(packing == quorvel::Packing::kNv12 ? "nv12 " : "nv21 ") +
                       std::to_string(bits) + (full ? " full " : " limited ") +
                       std::to_string(size.width) + "x" + std::to_string(size.height));
          const int bytes = bits > 8 ? 2 : 1, shift = bits > 8 ? 16 - bits : 0;
          const bool cbFirst = packing == quorvel::Packing::kNv12;
          const PictureBuffer in = RandomPicture(f, random);
          // The same samples, planar: the high-bit words shifted down.
          PictureBuffer flat(planar);
          for (int32_t r = 0; r < size.height; ++r)
            for (int32_t c = 0; c < size.width; ++c)
              PutSample(flat.row(0, r), c, bytes, GetSample(in.row(0, r), c, bytes) >> shift);
          for (int32_t r = 0; r < planar.chromaHeight(); ++r)
            for (int32_t c = 0; c < planar.chromaWidth(); ++c) {
              const uint32_t first = GetSample(in.row(1, r), 2 * c, bytes) >> shift;
              const uint32_t second = GetSample(in.row(1, r), 2 * c + 1, bytes) >> shift;
              PutSample(flat.row(1, r), c, bytes, cbFirst ? first : second);
              PutSample(flat.row(2, r), c, bytes, cbFirst ? second : first);
            }
          const SampleConverter converter(f), planarConverter(planar);
          const std::vector<YcPixel> pixels = ToYc(converter, in);
          ASSERT_EQ(pixels, ToYc(planarConverter, flat));
          const std::vector<YcPixel> result = SomeResult(pixels, random);
          const quorvel::SampleRange range{bits, full};
          ForEachWayBack(
              converter, in, result, [&](const PictureBuffer& got, bool view, const char* how) {
                SCOPED_TRACE(std::string(how) + (view ? " view" : ""));
                PictureBuffer flatOut(planar);
                planarConverter.FromYc(flat.planes(), result.data(), view, flatOut.mutablePlanes());
                for (int32_t r = 0; r < size.height; ++r)
                  for (int32_t c = 0; c < size.width; ++c) {
                    const uint32_t word = GetSample(in.row(0, r), c, bytes);
                    const int16_t y = result[static_cast<size_t>(r) * size.width + c].y;
                    const bool untouched =
                        !view && y == std::clamp<int16_t>(LumaToYc(word >> shift, range), 0, 4095);
                    const uint32_t want =
                        untouched ? word : GetSample(flatOut.row(0, r), c, bytes) << shift;
                    ASSERT_EQ(GetSample(got.row(0, r), c, bytes), want & 0xFFFF) << r << "," << c;
                  }
                for (int32_t r = 0; r < planar.chromaHeight(); ++r)
                  for (int32_t c = 0; c < 2 * planar.chromaWidth(); ++c) {
                    const bool cb = (c % 2 == 0) == cbFirst;
                    const uint32_t want = view ? GetSample(flatOut.row(cb ? 1 : 2, r), c / 2, bytes)
                                                     << shift
                                               : GetSample(in.row(1, r), c, bytes);
                    ASSERT_EQ(GetSample(got.row(1, r), c, bytes), want & 0xFFFF) << r << "," << c;
                  }
              });
        }
}

TEST(PackedLayouts, Packed422EqualsPlanar422) {
  qvtest::Random random(32);
  for (const Order& order : kPacked422)
    for (bool full : {false, true})
      for (const Size& size : kSizes) {
        const PictureFormat f =
            quorvel::MakePackedFormat(size.width, size.height, 8, full, order.packing);
        const PictureFormat planar = quorvel::MakePictureFormat(size.width, size.height, 8, full,
                                                                quorvel::ChromaLayout::k422);
        SCOPED_TRACE(std::string(order.name) + (full ? " full " : " limited ") +
                     std::to_string(size.width) + "x" + std::to_string(size.height));
        const PictureBuffer in = RandomPicture(f, random);
        const int32_t pairs = (size.width + 1) / 2;
        PictureBuffer flat(planar);
        for (int32_t r = 0; r < size.height; ++r)
          for (int32_t k = 0; k < pairs; ++k) {
            const uint8_t* pair = in.row(0, r) + 4 * k;
            flat.row(0, r)[2 * k] = pair[order.luma];
            if (2 * k + 1 < size.width) flat.row(0, r)[2 * k + 1] = pair[order.luma + 2];
            flat.row(1, r)[k] = pair[order.cb];
            flat.row(2, r)[k] = pair[order.cr];
          }
        const SampleConverter converter(f), planarConverter(planar);
        const std::vector<YcPixel> pixels = ToYc(converter, in);
        ASSERT_EQ(pixels, ToYc(planarConverter, flat));
        const std::vector<YcPixel> result = SomeResult(pixels, random);
        ForEachWayBack(
            converter, in, result, [&](const PictureBuffer& got, bool view, const char* how) {
              SCOPED_TRACE(std::string(how) + (view ? " view" : ""));
              PictureBuffer flatOut(planar);
              planarConverter.FromYc(flat.planes(), result.data(), view, flatOut.mutablePlanes());
              for (int32_t r = 0; r < size.height; ++r)
                for (int32_t k = 0; k < pairs; ++k) {
                  uint8_t want[4];
                  std::copy(in.row(0, r) + 4 * k, in.row(0, r) + 4 * k + 4, want);
                  want[order.luma] = flatOut.row(0, r)[2 * k];
                  // An odd width's last pair: its second luma is no pixel's.
                  if (2 * k + 1 < size.width) want[order.luma + 2] = flatOut.row(0, r)[2 * k + 1];
                  if (view)
                    want[order.cb] = flatOut.row(1, r)[k], want[order.cr] = flatOut.row(2, r)[k];
                  for (int b = 0; b < 4; ++b)
                    ASSERT_EQ(got.row(0, r)[4 * k + b], want[b]) << r << "," << k << " byte " << b;
                }
            });
      }
}

// The manual's RGB arithmetic, from its text: the coefficients of each
// matrix (yr, yg, yb; cbR, cbG, half; half, crG, crB), sums in units of
// 2^-16 with the offset and 32768 added, shifted right by 16.
struct ManualMatrix {
  int32_t y[3], cb[3], cr[3];
};
constexpr ManualMatrix kManual709{
    {11966, 40254, 4064}, {-6596, -22188, 28784}, {28784, -26145, -2639}};
constexpr ManualMatrix kManual601{
    {16829, 33039, 6416}, {-9714, -19070, 28784}, {28784, -24103, -4681}};

int32_t Sum(const int32_t (&k)[3], int32_t r, int32_t g, int32_t b, int32_t offset) {
  return (k[0] * r + k[1] * g + k[2] * b + offset * 65536 + 32768) >> 16;
}

TEST(PackedLayouts, RgbFollowsTheManualsArithmetic) {
  qvtest::Random random(33);
  for (quorvel::Packing packing : {quorvel::Packing::kRgba, quorvel::Packing::kBgra})
    for (bool bt601 : {false, true})
      for (bool full : {false, true})  // RGB is read alike in either range
        for (const Size& size : kSizes) {
          const PictureFormat f =
              quorvel::MakePackedFormat(size.width, size.height, 8, full, packing, bt601);
          // The filter sees limited-range 8-bit 4:4:4.
          const PictureFormat planar = quorvel::MakePictureFormat(size.width, size.height, 8, false,
                                                                  quorvel::ChromaLayout::k444);
          SCOPED_TRACE(std::string(packing == quorvel::Packing::kRgba ? "rgba" : "bgra") +
                       (bt601 ? " 601" : " 709") + (full ? " full " : " limited ") +
                       std::to_string(size.width) + "x" + std::to_string(size.height));
          const ManualMatrix& m = bt601 ? kManual601 : kManual709;
          const int red = packing == quorvel::Packing::kRgba ? 0 : 2, blue = 2 - red;
          PictureBuffer in = RandomPicture(f, random);
          // Greys and the corners of the cube among the random pixels.
          for (int32_t c = 0; c < size.width; c += 3) {
            const uint8_t v = random.Below(2) ? 0 : 255;
            std::fill(in.row(0, 0) + 4 * c, in.row(0, 0) + 4 * c + 3, v);
          }
          PictureBuffer flat(planar);
          for (int32_t r = 0; r < size.height; ++r)
            for (int32_t c = 0; c < size.width; ++c) {
              const uint8_t* p = in.row(0, r) + 4 * c;
              flat.row(0, r)[c] = static_cast<uint8_t>(Sum(m.y, p[red], p[1], p[blue], 16));
              flat.row(1, r)[c] = static_cast<uint8_t>(Sum(m.cb, p[red], p[1], p[blue], 128));
              flat.row(2, r)[c] = static_cast<uint8_t>(Sum(m.cr, p[red], p[1], p[blue], 128));
            }
          const SampleConverter converter(f), planarConverter(planar);
          const quorvel::ReferenceSampleConverter reference(f);
          const std::vector<YcPixel> pixels = ToYc(converter, in);
          ASSERT_EQ(pixels, ToYc(planarConverter, flat));
          std::vector<YcPixel> fromReference(pixels.size());
          reference.ToYc(in.planes(), fromReference.data());
          ASSERT_EQ(fromReference, pixels);
          const std::vector<YcPixel> result = SomeResult(pixels, random);
          auto check = [&](const PictureBuffer& got, bool view, const char* how) {
            SCOPED_TRACE(std::string(how) + (view ? " view" : ""));
            PictureBuffer flatOut(planar);
            planarConverter.FromYc(flat.planes(), result.data(), view, flatOut.mutablePlanes());
            for (int32_t r = 0; r < size.height; ++r)
              for (int32_t c = 0; c < size.width; ++c) {
                const uint8_t* p = in.row(0, r) + 4 * c;
                const uint8_t* g = got.row(0, r) + 4 * c;
                ASSERT_EQ(g[3], p[3]) << "the fourth byte, " << r << "," << c;
                if (view) continue;  // the views' colours: the reference's test
                // The luma change in 8-bit luma units, scaled by 255 / 219 to
                // the nearest (219 is odd: never a half).
                const int32_t d = flatOut.row(0, r)[c] - flat.row(0, r)[c];
                const int32_t change = d >= 0 ? (d * 510 + 219) / 438 : -((-d * 510 + 219) / 438);
                for (int k : {red, 1, blue})
                  ASSERT_EQ(g[k], std::clamp(p[k] + change, 0, 255))
                      << r << "," << c << " byte " << k << " change " << d;
              }
          };
          ForEachWayBack(converter, in, result, check);
          for (bool view : {false, true}) {
            PictureBuffer want = in, got = in;
            reference.FromYc(in.planes(), result.data(), view, want.mutablePlanes());
            converter.FromYc(in.planes(), result.data(), view, got.mutablePlanes());
            ASSERT_EQ(got.Samples(), want.Samples()) << "the reference";
            check(want, view, "reference");
          }
        }
}

// The view's colours: its limited-range Y'CbCr through the manual's inverse
// matrix; a grey view is grey.
TEST(PackedLayouts, RgbViewsAreTheViewsYccAsRgb) {
  const PictureFormat f = quorvel::MakePackedFormat(3, 1, 8, false, quorvel::Packing::kRgba);
  const SampleConverter converter(f);
  const uint8_t input[12] = {1, 2, 3, 77, 4, 5, 6, 88, 7, 8, 9, 99};
  uint8_t output[12];
  const YcPixel view[3] = {{0, 0, 0}, {8191, 0, 0}, {4096, 0, 2047}};
  converter.FromYc({{input, nullptr, nullptr}, {12, 0, 0}}, view, true,
                   {{output, nullptr, nullptr}, {12, 0, 0}});
  // Y' 16: black; Y' 235: white; Y' 126 with Cr 240 (the interlace view's
  // red): R (76309 x 110 + 117489 x 112 + 32768) >> 16, clamped to 255, G
  // (76309 x 110 - 34925 x 112 + 32768) >> 16 = 68, B 128.
  const uint8_t want[12] = {0, 0, 0, 77, 255, 255, 255, 88, 255, 68, 128, 99};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(output[i], want[i]) << i;
}

}  // namespace
