// SPDX-License-Identifier: BSD-2-Clause
// The YUV4MPEG2 reader and writer: headers of every colour space, tags kept,
// FRAME parameters, and every kind of malformed stream.
#include <gtest/gtest.h>

#include "cli_test_support.h"

namespace {

using quorvel::InputError;
using quorvel::StreamFormat;

// Feeds literal streams to the Y4M parser, the Y4M and YC readers and the whole filter loop, and
// checks layouts, error texts and output sizes. Three tables drive parameterised tests: good
// headers go straight to ParseY4mHeader, bad headers must make the Y4mReader constructor throw,
// and bad frames go through qvcli::FilterY4m, which returns the error as text beside the output
// written so far. The frame tests build their streams from kHeader and kFrame, where
// kFrame.substr(6) drops the marker line and leaves the payload. The remaining tests cover
// verbatim tags, an empty clip, one-byte reads and a raw YC stream that ends inside a frame.
struct HeaderCase {
  const char* header;
  int bitDepth;
  bool fullRange, hasChroma;
  // Shifts are powers of two and the plane size rounds up: 4:1:1 has shiftX 2, so 6 luma columns
  // give 2 chroma columns, not 1.
  int shiftX, shiftY;
  // Depths above 8 bits take two bytes a sample, so C420p9 and C420p16 both give (30 + 18) x 2 =
  // 96.
  size_t frameBytes;  // at W6 H5
};

class GoodHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(GoodHeaderTest, ParsesLayout) {
  const HeaderCase& c = GetParam();
  const StreamFormat f = quorvel::ParseY4mHeader(c.header);
  EXPECT_EQ(f.width, 6);
  EXPECT_EQ(f.height, 5);
  EXPECT_EQ(f.bitDepth, c.bitDepth);
  EXPECT_EQ(f.fullRange, c.fullRange);
  EXPECT_EQ(f.hasChroma, c.hasChroma);
  // The shifts mean nothing without chroma, so the zeros in the mono rows are not compared.
  if (c.hasChroma) {
    EXPECT_EQ(f.chromaShiftX, c.shiftX);
    EXPECT_EQ(f.chromaShiftY, c.shiftY);
  }
  EXPECT_EQ(f.frameBytes(), c.frameBytes);
  // The header is kept byte for byte, not rebuilt from the parsed fields: the last row has a
  // double space and unknown tags that must survive.
  EXPECT_EQ(f.header, c.header);
}

// 6 x 5 pixels: 30 luma samples; 4:2:0 chroma 3 x 3, 4:2:2 3 x 5, 4:1:1 2 x 5.
INSTANTIATE_TEST_SUITE_P(
    ColourSpaces, GoodHeaderTest,
    testing::Values(
        HeaderCase{"YUV4MPEG2 W6 H5", 8, false, true, 1, 1, 30 + 18},
        HeaderCase{"YUV4MPEG2 W6 H5 C420jpeg", 8, false, true, 1, 1, 48},
        HeaderCase{"YUV4MPEG2 W6 H5 C420paldv", 8, false, true, 1, 1, 48},
        HeaderCase{"YUV4MPEG2 W6 H5 C420mpeg2 XYSCSS=420MPEG2", 8, false, true, 1, 1, 48},
        HeaderCase{"YUV4MPEG2 W6 H5 C420", 8, false, true, 1, 1, 48},
        HeaderCase{"YUV4MPEG2 C420p10 W6 H5", 10, false, true, 1, 1, 96},
        HeaderCase{"YUV4MPEG2 W6 H5 C420p9", 9, false, true, 1, 1, 96},
        HeaderCase{"YUV4MPEG2 W6 H5 C420p16", 16, false, true, 1, 1, 96},
        HeaderCase{"YUV4MPEG2 W6 H5 C422", 8, false, true, 1, 0, 30 + 30},
        HeaderCase{"YUV4MPEG2 W6 H5 C422p12", 12, false, true, 1, 0, 120},
        HeaderCase{"YUV4MPEG2 W6 H5 C444 XCOLORRANGE=FULL", 8, true, true, 0, 0, 90},
        HeaderCase{"YUV4MPEG2 W6 H5 C444p14 XCOLORRANGE=LIMITED", 14, false, true, 0, 0, 180},
        HeaderCase{"YUV4MPEG2 W6 H5 C411", 8, false, true, 2, 0, 30 + 20},
        HeaderCase{"YUV4MPEG2 W6 H5 Cmono", 8, false, false, 0, 0, 30},
        HeaderCase{"YUV4MPEG2 W6 H5 Cmono16 XCOLORRANGE=FULL", 16, true, false, 0, 0, 60},
        HeaderCase{"YUV4MPEG2 W6  H5 F30000:1001 It A10:11 XFOO=bar Zzz", 8, false, true, 1, 1,
                   48}));

struct BadHeaderCase {
  // Becomes the test's name suffix through the lambda at the end of the table, so it must be
  // unique and hold only letters, digits or underscores.
  const char* name;
  std::string stream;
  const char* message;
};

class BadHeaderTest : public testing::TestWithParam<BadHeaderCase> {};

TEST_P(BadHeaderTest, IsAnErrorOfTheStream) {
  const BadHeaderCase& c = GetParam();
  quorvel::MemorySource source(c.stream);
  try {
    // The constructor itself reads and checks the header, so the error must come before any frame
    // is asked for.
    quorvel::Y4mReader reader(source);
    // Without this a header wrongly accepted would let the test pass, since the checks sit in the
    // catch block.
    FAIL() << "accepted";
  } catch (const InputError& e) {
    // Frame -1 marks an error of the stream as a whole; frame errors count from 0.
    EXPECT_EQ(e.frame(), -1);
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

// The overflow rows are chosen to wrap in 64 bits: 4294967296 squared is 2^64, which wraps to 0,
// and 6148914691236517206 x 3 planes is 2^64 + 2, which wraps to 2 although the luma plane alone
// fits. A check made after the multiplication would see a small, plausible size. The 5000 bytes
// without a newline must be reported as a wrong magic, not as a line that is too long.
INSTANTIATE_TEST_SUITE_P(
    Malformed, BadHeaderTest,
    testing::Values(
        BadHeaderCase{"Empty", "", "empty input"},
        BadHeaderCase{"NotY4m", "RIFF....WAVEfmt \n", "not a YUV4MPEG2 stream"},
        BadHeaderCase{"MagicPrefix", "YUV4MPEG2X W2 H2\n", "not a YUV4MPEG2 stream"},
        BadHeaderCase{"BinaryWithoutNewline", std::string(5000, '\x7f'), "not a YUV4MPEG2 stream"},
        BadHeaderCase{"NoWidth", "YUV4MPEG2 H2\n", "no W"},
        BadHeaderCase{"NoHeight", "YUV4MPEG2 W2\n", "no H"},
        BadHeaderCase{"EmptyWidth", "YUV4MPEG2 W H2\n", "bad width W"},
        BadHeaderCase{"NegativeWidth", "YUV4MPEG2 W-2 H2\n", "bad width W-2"},
        BadHeaderCase{"TextHeight", "YUV4MPEG2 W2 Habc\n", "bad height Habc"},
        BadHeaderCase{"ZeroWidth", "YUV4MPEG2 W0 H2\n", "absurd frame size 0x2"},
        BadHeaderCase{"HugeWidth", "YUV4MPEG2 W40000 H2\n", "absurd frame size 40000x2"},
        BadHeaderCase{"TooManyPixels", "YUV4MPEG2 W32768 H32768\n", "absurd frame size"},
        BadHeaderCase{"WidthBeyond64Bits", "YUV4MPEG2 W99999999999999999999 H2\n", "bad width"},
        BadHeaderCase{"ProductOverflows", "YUV4MPEG2 W4294967296 H4294967296\n",
                      "overflows the frame's byte count"},
        BadHeaderCase{"ChromaOverflows", "YUV4MPEG2 W6148914691236517206 H1 C444\n",
                      "overflows the frame's byte count"},
        BadHeaderCase{"UnknownColourSpace", "YUV4MPEG2 W2 H2 C420foo\n",
                      "unknown colour space C420foo"},
        BadHeaderCase{"AlphaPlane", "YUV4MPEG2 W2 H2 C444alpha\n", "unknown colour space"},
        BadHeaderCase{"DepthTooHigh", "YUV4MPEG2 W2 H2 C420p17\n", "unknown colour space"},
        BadHeaderCase{"DepthEight", "YUV4MPEG2 W2 H2 C420p8\n", "unknown colour space"},
        BadHeaderCase{"UnknownRange", "YUV4MPEG2 W2 H2 XCOLORRANGE=TV\n", "unknown colour range"},
        BadHeaderCase{"LongLine", "YUV4MPEG2 W2 H2 X" + std::string(1100, 'a') + "\n",
                      "longer than 1024 bytes"},
        BadHeaderCase{"NoNewline", "YUV4MPEG2 W2 H2", "ends without a newline"},
        // A tag given twice, even with the same value: a reader that takes
        // the first and one that takes the last would disagree.
        BadHeaderCase{"WidthTwice", "YUV4MPEG2 W2 H2 W4\n", "has W twice"},
        BadHeaderCase{"HeightTwice", "YUV4MPEG2 W2 H2 H2\n", "has H twice"},
        BadHeaderCase{"ColourSpaceTwice", "YUV4MPEG2 W2 H2 C420jpeg C444\n", "has C twice"},
        BadHeaderCase{"RangeTwice", "YUV4MPEG2 W2 H2 XCOLORRANGE=FULL XCOLORRANGE=LIMITED\n",
                      "has XCOLORRANGE twice"}),
    [](const testing::TestParamInfo<BadHeaderCase>& info) { return info.param.name; });

// The limit leaves out the newline: 17 bytes of tags and 1007 of padding make 1024, and the
// newline is byte 1025. With the LongLine case this holds the limit from both sides.
TEST(Y4mHeader, LineOfExactly1024BytesIsAccepted) {
  std::string header = "YUV4MPEG2 W2 H2 X";
  header += std::string(1024 - header.size(), 'a');
  ASSERT_EQ(header.size(), 1024u);
  quorvel::MemorySource source(header + "\n");
  quorvel::Y4mReader reader(source);
  EXPECT_EQ(reader.format().header, header);
}

// A 2 x 2 4:2:0 frame is 4 + 1 + 1 bytes.
const std::string kHeader = "YUV4MPEG2 W2 H2 C420jpeg\n";
// Six marker bytes and six payload bytes, 12 in all; the tests cut at offset 6 to put the payload
// behind another marker line.
const std::string kFrame = std::string("FRAME\n") + "\x10\x20\x30\x40" + "\x80" + "\x90";

struct BadFrameCase {
  const char* name;
  std::string stream;
  // Counted from 0, so it is also the number of whole frames before the fault, which the output
  // size check relies on.
  int64_t frame;  // the frame the error names
  const char* message;
};

class BadFrameTest : public testing::TestWithParam<BadFrameCase> {};

// The header goes out even when frame 0 is the bad one. For TruncatedLast the output is 25 + 2 x
// 12 = 49 bytes: nothing of the partial third frame may be written.
TEST_P(BadFrameTest, NamesTheFrameAndKeepsTheFramesBefore) {
  const BadFrameCase& c = GetParam();
  const qvcli::StreamRun run = qvcli::FilterY4m(c.stream, quorvel::DefaultSettings());
  EXPECT_NE(run.error.find("frame " + std::to_string(c.frame) + ": "), std::string::npos)
      << run.error;
  EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
  // The frames before the fault went out whole.
  EXPECT_EQ(run.output.size(), kHeader.size() + static_cast<size_t>(c.frame) * kFrame.size());
}

// Input that ends while it still matches the marker, such as "FRA", counts as truncated, but a
// mismatch such as "garbage" is a bad marker even with no newline. "FRAMES" is refused because
// FRAME must be followed by a space or the end of the line.
INSTANTIATE_TEST_SUITE_P(
    Malformed, BadFrameTest,
    testing::Values(
        BadFrameCase{"TruncatedFirst", kHeader + "FRAME\n\x10\x20", 0,
                     "truncated frame (got 2 of 6 bytes)"},
        BadFrameCase{"TruncatedLast", kHeader + kFrame + kFrame + "FRAME\n\x10", 2,
                     "truncated frame (got 1 of 6 bytes)"},
        BadFrameCase{"EndsInMarker", kHeader + kFrame + "FRA", 1, "truncated frame"},
        BadFrameCase{"EndsAfterMarker", kHeader + kFrame + "FRAME", 1, "truncated frame"},
        BadFrameCase{"MarkerWithoutData", kHeader + kFrame + "FRAME\n", 1,
                     "truncated frame (got 0 of 6 bytes)"},
        BadFrameCase{"WrongMarker", kHeader + kFrame + "FRAMX\n" + kFrame.substr(6), 1,
                     "bad FRAME marker"},
        BadFrameCase{"MarkerSuffix", kHeader + "FRAMES\n" + kFrame.substr(6), 0,
                     "bad FRAME marker"},
        BadFrameCase{"TrailingGarbage", kHeader + kFrame + "garbage", 1, "bad FRAME marker"},
        BadFrameCase{"LongFrameLine", kHeader + "FRAME X" + std::string(2000, 'a') + "\n", 0,
                     "longer than 1024 bytes"}),
    [](const testing::TestParamInfo<BadFrameCase>& info) { return info.param.name; });

TEST(Y4mStream, HeaderTagsAndFrameParametersTravelVerbatim) {
  const std::string header =
      "YUV4MPEG2 W2 H2 F30000:1001 It A10:11 C420paldv XYSCSS=420PALDV XCOLORRANGE=FULL XFOO=bar";
  const std::string stream = header + "\n" + "FRAME Ib XBAR=1\n" + kFrame.substr(6) + kFrame;
  const qvcli::StreamRun run = qvcli::FilterY4m(stream, quorvel::DefaultSettings());
  // Asserted rather than expected, because the checks below mean little if the run stopped early.
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(run.frames, 2);
  EXPECT_EQ(run.output.substr(0, header.size() + 1), header + "\n");
  EXPECT_EQ(run.output.substr(header.size() + 1, 16), "FRAME Ib XBAR=1\n");
  // The filter may change samples, so payloads are not compared; equal length shows that no
  // parameter or plane byte was lost or added.
  EXPECT_EQ(run.output.size(), stream.size());
}

// Input that ends exactly between frames is a normal end, unlike one that ends inside a marker;
// the header must still be written.
TEST(Y4mStream, HeaderOnlyIsAnEmptyClip) {
  const qvcli::StreamRun run = qvcli::FilterY4m(kHeader, quorvel::DefaultSettings());
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.frames, 0);
  EXPECT_EQ(run.output, kHeader);
}

// A source that hands out one byte at a time, as a slow pipe can.
class TrickleSource : public quorvel::ByteSource {
 public:
  explicit TrickleSource(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t ReadSome(uint8_t* data, size_t size) override {
    // Returning 0 means the end of the input. The size test keeps a zero-length request from
    // writing a byte into the caller's buffer.
    if (at_ == bytes_.size() || size == 0) return 0;
    *data = static_cast<uint8_t>(bytes_[at_++]);
    return 1;
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// A reader that took one ReadSome call for a full read would fail here, as each call yields at
// most one byte.
TEST(Y4mStream, ShortReadsGiveTheSameFrames) {
  const std::string stream = kHeader + kFrame + "FRAME Ixx\n" + kFrame.substr(6);
  TrickleSource source(stream);
  quorvel::Y4mReader reader(source);
  quorvel::SourceFrame frame;
  ASSERT_TRUE(reader.ReadFrame(frame));
  EXPECT_EQ(std::string(frame.bytes.begin(), frame.bytes.end()), kFrame.substr(6));
  EXPECT_EQ(frame.parameters, "");
  ASSERT_TRUE(reader.ReadFrame(frame));
  // The parameters are all that follows FRAME, leading space included. The same frame object is
  // reused, so the empty value of the first frame must be replaced.
  EXPECT_EQ(frame.parameters, " Ixx");
  EXPECT_FALSE(reader.ReadFrame(frame));
  EXPECT_EQ(reader.framesRead(), 2);
  // The count covers the header and marker lines as well as payloads: 25 + 12 + 10 + 6 = 53.
  EXPECT_EQ(reader.bytesRead(), stream.size());
}

TEST(YcStream, LengthNotAWholeNumberOfFrames) {
  const std::string pixel(6, '\0');
  // A pixel takes 6 bytes, so a 2 x 2 frame is 24; five pixels are 30 bytes, one whole frame and 6
  // bytes over.
  quorvel::MemorySource source(pixel + pixel + pixel + pixel + pixel);  // 2 x 2 frames: 1.25
  quorvel::YcReader reader(source, quorvel::YcFormat(2, 2));
  quorvel::SourceFrame frame;
  // The whole frame must be delivered first; the shortfall shows only when the next one is read.
  ASSERT_TRUE(reader.ReadFrame(frame));
  try {
    reader.ReadFrame(frame);
    FAIL() << "accepted";
  } catch (const InputError& e) {
    EXPECT_EQ(e.Describe(), "frame 1: truncated frame (got 6 of 24 bytes)");
  }
}

}  // namespace
