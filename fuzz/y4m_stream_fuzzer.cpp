// SPDX-License-Identifier: BSD-2-Clause
// The command's YUV4MPEG2 reader, the picture it hands the library, the
// sample conversion and the writer on arbitrary bytes. A stream either fails
// with InputError, naming the frame it broke in, or reads to its end; either
// way:
//   - every frame read has the byte count of its format;
//   - over the frame's picture, a result equal to the converted input, its
//     luma clamped to 0..4095 as the filter leaves it, gives the input's
//     bytes back, and a diagnostic view of any luma gives only legal
//     samples;
//   - through the command's context, a frame with no flat block to smooth
//     comes out as it went in, and its strength view has only legal samples;
//   - the fast converter, with its best kernels and with plain loops, gives
//     byte for byte what the reference converter gives: to the filter's
//     samples, back for the converted input and for samples over all of
//     int16, as a view and not, into another frame and in place, whole and
//     in bands of rows;
//   - what the writer makes of the frames read is the input's own bytes up
//     to the fault (all of them for a clean stream), and reads back as the
//     same header and frames.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/byte_stream.h"
#include "cli/frame_filter.h"
#include "tests/support/frame_samples.h"
#include "cli/options.h"
#include "cli/stream_error.h"
#include "cli/y4m_reader.h"
#include "cli/y4m_writer.h"
#include "fuzz/fuzz_input.h"
#include "picture/sample_conversion.h"

using namespace quorvel;

namespace {

using quorvel::PictureFormatOf;
using quorvel::PlanesOf;

using quorvel::InputError;
using quorvel::SourceFrame;
using quorvel::StreamFormat;

// Larger frames only make the reader allocate; the header is still parsed.
constexpr size_t kMaxFrameBytes = size_t{1} << 20;
constexpr int kMaxFrames = 16;

uint32_t SampleAt(const std::vector<uint8_t>& bytes, size_t i, int bytesPerSample) {
  return bytesPerSample == 1 ? bytes[i] : bytes[2 * i] | (uint32_t{bytes[2 * i + 1]} << 8);
}

// Every sample of a view lies in the legal range of its plane.
void CheckViewSamples(const StreamFormat& f, const std::vector<uint8_t>& out) {
  const uint32_t s = 1u << (f.bitDepth - 8), maximum = (1u << f.bitDepth) - 1;
  const size_t luma = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  const size_t chroma = f.chromaPlaneBytes() / f.bytesPerSample();
  for (size_t i = 0; i < luma + 2 * chroma; ++i) {
    const uint32_t v = SampleAt(out, i, f.bytesPerSample());
    if (f.fullRange)
      QV_FUZZ_CHECK(v <= maximum);
    else
      QV_FUZZ_CHECK(v >= 16 * s && v <= (i < luma ? 235 : 240) * s);
  }
}

// The conversion quorvel_filter makes, over the picture the command hands
// it, and the converters it must agree with.
struct Converter {
  const quorvel::SampleConverter samples;
  const StreamFormat& format;
  const quorvel::SampleConverter scalar{samples.format(),
                                        quorvel::SampleConverter::Kernels::kScalar};
  const quorvel::ReferenceSampleConverter reference{samples.format()};
  void ToYc(const SourceFrame& frame, YcPixel* pixels) const {
    samples.ToYc(
        PlanesOf<quorvel::PicturePlanes>(quorvel::FramePicture(format, frame.bytes.data())),
        pixels);
  }
  void FromYc(const SourceFrame& frame, const YcPixel* result, bool view,
              std::vector<uint8_t>& out) const {
    out.resize(format.frameBytes());
    samples.FromYc(
        PlanesOf<quorvel::PicturePlanes>(quorvel::FramePicture(format, frame.bytes.data())), result,
        view,
        PlanesOf<quorvel::MutablePicturePlanes>(quorvel::MutableFramePicture(format, out.data())));
  }
};

quorvel::PicturePlanes PlanesOver(const StreamFormat& f, const uint8_t* bytes) {
  return PlanesOf<quorvel::PicturePlanes>(quorvel::FramePicture(f, bytes));
}

quorvel::MutablePicturePlanes MutablePlanesOver(const StreamFormat& f, uint8_t* bytes) {
  return PlanesOf<quorvel::MutablePicturePlanes>(quorvel::MutableFramePicture(f, bytes));
}

// Bands of `rows` rows, a multiple of the converter's step, one after the
// other as threads would take them.
template <typename Rows>
void InBands(int32_t height, int32_t rows, Rows convert) {
  for (int32_t first = 0; first < height; first += rows)
    convert(first, first + rows < height ? first + rows : height);
}

bool SamePixels(const std::vector<YcPixel>& a, const std::vector<YcPixel>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(YcPixel)) == 0;
}

// Both fast converters against the reference, for the frame and for
// `result` (samples of the frame's size) as a result and as a view.
void CompareConverters(const Converter& c, const StreamFormat& f, const SourceFrame& frame,
                       const std::vector<YcPixel>& result) {
  const size_t n = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  const quorvel::PicturePlanes in = PlanesOver(f, frame.bytes.data());
  std::vector<YcPixel> want(n), got(n);
  c.reference.ToYc(in, want.data());
  for (const quorvel::SampleConverter* fast : {&c.samples, &c.scalar}) {
    fast->ToYc(in, got.data());
    QV_FUZZ_CHECK(SamePixels(got, want));
  }
  // Bands of one step and of a few, the size from the frame's first byte.
  const int32_t step = c.samples.bandRowStep();
  const int32_t rows = step * (1 + frame.bytes[0] % 3);
  std::fill(got.begin(), got.end(), YcPixel{-1, -1, -1});
  InBands(f.height, rows,
          [&](int32_t first, int32_t end) { c.samples.ToYcRows(in, got.data(), first, end); });
  QV_FUZZ_CHECK(SamePixels(got, want));

  for (const bool view : {false, true}) {
    std::vector<uint8_t> expected(f.frameBytes(), 0xA5), out(f.frameBytes());
    c.reference.FromYc(in, result.data(), view, MutablePlanesOver(f, expected.data()));
    for (const quorvel::SampleConverter* fast : {&c.samples, &c.scalar}) {
      std::fill(out.begin(), out.end(), 0xA5);
      fast->FromYc(in, result.data(), view, MutablePlanesOver(f, out.data()));
      QV_FUZZ_CHECK(out == expected);
      // In place: the output planes are the input's.
      out = frame.bytes;
      fast->FromYc(PlanesOver(f, out.data()), result.data(), view,
                   MutablePlanesOver(f, out.data()));
      QV_FUZZ_CHECK(out == expected);
    }
    std::fill(out.begin(), out.end(), 0xA5);
    InBands(f.height, rows, [&](int32_t first, int32_t end) {
      c.samples.FromYcRows(in, result.data(), view, MutablePlanesOver(f, out.data()), first, end);
    });
    QV_FUZZ_CHECK(out == expected);
  }
}

void CheckConversion(const Converter& converter, const StreamFormat& f, const SourceFrame& frame) {
  std::vector<YcPixel> pixels(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
  converter.ToYc(frame, pixels.data());
  // What the filter gives for a pixel it leaves alone: the luma clamped.
  for (YcPixel& p : pixels) p.y = std::clamp<int16_t>(p.y, 0, 4095);
  std::vector<uint8_t> out;
  converter.FromYc(frame, pixels.data(), false, out);
  QV_FUZZ_CHECK(out == frame.bytes);
  CompareConverters(converter, f, frame, pixels);

  // Views reach past the nominal luma range: spread the samples over all of
  // int16 to take in what the views clamp.
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t mix =
        static_cast<uint32_t>(i) * 2654435761u ^ frame.bytes[i % frame.bytes.size()];
    pixels[i].y = static_cast<int16_t>(static_cast<uint16_t>(mix >> 8));
    pixels[i].cb = static_cast<int16_t>(static_cast<uint16_t>(mix >> 12));
  }
  CompareConverters(converter, f, frame, pixels);
  converter.FromYc(frame, pixels.data(), true, out);
  QV_FUZZ_CHECK(out.size() == frame.bytes.size());
  CheckViewSamples(f, out);
  converter.FromYc(frame, pixels.data(), false, out);
  QV_FUZZ_CHECK(out.size() == frame.bytes.size());
}

// Through the command's context: with no flat block the filter smooths
// nothing, and the frame comes back byte for byte; the strength view of it
// has only legal samples.
void CheckFilter(quorvel::FrameFilter& filter, const StreamFormat& f, SourceFrame& frame) {
  QuorvelSettings settings = quorvel::DefaultSettings();
  settings.low_diff_threshold = 0;
  settings.threads = 1;
  std::vector<uint8_t> out(f.frameBytes());
  filter.SetSettings(settings);
  filter.Filter(0, frame.bytes.data(), out.data());
  QV_FUZZ_CHECK(out == frame.bytes);
  settings.show_strength = 1;
  filter.SetSettings(settings);
  filter.Filter(0, frame.bytes.data(), out.data());
  CheckViewSamples(f, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::MemorySource source(data, size);
  std::optional<quorvel::Y4mReader> reader;
  try {
    reader.emplace(source);
  } catch (const InputError& e) {
    QV_FUZZ_CHECK(e.frame() == -1);
    return 0;
  }
  const StreamFormat& format = reader->format();
  QV_FUZZ_CHECK(format.width >= 1 && format.width <= quorvel::kMaxDimension);
  QV_FUZZ_CHECK(format.height >= 1 && format.height <= quorvel::kMaxDimension);
  QV_FUZZ_CHECK(int64_t{format.width} * format.height <= quorvel::kMaxPixels);
  QV_FUZZ_CHECK(format.bitDepth >= 8 && format.bitDepth <= 16);
  if (format.frameBytes() > kMaxFrameBytes) return 0;

  std::vector<SourceFrame> frames;
  bool faulted = false;
  quorvel::MemorySink sink;
  quorvel::Y4mWriter writer(sink, format);
  // Built for the first frame.
  std::optional<Converter> converter;
  std::optional<quorvel::FrameFilter> filter;
  try {
    SourceFrame frame;
    while (static_cast<int>(frames.size()) < kMaxFrames && reader->ReadFrame(frame)) {
      QV_FUZZ_CHECK(frame.bytes.size() == format.frameBytes());
      if (!converter) {
        converter.emplace(Converter{quorvel::SampleConverter(PictureFormatOf(format)), format});
        QuorvelSettings settings = quorvel::DefaultSettings();
        settings.threads = 1;
        filter.emplace(format, settings);
      }
      CheckConversion(*converter, format, frame);
      CheckFilter(*filter, format, frame);
      writer.WriteFrame(frame.parameters, frame.bytes.data(), frame.bytes.size());
      frames.push_back(frame);
    }
  } catch (const InputError& e) {
    QV_FUZZ_CHECK(e.frame() == static_cast<int64_t>(frames.size()));
    faulted = true;
  }
  writer.Finish();
  QV_FUZZ_CHECK(static_cast<int64_t>(frames.size()) == reader->framesRead());

  // The writer gives back exactly the bytes the frames came from.
  const std::vector<uint8_t>& written = sink.bytes();
  QV_FUZZ_CHECK(written.size() <= size);
  QV_FUZZ_CHECK(std::equal(written.begin(), written.end(), data));
  const bool readToEnd = !faulted && static_cast<int>(frames.size()) < kMaxFrames;
  if (readToEnd) QV_FUZZ_CHECK(written.size() == size);

  quorvel::MemorySource again(written);
  quorvel::Y4mReader back(again);
  QV_FUZZ_CHECK(back.format().header == format.header);
  QV_FUZZ_CHECK(back.format().width == format.width && back.format().height == format.height);
  SourceFrame frame;
  for (const SourceFrame& expected : frames) {
    QV_FUZZ_CHECK(back.ReadFrame(frame));
    QV_FUZZ_CHECK(frame.parameters == expected.parameters && frame.bytes == expected.bytes);
  }
  QV_FUZZ_CHECK(!back.ReadFrame(frame));
  return 0;
}
