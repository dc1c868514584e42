// The fast converter against the per-pixel reference, byte for byte: random
// frames of every layout the command reads (4:2:0, 4:2:2, 4:4:4, 4:1:1 and
// mono, 8 to 16 bits, both ranges, raw YC), odd sizes and sizes around the
// 16-pixel steps of the vector code, samples outside the legal range and
// above the bit depth, pictures and views, with the vector code and with the
// plain loops, whole frames and bands of rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/sample_conversion.h"
#include "cli/y4m_header.h"
#include "cli/yc_stream.h"
#include "devhost/dev_host.h"
#include "tests/random.h"

namespace {

using quorvel::SampleConverter;
using Kernels = quorvel::SampleConverter::Kernels;

struct Size {
  int32_t width, height;
};

// Odd sizes, a single pixel, and widths around the vector code's 16 and 8
// pixels, so that every way into the row ends is taken.
constexpr Size kSizes[] = {{1, 1},  {2, 1},  {1, 3},  {3, 2},  {7, 5},  {15, 4}, {16, 3}, {17, 2},
                           {31, 7}, {32, 1}, {33, 6}, {47, 3}, {48, 2}, {63, 5}, {64, 4}, {97, 9}};

std::vector<std::string> ColourSpaces() {
  std::vector<std::string> spaces = {"420jpeg", "420paldv", "420mpeg2", "420",
                                     "422",     "444",      "411",      "mono"};
  for (int bits = 9; bits <= 16; ++bits)
    for (const char* base : {"420p", "422p", "444p", "mono"})
      spaces.push_back(base + std::to_string(bits));
  return spaces;
}

quorvel::StreamFormat Format(const std::string& space, bool full, Size size) {
  return quorvel::ParseY4mHeader("YUV4MPEG2 W" + std::to_string(size.width) + " H" +
                                 std::to_string(size.height) + " C" + space +
                                 (full ? " XCOLORRANGE=FULL" : ""));
}

// Samples mostly of the bit depth, some anywhere in 16 bits (or 8), the
// legal range's ends and just past them.
quorvel::SourceFrame RandomFrame(const quorvel::StreamFormat& f, qvtest::Random& random) {
  quorvel::SourceFrame frame;
  frame.bytes.resize(f.frameBytes());
  if (f.kind == quorvel::StreamKind::kYc || f.bitDepth == 8) {
    for (uint8_t& b : frame.bytes) b = static_cast<uint8_t>(random.Next() >> 24);
    return frame;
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
  for (size_t i = 0; i + 1 < frame.bytes.size(); i += 2) {
    const uint32_t pick = random.Below(16);
    const uint32_t v = pick < 10   ? random.Below(1u << f.bitDepth)
                       : pick < 13 ? random.Below(65536)
                                   : special[random.Below(std::size(special))];
    frame.bytes[i] = static_cast<uint8_t>(v);
    frame.bytes[i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return frame;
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

std::string Describe(const quorvel::StreamFormat& f, Kernels kernels) {
  return (f.kind == quorvel::StreamKind::kYc ? std::string("raw YC") : f.colourSpace) +
         (f.fullRange ? " full " : " limited ") + std::to_string(f.width) + "x" +
         std::to_string(f.height) + (kernels == Kernels::kBest ? " best" : " scalar");
}

// Bands of rows of random heights (multiples of the band step), converted
// one after the other into images filled with a marker: the result must be
// the whole frame's, and each band must write its own rows only.
std::vector<int32_t> RandomBandEnds(const SampleConverter& c, qvtest::Random& random) {
  std::vector<int32_t> ends;
  const int32_t height = c.format().height, step = c.bandRowStep();
  for (int32_t at = 0; at < height;) {
    at = std::min(height, at + step * random.In(1, 3));
    ends.push_back(at);
  }
  return ends;
}

void CheckFormat(const quorvel::StreamFormat& f, Kernels kernels, uint32_t seed) {
  SCOPED_TRACE(Describe(f, kernels));
  qvtest::Random random(seed);
  const quorvel::ReferenceSampleConverter reference(f);
  const SampleConverter fast(f, kernels);
  const size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  const YcPixel marker{-12345, 777, -777};
  for (int round = 0; round < 3; ++round) {
    const quorvel::SourceFrame frame = RandomFrame(f, random);
    std::vector<YcPixel> expected(pixels), actual(pixels + 1, marker);
    reference.ToYc(frame, expected.data());
    fast.ToYc(frame, actual.data());
    ASSERT_EQ(actual.back(), marker) << "written past the image";
    actual.pop_back();
    ASSERT_EQ(actual, expected) << "to the filter";

    // In bands: each band leaves the row after it alone.
    std::vector<YcPixel> banded(pixels, marker);
    int32_t first = 0;
    for (int32_t end : RandomBandEnds(fast, random)) {
      fast.ToYcRows(frame, banded.data(), first, end);
      const size_t written = static_cast<size_t>(end) * static_cast<size_t>(f.width);
      for (size_t i = written; i < std::min(pixels, written + f.width); ++i)
        ASSERT_EQ(banded[i], marker) << "band to " << end;
      first = end;
    }
    ASSERT_EQ(banded, expected) << "to the filter in bands";

    const std::vector<YcPixel> result = RandomResult(expected, random);
    for (bool view : {false, true}) {
      SCOPED_TRACE(view ? "view" : "picture");
      std::vector<uint8_t> want, got;
      reference.FromYc(frame, result.data(), view, want);
      fast.FromYc(frame, result.data(), view, got);
      ASSERT_EQ(got, want) << "back";
      std::vector<uint8_t> bands(want.size(), 0xA5);
      first = 0;
      for (int32_t end : RandomBandEnds(fast, random)) {
        fast.FromYcRows(frame, result.data(), view, bands.data(), first, end);
        first = end;
      }
      ASSERT_EQ(bands, want) << "back in bands";
    }
  }
}

class EquivalenceTest : public testing::TestWithParam<std::string> {};

TEST_P(EquivalenceTest, FastConversionsEqualTheReference) {
  uint32_t seed = static_cast<uint32_t>(std::hash<std::string>()(GetParam()));
  for (bool full : {false, true})
    for (const Size& size : kSizes)
      for (Kernels kernels : {Kernels::kBest, Kernels::kScalar})
        CheckFormat(Format(GetParam(), full, size), kernels, ++seed);
}

INSTANTIATE_TEST_SUITE_P(ColourSpaces, EquivalenceTest, testing::ValuesIn(ColourSpaces()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return "C" + info.param;
                         });

TEST(SampleConversionFast, RawYcEqualsTheReference) {
  for (const Size& size : kSizes)
    for (Kernels kernels : {Kernels::kBest, Kernels::kScalar})
      CheckFormat(quorvel::YcFormat(size.width, size.height), kernels, 99);
}

// A large frame of a common layout, where the vector code does nearly all.
TEST(SampleConversionFast, FullHdFramesEqualTheReference) {
  for (const char* space : {"420jpeg", "422", "444", "mono", "420p10"})
    CheckFormat(Format(space, false, {1920, 1080}), Kernels::kBest, 5);
}

// The ways the converter takes: the arithmetic way back wherever every legal
// sample survives the round trip, and on x86 the vector code for the 8-bit
// layouts to the filter, every arithmetic way back and the views' luma to 13
// bits. Without them the tests above would compare the plain loops only.
TEST(SampleConversionFast, TakesTheFastWays) {
  for (bool full : {false, true}) {
    for (const std::string& space : ColourSpaces()) {
      const quorvel::StreamFormat f = Format(space, full, {64, 64});
      const SampleConverter best(f), scalar(f, Kernels::kScalar);
      SCOPED_TRACE(space + (full ? " full" : " limited"));
      EXPECT_EQ(best.lumaBackByArithmetic(), f.bitDepth <= 12);
      EXPECT_FALSE(scalar.vectorToYc());
      EXPECT_FALSE(scalar.vectorFromYc());
      EXPECT_FALSE(scalar.vectorView());
#if defined(__SSE2__)
      EXPECT_EQ(best.vectorToYc(), f.bitDepth == 8 && space != "411");
      EXPECT_EQ(best.vectorFromYc(), f.bitDepth <= 12);
      EXPECT_EQ(best.vectorView(), f.bitDepth <= 13);
#endif
    }
  }
}

// The 8-bit formulas of the vector code give every table value.
TEST(SampleConversionFast, ByteFormulasGiveEveryValue) {
  for (bool full : {false, true}) {
    const quorvel::SampleRange range{8, full};
    const quorvel::StreamFormat f = Format("444", full, {16, 1});
    quorvel::SourceFrame frame;
    // Every value as luma and as both chroma samples of some pixel.
    frame.bytes.resize(f.frameBytes());
    const SampleConverter converter(f);
    std::vector<YcPixel> pixels(16);
    for (uint32_t v = 0; v < 256; v += 16) {
      for (int32_t plane = 0; plane < 3; ++plane)
        for (int32_t i = 0; i < 16; ++i)
          frame.bytes[plane * 16 + i] = static_cast<uint8_t>(v + ((i + 5 * plane) % 16));
      converter.ToYc(frame, pixels.data());
      for (int32_t i = 0; i < 16; ++i) {
        ASSERT_EQ(pixels[i].y, quorvel::LumaToYc(frame.bytes[i], range)) << v + i;
        ASSERT_EQ(pixels[i].cb, quorvel::ChromaToYc(frame.bytes[16 + i], range)) << v + i;
        ASSERT_EQ(pixels[i].cr, quorvel::ChromaToYc(frame.bytes[32 + i], range)) << v + i;
      }
    }
  }
}

}  // namespace
