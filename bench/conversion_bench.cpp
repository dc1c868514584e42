// SPDX-License-Identifier: BSD-2-Clause
// The picture sample conversions on one thread: a Y4M frame's planes to
// the filter's pixels and the filter's result back, per layout, the
// per-pixel reference and the fast rows side by side. Prints one table: ms
// per frame and the ratio. The frames are the demo clip's scene (its luma
// and chroma scaled to the bit depth) and the filter's own result on it, so
// that the mix of changed and untouched pixels is a real one.
//   quorvel_conversion_bench [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/demo_clip.h"
#include "cli/frame_filter.h"
#include "tests/support/frame_samples.h"
#include "cli/y4m_header.h"
#include "devhost/setting_names.h"
#include "picture/sample_conversion.h"

using namespace quorvel;

namespace {

using quorvel::PictureFormatOf;
using quorvel::PlanesOf;

struct Layout {
  const char* colourSpace;
  bool fullRange;
};

constexpr Layout kLayouts[] = {{"420jpeg", false}, {"420jpeg", true}, {"422", false},
                               {"444", false},     {"mono", false},   {"420p10", false},
                               {"422p12", false},  {"444p16", false}, {"mono16", true}};

enum class Direction { kToYc, kFromYc, kFromYcView };
constexpr const char* kDirectionNames[] = {"to YC", "from YC", "from YC, view"};

struct Frames {
  quorvel::StreamFormat format;
  quorvel::SourceFrame source;
  std::vector<YcPixel> picture, view;  // the filter's result and its strength view
};

// The planes of a frame as the command hands it to the library.
template <typename Planes>
Planes FramePlanes(const quorvel::StreamFormat& f, const uint8_t* bytes) {
  const QuorvelPicture picture = quorvel::FramePicture(f, bytes);
  Planes planes;
  for (int i = 0; i < 3; ++i) {
    planes.data[i] = static_cast<uint8_t*>(picture.data[i]);
    planes.stride[i] = picture.stride[i];
  }
  return planes;
}

quorvel::StreamFormat FormatOf(const Layout& layout, int32_t width, int32_t height) {
  return quorvel::ParseY4mHeader("YUV4MPEG2 W" + std::to_string(width) + " H" +
                                 std::to_string(height) + " C" + layout.colourSpace +
                                 (layout.fullRange ? " XCOLORRANGE=FULL" : ""));
}

// The demo picture's samples at the layout's depth; each chroma sample takes
// the demo's 4:2:0 sample at its place.
quorvel::SourceFrame DemoSource(const quorvel::StreamFormat& f) {
  const quorvel::DemoPicture p = quorvel::GenerateDemoPicture(4, f.width, f.height);
  const int shift = f.bitDepth - 8;
  quorvel::SourceFrame frame;
  frame.bytes.resize(f.frameBytes());
  size_t at = 0;
  auto put = [&](uint32_t v) {
    // Low bits of grain below the 8-bit sample.
    v = (v << shift) | ((at * 2654435761u >> 7) & ((1u << shift) - 1));
    frame.bytes[at++] = static_cast<uint8_t>(v);
    if (f.bitDepth > 8) frame.bytes[at++] = static_cast<uint8_t>(v >> 8);
  };
  for (uint8_t y : p.y) put(y);
  if (f.hasChroma) {
    const int32_t cw = f.chromaWidth(), ch = f.chromaHeight(), dw = (f.width + 1) / 2;
    for (const std::vector<uint8_t>* plane : {&p.cb, &p.cr})
      for (int32_t r = 0; r < ch; ++r)
        for (int32_t c = 0; c < cw; ++c)
          put((*plane)[static_cast<size_t>(((r << f.chromaShiftY) / 2)) * dw +
                       ((c << f.chromaShiftX) / 2)]);
  }
  return frame;
}

std::vector<YcPixel> Filtered(const Frames& frames, const char* options) {
  devhost::Settings settings = devhost::DefaultSettings();
  devhost::ApplySettingOptions(settings, options);
  devhost::DevHost host;
  host.SetSettings(settings);
  host.SetIsSavingAnswer(1);
  host.Start();
  devhost::Image image(frames.format.width, frames.format.height);
  quorvel::SampleConverter(PictureFormatOf(frames.format))
      .ToYc(FramePlanes<quorvel::PicturePlanes>(frames.format, frames.source.bytes.data()),
            image.pixels.data());
  return host.RunFrame(image).pixels;
}

const Frames& FramesOf(const Layout& layout, int32_t width, int32_t height) {
  static std::map<std::string, Frames> made;
  const std::string key = std::string(layout.colourSpace) + (layout.fullRange ? "f" : "l");
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  Frames f;
  f.format = FormatOf(layout, width, height);
  f.source = DemoSource(f.format);
  f.picture = Filtered(f, "");
  f.view = Filtered(f, "--show-strength=1");
  return made.emplace(key, std::move(f)).first->second;
}

// Frames go round kCopies copies of every buffer, more than the caches hold
// at 1920 x 1080, as in the command, where a frame's images are long out of
// the caches when it comes to be converted.
constexpr size_t kCopies = 4;

template <typename Converter>
void ConversionCase(benchmark::State& state, Layout layout, Direction direction) {
  const Frames& frames = FramesOf(layout, 1920, 1080);
  const quorvel::StreamFormat& f = frames.format;
  const Converter converter(PictureFormatOf(f));
  const bool view = direction == Direction::kFromYcView;
  std::vector<quorvel::SourceFrame> sources(kCopies, frames.source);
  std::vector<std::vector<YcPixel>> images(kCopies, view ? frames.view : frames.picture);
  std::vector<std::vector<uint8_t>> outs(kCopies, std::vector<uint8_t>(frames.source.bytes));
  size_t at = 0;
  for (auto _ : state) {
    const auto in = FramePlanes<quorvel::PicturePlanes>(f, sources[at].bytes.data());
    if (direction == Direction::kToYc) {
      converter.ToYc(in, images[at].data());
    } else {
      converter.FromYc(in, images[at].data(), view,
                       FramePlanes<quorvel::MutablePicturePlanes>(f, outs[at].data()));
    }
    benchmark::ClobberMemory();
    at = (at + 1) % kCopies;
  }
  state.SetItemsProcessed(state.iterations() * frames.format.width * frames.format.height);
}

// Rows of the table by case, in the order registered; cells by column. The
// fastest repetition counts.
std::vector<std::string> gRows;
std::map<std::string, std::map<std::string, double>> gMs;

class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      const size_t bar = name.find('|');
      const std::string column = name.substr(bar + 1, name.find('/', bar) - bar - 1);
      const double ms =
          run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      double& cell = gMs[name.substr(0, bar)][column];
      if (cell == 0 || ms < cell) cell = ms;
      std::fprintf(stderr, ".");
    }
  }
};

void PrintTable() {
  std::printf("\n%-36s | %12s | %12s | %7s\n", "conversion, one thread", "reference ms", "fast ms",
              "x ref");
  for (const std::string& row : gRows) {
    auto it = gMs.find(row);
    if (it == gMs.end()) continue;  // filtered out
    const double ref = it->second["reference"], fast = it->second["fast"];
    std::printf("%-36s | %12.3f | %12.3f | %6.1fx\n", row.c_str(), ref, fast,
                ref > 0 && fast > 0 ? ref / fast : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Layout& layout : kLayouts) {
    for (Direction d : {Direction::kToYc, Direction::kFromYc, Direction::kFromYcView}) {
      const std::string row = std::string(layout.colourSpace) + (layout.fullRange ? " full" : "") +
                              " 1920x1080 " + kDirectionNames[static_cast<int>(d)];
      gRows.push_back(row);
      benchmark::RegisterBenchmark((row + "|reference").c_str(),
                                   ConversionCase<quorvel::ReferenceSampleConverter>, layout, d)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.1);
      benchmark::RegisterBenchmark((row + "|fast").c_str(),
                                   ConversionCase<quorvel::SampleConverter>, layout, d)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.1)
          ->Repetitions(3);
    }
  }
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable();
  benchmark::Shutdown();
  return 0;
}
