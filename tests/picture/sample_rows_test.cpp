// SPDX-License-Identifier: BSD-2-Clause
// The fast converter against the per-pixel reference, byte for byte: random
// pictures of every layout (4:2:0, 4:2:2, 4:4:4, 4:1:1 and mono, 8 to 16
// bits, both ranges; semi-planar with its high-bit forms, packed 4:2:2 and
// RGB with both matrices), odd sizes and sizes around the 16-pixel steps of the
// vector code, samples outside the legal range and above the bit depth,
// planes with and without padding, pictures and views, with the vector code
// and with the plain loops, whole pictures and bands of rows, into another
// picture and in place; and one row at a time, as the fast path reads and
// writes a picture, against the whole picture's conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devhost/dev_host.h"
#include "picture/sample_conversion.h"
#include "tests/picture/picture_buffer.h"
#include "tests/random.h"

using namespace quorvel;

namespace {

using quorvel::PictureFormat;
using quorvel::SampleConverter;
using qvpicture::PictureBuffer;
using Kernels = quorvel::SampleConverter::Kernels;

struct Size {
  int32_t width, height;
};

// Odd sizes, a single pixel, and widths around the vector code's 16 and 8
// pixels, so that every way into the row ends is taken.
constexpr Size kSizes[] = {{1, 1},  {2, 1},  {1, 3},  {3, 2},  {7, 5},  {15, 4}, {16, 3}, {17, 2},
                           {31, 7}, {32, 1}, {33, 6}, {47, 3}, {48, 2}, {63, 5}, {64, 4}, {97, 9}};

struct Layout {
  const char* name;
  quorvel::ChromaLayout layout;
};

constexpr Layout kLayouts[] = {{"420", quorvel::ChromaLayout::k420},
                               {"422", quorvel::ChromaLayout::k422},
                               {"444", quorvel::ChromaLayout::k444},
                               {"411", quorvel::ChromaLayout::k411},
                               {"mono", quorvel::ChromaLayout::kMono}};

struct LayoutDepth {
  Layout layout;
  int bits;
  std::string Name() const { return std::string(layout.name) + "p" + std::to_string(bits); }
};

// The interleaved packings at the bit depths they come in.
struct PackedDepth {
  const char* name;
  quorvel::Packing packing;
  int bits;
  bool bt601 = false;
  std::string Name() const { return std::string(name) + "p" + std::to_string(bits); }
};

std::vector<PackedDepth> PackedDepths() {
  using quorvel::Packing;
  std::vector<PackedDepth> all;
  for (int bits : {8, 10, 11, 12, 14, 16}) {
    all.push_back({"nv12", Packing::kNv12, bits});
    all.push_back({"nv21", Packing::kNv21, bits});
  }
  all.push_back({"yuyv", Packing::kYuyv, 8});
  all.push_back({"uyvy", Packing::kUyvy, 8});
  all.push_back({"yvyu", Packing::kYvyu, 8});
  all.push_back({"rgba", Packing::kRgba, 8});
  all.push_back({"bgra", Packing::kBgra, 8});
  all.push_back({"rgba601", Packing::kRgba, 8, true});
  all.push_back({"bgra601", Packing::kBgra, 8, true});
  return all;
}

std::vector<LayoutDepth> LayoutDepths() {
  std::vector<LayoutDepth> all;
  for (const Layout& layout : kLayouts)
    for (int bits = 8; bits <= 16; ++bits) all.push_back({layout, bits});
  return all;
}

PictureFormat Format(const LayoutDepth& c, bool full, Size size) {
  return quorvel::MakePictureFormat(size.width, size.height, c.bits, full, c.layout.layout);
}

// Samples mostly of the bit depth, some anywhere in 16 bits (or 8), the
// legal range's ends and just past them; as PictureBuffer::Samples() holds
// them.
std::vector<uint8_t> RandomSamples(const PictureFormat& f, qvtest::Random& random) {
  std::vector<uint8_t> bytes(PictureBuffer(f).SampleBytes());
  if (f.bitDepth == 8) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Next() >> 24);
    return bytes;
  }
  const uint32_t s = 1u << (f.bitDepth - 8);
  const uint32_t special[] = {0,
                              16 * s - 1,
                              16 * s,
                              235 * s,
                              235 * s + 1,
                              240 * s,
                              (1u << f.bitDepth) - 1,
                              1u << f.bitDepth,
                              65535};
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const uint32_t pick = random.Below(16);
    uint32_t v = pick < 10   ? random.Below(1u << f.bitDepth)
                 : pick < 13 ? random.Below(65536)
                             : special[random.Below(std::size(special))];
    // A high-bit form's sample in the high bits, the low ones random.
    const int shift = f.sampleShift();
    if (shift > 0 && pick != 10) v = ((v << shift) | random.Below(1u << shift)) & 0xFFFF;
    bytes[i] = static_cast<uint8_t>(v);
    bytes[i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return bytes;
}

// What the filter may hand back for `input`: most pixels with their luma
// clamped to 0..4095 (left alone), the others anything, 0 and 4095 often.
std::vector<YcPixel> RandomResult(const std::vector<YcPixel>& input, qvtest::Random& random) {
  std::vector<YcPixel> result = input;
  for (YcPixel& p : result) {
    const uint32_t pick = random.Below(8);
    if (pick < 4) {
      p.y = std::clamp<int16_t>(p.y, 0, 4095);
    } else if (pick == 4) {
      p.y = random.Below(2) ? 0 : 4095;
    } else if (pick == 5) {
      p.y = static_cast<int16_t>(static_cast<uint16_t>(random.Next()));
    } else {
      p.y = static_cast<int16_t>(random.In(-100, 8300));
    }
    if (random.Below(4) == 0) {
      p.cb = static_cast<int16_t>(static_cast<uint16_t>(random.Next()));
      p.cr = static_cast<int16_t>(random.In(-2100, 2100));
    }
  }
  return result;
}

std::string Describe(const PictureFormat& f, Kernels kernels) {
  return "packing " + std::to_string(static_cast<int>(f.packing)) + ", " +
         std::to_string(f.bitDepth) + " bits, chroma shifts " +
         (f.hasChroma ? std::to_string(f.chromaShiftX) + "," + std::to_string(f.chromaShiftY)
                      : std::string("none")) +
         (f.fullRange ? " full " : " limited ") + std::to_string(f.width) + "x" +
         std::to_string(f.height) + (kernels == Kernels::kBest ? " best" : " scalar");
}

// Bands of rows of random heights (multiples of the band step), converted
// one after the other into images filled with a marker: the result must be
// the whole picture's, and each band must write its own rows only.
std::vector<int32_t> RandomBandEnds(const SampleConverter& c, qvtest::Random& random) {
  std::vector<int32_t> ends;
  const int32_t height = c.format().height, step = c.bandRowStep();
  for (int32_t at = 0; at < height;) {
    at = std::min(height, at + step * random.In(1, 3));
    ends.push_back(at);
  }
  return ends;
}

// The picture converted back into `out` in bands; each band leaves the rows
// after it alone.
void FromYcInBands(const SampleConverter& fast, const PictureBuffer& in, const YcPixel* result,
                   bool view, PictureBuffer& out, qvtest::Random& random, uint8_t untouched) {
  const PictureFormat& f = fast.format();
  const quorvel::PicturePlanes from = in.planes();
  int32_t first = 0;
  for (int32_t end : RandomBandEnds(fast, random)) {
    fast.FromYcRows(from, result, view, out.mutablePlanes(), first, end);
    const int32_t chromaEnd = end >> (f.hasChroma ? f.chromaShiftY : 0);
    if (end < f.height) {
      ASSERT_TRUE(out.RowsHold(end, chromaEnd, untouched)) << "band to " << end;
    }
    first = end;
  }
}

// The row conversions, reference and fast: each row's luma and chroma as
// the whole picture's conversion gives them, nothing written past a row,
// and the rows stored one by one, in frame order or field order (even rows,
// then odd ones), into another picture or in place, equal to FromYc's
// result.
void CheckRows(const quorvel::ReferenceSampleConverter& reference, const SampleConverter& fast,
               const PictureBuffer& input, const std::vector<YcPixel>& expected,
               const std::vector<YcPixel>& result, qvtest::Random& random) {
  const PictureFormat& f = fast.format();
  const size_t w = static_cast<size_t>(f.width);
  constexpr int16_t kMarker = -31111;
  std::vector<int16_t> luma(w + 1), cb(w + 1), cr(w + 1);
  for (int32_t r = 0; r < f.height; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    for (int way = 0; way < 2; ++way) {
      std::fill(luma.begin(), luma.end(), kMarker);
      std::fill(cb.begin(), cb.end(), kMarker);
      std::fill(cr.begin(), cr.end(), kMarker);
      if (way == 0) {
        reference.LumaRow(input.planes(), r, luma.data());
        reference.ChromaRow(input.planes(), r, cb.data(), cr.data());
      } else {
        fast.LumaRow(input.planes(), r, luma.data());
        fast.ChromaRow(input.planes(), r, cb.data(), cr.data());
      }
      ASSERT_TRUE(luma[w] == kMarker && cb[w] == kMarker && cr[w] == kMarker)
          << "written past the row, " << (way ? "fast" : "reference");
      for (size_t c = 0; c < w; ++c) {
        const YcPixel& p = expected[static_cast<size_t>(r) * w + c];
        ASSERT_TRUE(luma[c] == p.y && cb[c] == p.cb && cr[c] == p.cr)
            << "column " << c << ", " << (way ? "fast" : "reference");
      }
    }
  }

  PictureBuffer want(f);
  reference.FromYc(input.planes(), result.data(), false, want.mutablePlanes());
  const std::vector<uint8_t> wanted = want.Samples();
  std::vector<int32_t> frameOrder, fieldOrder;
  for (int32_t r = 0; r < f.height; ++r) frameOrder.push_back(r);
  for (int32_t r = 0; r < f.height; r += 2) fieldOrder.push_back(r);
  for (int32_t r = 1; r < f.height; r += 2) fieldOrder.push_back(r);
  for (int way = 0; way < 2; ++way) {
    for (const std::vector<int32_t>* order : {&frameOrder, &fieldOrder}) {
      for (bool inPlace : {false, true}) {
        SCOPED_TRACE(std::string(way ? "fast" : "reference") +
                     (order == &fieldOrder ? ", field order" : ", frame order") +
                     (inPlace ? ", in place" : ", into another picture"));
        PictureBuffer out = input;
        if (!inPlace) {
          out = PictureBuffer(f, qvpicture::RandomPadding(random));
          out.SetSamples(std::vector<uint8_t>(out.SampleBytes(), 0xA5));
        }
        for (int32_t r : *order) {
          for (size_t c = 0; c < w; ++c) {
            luma[c] = result[static_cast<size_t>(r) * w + c].y;
            cb[c] = expected[static_cast<size_t>(r) * w + c].y;  // the luma read for the row
          }
          const quorvel::PicturePlanes from = inPlace ? out.planes() : input.planes();
          if (way == 0)
            reference.StoreRow(from, luma.data(), out.mutablePlanes(), r);
          else
            fast.StoreRow(from, luma.data(), cb.data(), out.mutablePlanes(), r);
        }
        ASSERT_TRUE(out.PaddingIntact()) << "rows stored into padding";
        ASSERT_EQ(out.Samples(), wanted) << "rows stored";
      }
    }
  }
}

void CheckFormat(const PictureFormat& f, Kernels kernels, uint32_t seed) {
  SCOPED_TRACE(Describe(f, kernels));
  qvtest::Random random(seed);
  const quorvel::ReferenceSampleConverter reference(f);
  const SampleConverter fast(f, kernels);
  const size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  const YcPixel marker{-12345, 777, -777};
  for (int round = 0; round < 3; ++round) {
    // Unpadded planes first, as the command lays out its frames.
    PictureBuffer input(f, round == 0 ? std::array<size_t, 3>{} : qvpicture::RandomPadding(random));
    input.SetSamples(RandomSamples(f, random));
    const std::vector<uint8_t> inputSamples = input.Samples();
    SCOPED_TRACE("round " + std::to_string(round));

    std::vector<YcPixel> expected(pixels), actual(pixels + 1, marker);
    reference.ToYc(input.planes(), expected.data());
    fast.ToYc(input.planes(), actual.data());
    ASSERT_EQ(actual.back(), marker) << "written past the image";
    actual.pop_back();
    ASSERT_EQ(actual, expected) << "to the filter";

    // In bands: each band leaves the row after it alone.
    std::vector<YcPixel> banded(pixels, marker);
    int32_t first = 0;
    for (int32_t end : RandomBandEnds(fast, random)) {
      fast.ToYcRows(input.planes(), banded.data(), first, end);
      const size_t written = static_cast<size_t>(end) * static_cast<size_t>(f.width);
      for (size_t i = written; i < std::min(pixels, written + f.width); ++i)
        ASSERT_EQ(banded[i], marker) << "band to " << end;
      first = end;
    }
    ASSERT_EQ(banded, expected) << "to the filter in bands";

    const std::vector<YcPixel> result = RandomResult(expected, random);
    for (bool view : {false, true}) {
      SCOPED_TRACE(view ? "view" : "picture");
      PictureBuffer want(f, qvpicture::RandomPadding(random));
      reference.FromYc(input.planes(), result.data(), view, want.mutablePlanes());
      ASSERT_TRUE(want.PaddingIntact()) << "the reference wrote into padding";
      const std::vector<uint8_t> wanted = want.Samples();

      PictureBuffer got(f, qvpicture::RandomPadding(random));
      fast.FromYc(input.planes(), result.data(), view, got.mutablePlanes());
      ASSERT_TRUE(got.PaddingIntact()) << "back: written into padding";
      ASSERT_EQ(got.Samples(), wanted) << "back";

      PictureBuffer bands(f, qvpicture::RandomPadding(random));
      bands.SetSamples(std::vector<uint8_t>(bands.SampleBytes(), 0xA5));
      ASSERT_NO_FATAL_FAILURE(FromYcInBands(fast, input, result.data(), view, bands, random, 0xA5));
      ASSERT_TRUE(bands.PaddingIntact()) << "back in bands: written into padding";
      ASSERT_EQ(bands.Samples(), wanted) << "back in bands";

      // In place: `out` is `in`, the same planes and strides.
      PictureBuffer inPlace = input;
      fast.FromYc(inPlace.planes(), result.data(), view, inPlace.mutablePlanes());
      ASSERT_TRUE(inPlace.PaddingIntact()) << "in place: written into padding";
      ASSERT_EQ(inPlace.Samples(), wanted) << "in place";
      PictureBuffer inPlaceBands = input;
      int32_t from = 0;
      for (int32_t end : RandomBandEnds(fast, random)) {
        fast.FromYcRows(inPlaceBands.planes(), result.data(), view, inPlaceBands.mutablePlanes(),
                        from, end);
        from = end;
      }
      ASSERT_EQ(inPlaceBands.Samples(), wanted) << "in place in bands";
      PictureBuffer referenceInPlace = input;
      reference.FromYc(referenceInPlace.planes(), result.data(), view,
                       referenceInPlace.mutablePlanes());
      ASSERT_EQ(referenceInPlace.Samples(), wanted) << "the reference in place";
    }
    ASSERT_NO_FATAL_FAILURE(CheckRows(reference, fast, input, expected, result, random));
    // The input is only read, its padding included.
    ASSERT_EQ(input.Samples(), inputSamples) << "input changed";
    ASSERT_TRUE(input.PaddingIntact()) << "input padding changed";
  }
}

class EquivalenceTest : public testing::TestWithParam<LayoutDepth> {};

TEST_P(EquivalenceTest, FastConversionsEqualTheReference) {
  uint32_t seed = static_cast<uint32_t>(std::hash<std::string>()(GetParam().Name()));
  for (bool full : {false, true})
    for (const Size& size : kSizes)
      for (Kernels kernels : {Kernels::kBest, Kernels::kScalar})
        CheckFormat(Format(GetParam(), full, size), kernels, ++seed);
}

INSTANTIATE_TEST_SUITE_P(Layouts, EquivalenceTest, testing::ValuesIn(LayoutDepths()),
                         [](const testing::TestParamInfo<LayoutDepth>& info) {
                           return info.param.Name();
                         });

class PackedEquivalenceTest : public testing::TestWithParam<PackedDepth> {};

TEST_P(PackedEquivalenceTest, FastConversionsEqualTheReference) {
  uint32_t seed = static_cast<uint32_t>(std::hash<std::string>()(GetParam().Name()));
  const PackedDepth& c = GetParam();
  for (bool full : {false, true})
    for (const Size& size : kSizes)
      for (Kernels kernels : {Kernels::kBest, Kernels::kScalar})
        CheckFormat(
            quorvel::MakePackedFormat(size.width, size.height, c.bits, full, c.packing, c.bt601),
            kernels, ++seed);
}

INSTANTIATE_TEST_SUITE_P(Packings, PackedEquivalenceTest, testing::ValuesIn(PackedDepths()),
                         [](const testing::TestParamInfo<PackedDepth>& info) {
                           return info.param.Name();
                         });

// A large picture of a common layout, where the vector code does nearly all.
TEST(SampleConversionFast, FullHdPicturesEqualTheReference) {
  using quorvel::ChromaLayout;
  for (const LayoutDepth& c :
       {LayoutDepth{{"420", ChromaLayout::k420}, 8}, LayoutDepth{{"422", ChromaLayout::k422}, 8},
        LayoutDepth{{"444", ChromaLayout::k444}, 8}, LayoutDepth{{"mono", ChromaLayout::kMono}, 8},
        LayoutDepth{{"420", ChromaLayout::k420}, 10}})
    CheckFormat(Format(c, false, {1920, 1080}), Kernels::kBest, 5);
  for (quorvel::Packing packing : {quorvel::Packing::kNv12, quorvel::Packing::kRgba})
    CheckFormat(quorvel::MakePackedFormat(1920, 1080, 8, false, packing), Kernels::kBest, 6);
  CheckFormat(quorvel::MakePackedFormat(1920, 1080, 10, false, quorvel::Packing::kNv12),
              Kernels::kBest, 7);
}

// The ways the converter takes: the arithmetic way back wherever every legal
// sample survives the round trip, and on x86 the vector code for the 8-bit
// layouts to the filter, every arithmetic way back and the views' luma to 13
// bits. Without them the tests above would compare the plain loops only.
TEST(SampleConversionFast, TakesTheFastWays) {
  for (bool full : {false, true}) {
    for (const LayoutDepth& c : LayoutDepths()) {
      const PictureFormat f = Format(c, full, {64, 64});
      const SampleConverter best(f), scalar(f, Kernels::kScalar);
      SCOPED_TRACE(c.Name() + (full ? " full" : " limited"));
      EXPECT_EQ(best.lumaBackByArithmetic(), f.bitDepth <= 12);
      EXPECT_FALSE(scalar.vectorToYc());
      EXPECT_FALSE(scalar.vectorFromYc());
      EXPECT_FALSE(scalar.vectorView());
      EXPECT_FALSE(scalar.vectorLumaRows());
      EXPECT_FALSE(scalar.vectorChromaRows());
      EXPECT_FALSE(scalar.vectorRowsBack());
#if defined(__SSE2__)
      EXPECT_EQ(best.vectorToYc(), f.bitDepth == 8 && f.chromaShiftX <= 1);
      EXPECT_EQ(best.vectorFromYc(), f.bitDepth <= 12);
      EXPECT_EQ(best.vectorView(), f.bitDepth <= 13);
      EXPECT_EQ(best.vectorLumaRows(), f.bitDepth == 8);
      EXPECT_EQ(best.vectorChromaRows(), f.bitDepth == 8 && f.hasChroma && f.chromaShiftX <= 1);
      // Rows back by arithmetic wherever it fits 16-bit lanes, the tables'
      // ranges aside: whether a sample is kept comes from the luma read.
      EXPECT_EQ(best.vectorRowsBack(), f.bitDepth <= 15);
#endif
    }
  }
}

// The interleaved packings: the vector code for semi-planar pictures as for
// planar 4:2:0 (chroma pairs split in the registers, the high-bit forms'
// shift in the way back), the plain loops for packed 4:2:2 and RGB but for
// packed 4:2:2's luma rows.
TEST(SampleConversionFast, TakesTheFastWaysForPackings) {
  for (bool full : {false, true}) {
    for (const PackedDepth& c : PackedDepths()) {
      const PictureFormat f = quorvel::MakePackedFormat(64, 64, c.bits, full, c.packing, c.bt601);
      const SampleConverter best(f), scalar(f, Kernels::kScalar);
      SCOPED_TRACE(c.Name() + (full ? " full" : " limited"));
      EXPECT_FALSE(scalar.vectorToYc());
      EXPECT_FALSE(scalar.vectorFromYc());
      EXPECT_FALSE(scalar.vectorView());
      EXPECT_FALSE(scalar.vectorLumaRows());
      EXPECT_FALSE(scalar.vectorChromaRows());
      EXPECT_FALSE(scalar.vectorRowsBack());
      if (f.rgb()) continue;
      // The high-bit forms go back by the tables, which keep an untouched
      // sample's low bits.
      EXPECT_EQ(best.lumaBackByArithmetic(), f.bitDepth == 8);
#if defined(__SSE2__)
      EXPECT_EQ(best.vectorToYc(), f.semiPlanar() && f.bitDepth == 8);
      EXPECT_EQ(best.vectorFromYc(), f.semiPlanar() && f.bitDepth == 8);
      EXPECT_EQ(best.vectorView(), f.semiPlanar() && f.bitDepth <= 13);
      // Luma rows for packed 4:2:2 too; chroma rows as the semi-planar pairs.
      EXPECT_EQ(best.vectorLumaRows(), f.bitDepth == 8);
      EXPECT_EQ(best.vectorChromaRows(), f.semiPlanar() && f.bitDepth == 8);
      // The high-bit forms' rows back too, shifted into place.
      EXPECT_EQ(best.vectorRowsBack(), f.semiPlanar() && f.bitDepth <= 15);
#endif
    }
  }
}

// The 8-bit formulas of the vector code give every table value.
TEST(SampleConversionFast, ByteFormulasGiveEveryValue) {
  for (bool full : {false, true}) {
    const quorvel::SampleRange range{8, full};
    const PictureFormat f = quorvel::MakePictureFormat(16, 1, 8, full, quorvel::ChromaLayout::k444);
    // Every value as luma and as both chroma samples of some pixel.
    uint8_t bytes[48];
    quorvel::PicturePlanes planes;
    for (int plane = 0; plane < 3; ++plane) {
      planes.data[plane] = bytes + 16 * plane;
      planes.stride[plane] = 16;
    }
    const SampleConverter converter(f);
    std::vector<YcPixel> pixels(16);
    for (uint32_t v = 0; v < 256; v += 16) {
      for (int32_t plane = 0; plane < 3; ++plane)
        for (int32_t i = 0; i < 16; ++i)
          bytes[plane * 16 + i] = static_cast<uint8_t>(v + ((i + 5 * plane) % 16));
      converter.ToYc(planes, pixels.data());
      for (int32_t i = 0; i < 16; ++i) {
        ASSERT_EQ(pixels[i].y, quorvel::LumaToYc(bytes[i], range)) << v + i;
        ASSERT_EQ(pixels[i].cb, quorvel::ChromaToYc(bytes[16 + i], range)) << v + i;
        ASSERT_EQ(pixels[i].cr, quorvel::ChromaToYc(bytes[32 + i], range)) << v + i;
      }
    }
  }
}

}  // namespace
