#include "cli/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "cli/byte_stream.h"
#include "cli/demo_clip.h"
#include "cli/frame_filter.h"
#include "cli/frame_loop.h"
#include "cli/frame_samples.h"
#include "cli/input_file.h"
#include "cli/output_file.h"
#include "cli/png_preview.h"
#include "cli/stream_error.h"
#include "cli/y4m_reader.h"
#include "cli/y4m_writer.h"
#include "cli/yc_stream.h"

namespace quorvel {

namespace {

void Report(const std::string& message) {
  std::fputs(("quorvel: " + message + "\n").c_str(), stderr);
}

void ReportWarnings(const CommandLine& cl) {
  for (const std::string& w : cl.warnings) Report("warning: " + w);
}

std::unique_ptr<FrameReader> OpenReader(const CommandLine& cl, ByteSource& source) {
  if (cl.format == StreamKind::kYc)
    return std::make_unique<YcReader>(source, YcFormat(cl.size->width, cl.size->height));
  return std::make_unique<Y4mReader>(source);
}

std::unique_ptr<FrameWriter> OpenWriter(const StreamFormat& format, ByteSink& sink) {
  if (format.kind == StreamKind::kYc) return std::make_unique<YcWriter>(sink);
  return std::make_unique<Y4mWriter>(sink, format);
}

std::unique_ptr<ProgressMeter> MakeProgress(const CommandLine& cl) {
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  if (cl.quiet || !(cl.progress || terminal)) return nullptr;
  return std::make_unique<ProgressMeter>(terminal, [](const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  });
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Writes a whole file through a temporary beside it.
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<OutputFile> output = OutputFile::Open(path);
  FdSink sink(output->fd());
  sink.Write(bytes.data(), bytes.size());
  sink.Flush();
  output->Commit();
}

bool SameFilterSettings(const QuorvelSettings& a, const QuorvelSettings& b) {
  for (const SettingOption& s : kSettingOptions)
    if (a.*s.field != b.*s.field) return false;
  return true;
}

}  // namespace

int RunFilter(const CommandLine& cl) {
  const std::string inName = InputName(cl.input), outName = OutputName(cl.output);
  ReportWarnings(cl);
  std::optional<InputFile> input;
  try {
    input.emplace(cl.input);
  } catch (const IoError& e) {
    Report(inName + ": " + e.what());
    return 1;
  }
  if (SameFile(input->fd(), cl.output)) {
    Report(outName + ": is the input file; the output must go elsewhere");
    return 2;
  }

  FdSource source(input->fd());
  std::unique_ptr<FrameReader> reader;
  std::unique_ptr<OutputFile> output;
  std::unique_ptr<ProgressMeter> progress = MakeProgress(cl);
  try {
    reader = OpenReader(cl, source);
    output = OutputFile::Open(cl.output);
    FdSink sink(output->fd());
    std::unique_ptr<FrameWriter> writer = OpenWriter(reader->format(), sink);
    if (progress) progress->Start(input->remainingBytes(), reader->bytesRead());
    FilterJob job;
    job.settings = cl.settings;
    job.cpu = cl.cpu;
    job.progress = progress.get();
    const int64_t frames = FilterStream(*reader, *writer, job);
    output->Commit();
    if (progress) progress->Finish(frames, reader->bytesRead());
    return 0;
  } catch (const InputError& e) {
    if (progress) progress->Interrupt();
    Report(inName + ": " + e.Describe());
    // The reader may have gone past a frame the filter failed on.
    const int64_t written = dynamic_cast<const FilterError*>(&e) ? std::max<int64_t>(e.frame(), 0)
                            : reader                             ? reader->framesRead()
                                                                 : 0;
    if (output && output->replacesFile() && written > 0) {
      const std::string partial = output->KeepPartial();
      if (!partial.empty())
        Report(outName + ": not written; the " + std::to_string(written) +
               " frames before the fault are in " + partial);
    }
    return 1;
  } catch (const IoError& e) {
    if (progress) progress->Interrupt();
    Report((e.side() == IoError::Side::kInput ? inName : outName) + ": " + e.what());
    return 1;
  } catch (const BrokenPipe&) {
    // The reader downstream has stopped: nothing to say.
    return 1;
  } catch (const std::bad_alloc&) {
    if (progress) progress->Interrupt();
    Report("out of memory");
    return 1;
  }
}

int RunPreview(const CommandLine& cl) {
  const std::string inName = InputName(cl.input), outName = OutputName(cl.output);
  ReportWarnings(cl);
  try {
    InputFile input(cl.input);
    if (SameFile(input.fd(), cl.output)) {
      Report(outName + ": is the input file; the picture must go elsewhere");
      return 2;
    }
    FdSource source(input.fd());
    std::unique_ptr<FrameReader> reader = OpenReader(cl, source);
    SourceFrame frame;
    for (int64_t i = 0; i <= cl.frame; ++i) {
      if (!reader->ReadFrame(frame))
        throw InputError("no such frame: the input has " + std::to_string(reader->framesRead()) +
                             " frames (numbered from 0)",
                         cl.frame);
    }
    const StreamFormat& format = reader->format();
    const int32_t w = format.width, h = format.height;
    const size_t samples = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
    std::vector<int16_t> original(samples), yc(samples);
    FrameSamples(format, frame, original.data());
    FrameFilter filter(format, cl.settings, cl.cpu);
    // Each panel starts from the input afresh: the filter works in place.
    auto panel = [&](const QuorvelSettings& settings) {
      filter.SetSettings(settings);
      yc = original;
      filter.FilterYc(cl.frame, yc.data());
      return OutputIsView(settings) ? RenderView(yc.data(), w, h) : RenderPicture(yc.data(), w, h);
    };
    const RgbImage inputPanel = RenderPicture(original.data(), w, h);
    const RgbImage outputPanel = panel(cl.settings);
    QuorvelSettings strength = cl.settings;
    strength.show_strength = 1;
    strength.show_interlace = 0;
    strength.preview = 0;
    const RgbImage strengthPanel = panel(strength);
    QuorvelSettings interlace = cl.settings;
    interlace.interlace = 1;
    interlace.show_interlace = 1;
    interlace.preview = 1;
    const RgbImage interlacePanel = panel(interlace);
    const std::vector<uint8_t> png =
        EncodePng(ComposeGrid(inputPanel, outputPanel, strengthPanel, interlacePanel));
    WriteWholeFile(cl.output, png);
    return 0;
  } catch (const InputError& e) {
    Report(inName + ": " + e.Describe());
  } catch (const IoError& e) {
    Report((e.side() == IoError::Side::kInput ? inName : outName) + ": " + e.what());
  } catch (const BrokenPipe&) {
  } catch (const std::bad_alloc&) {
    Report("out of memory");
  } catch (const std::runtime_error& e) {
    Report(outName + ": " + e.what());
  }
  return 1;
}

int RunDemo(const CommandLine& cl) {
  const std::string& directory = cl.demoDirectory;
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    Report(directory + ": " + error.message());
    return 1;
  }
  const std::string sample = JoinPath(directory, "sample.y4m");
  const std::string filtered = JoinPath(directory, "filtered.y4m");
  const std::string compare = JoinPath(directory, "compare.png");

  try {
    std::unique_ptr<OutputFile> output = OutputFile::Open(sample);
    FdSink sink(output->fd());
    StreamFormat format;
    format.header = DemoClipHeader(kDemoWidth, kDemoHeight);
    Y4mWriter writer(sink, format);
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < kDemoFrames; ++i) {
      const DemoPicture p = GenerateDemoPicture(i, kDemoWidth, kDemoHeight);
      bytes.assign(p.y.begin(), p.y.end());
      bytes.insert(bytes.end(), p.cb.begin(), p.cb.end());
      bytes.insert(bytes.end(), p.cr.begin(), p.cr.end());
      writer.WriteFrame("", bytes.data(), bytes.size());
    }
    writer.Finish();
    output->Commit();
  } catch (const IoError& e) {
    Report(sample + ": " + e.what());
    return 1;
  }

  CommandLine run = cl;
  run.mode = Mode::kFilter;
  run.input = sample;
  run.output = filtered;
  run.quiet = true;
  run.warnings.clear();
  if (const int status = RunFilter(run); status != 0) return status;
  run.mode = Mode::kPreview;
  run.output = compare;
  run.frame = kDemoPreviewFrame;
  if (const int status = RunPreview(run); status != 0) return status;

  std::printf("wrote %s (%d frames of %dx%d, 8-bit 4:2:0, interlaced in frames %d to %d)\n",
              sample.c_str(), kDemoFrames, kDemoWidth, kDemoHeight, kDemoInterlacedFirst,
              kDemoInterlacedLast);
  std::printf("wrote %s (the sample filtered with %s settings)\n", filtered.c_str(),
              SameFilterSettings(cl.settings, DefaultSettings()) ? "the default" : "the given");
  std::printf("wrote %s (frame %d: input, output / strength view, interlace view)\n",
              compare.c_str(), kDemoPreviewFrame);
  return 0;
}

int RunCommand(const std::vector<std::string>& arguments) {
  CommandLine cl;
  try {
    cl = ParseCommandLine(arguments);
  } catch (const UsageError& e) {
    Report(e.what());
    std::fputs("Try 'quorvel --help'.\n", stderr);
    return 2;
  }
  switch (cl.mode) {
    case Mode::kHelp:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case Mode::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case Mode::kDemo:
      return RunDemo(cl);
    case Mode::kPreview:
      return RunPreview(cl);
    case Mode::kFilter:
      break;
  }
  return RunFilter(cl);
}

}  // namespace quorvel
