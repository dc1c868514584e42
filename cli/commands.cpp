// SPDX-License-Identifier: BSD-2-Clause
#include "cli/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "cli/byte_stream.h"
#include "cli/demo_clip.h"
#include "cli/frame_filter.h"
#include "cli/frame_loop.h"
#include "cli/input_file.h"
#include "cli/interlace_tag.h"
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

// Raw YC frames take their dimensions from the command line, so cl.size must hold a value when the
// format is kYc. In the other case the reader is given nothing but the source.
std::unique_ptr<FrameReader> OpenReader(const CommandLine& cl, ByteSource& source) {
  if (cl.format == StreamKind::kYc)
    return std::make_unique<YcReader>(source, YcFormat(cl.size->width, cl.size->height));
  return std::make_unique<Y4mReader>(source);
}

// The kind comes from the format of the stream that was read, so the output is of the same kind as
// the input.
std::unique_ptr<FrameWriter> OpenWriter(const StreamFormat& format, ByteSink& sink) {
  if (format.kind == StreamKind::kYc) return std::make_unique<YcWriter>(sink);
  return std::make_unique<Y4mWriter>(sink, format);
}

// Returns null when no progress is to be shown, so callers test the pointer before each use.
// `quiet` wins over `progress`; without either, the meter appears only when standard error is a
// terminal.
std::unique_ptr<ProgressMeter> MakeProgress(const CommandLine& cl) {
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  if (cl.quiet || !(cl.progress || terminal)) return nullptr;
  return std::make_unique<ProgressMeter>(terminal, [](const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  });
}

// An empty directory gives the bare name, not "/name", which would point to the root; a trailing
// slash is not doubled.
std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Writes a whole file through a temporary beside it.
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<OutputFile> output = OutputFile::Open(path);
  FdSink sink(output->fd());
  sink.Write(bytes.data(), bytes.size());
  // The sink keeps small writes in its buffer and does not flush on destruction, so Flush has to
  // come before Commit or the end of the file would be missing.
  sink.Flush();
  output->Commit();
}

// True when `output` ("-" or a path) is a terminal, where binary output
// would garble the screen.
bool WritesToTerminal(const std::string& output) {
  if (output == "-") return ::isatty(STDOUT_FILENO) == 1;
  struct stat st;
  // Only a character device can be a terminal, so a regular file, a pipe or a path that does not
  // exist yet is answered here without being opened.
  if (::stat(output.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // O_NOCTTY keeps the terminal from becoming the controlling one through this probe, and
  // O_NONBLOCK keeps the open from waiting on a device.
  const int fd = ::open(output.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = ::isatty(fd) == 1;
  ::close(fd);
  return terminal;
}

// Refuses binary output to a terminal unless forced, as compressors do.
bool RefuseTerminal(const CommandLine& cl, const std::string& outName, const char* what) {
  if (cl.force || !WritesToTerminal(cl.output)) return false;
  Report(outName + ": is a terminal; " + what +
         " not written there. Redirect or pipe it, or use --force.");
  return true;
}

// A name as a shell reads it back.
std::string ShellWord(const std::string& word) {
  // Words made only of these characters need no quotes. An empty word does, since it would
  // otherwise vanish from the command.
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789-_./+:,@%=") == std::string::npos)
    return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the name closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What to do with an input of another format: the ffmpeg command that makes
// YUV4MPEG2 of it on the way in.
void ReportConversion(const CommandLine& cl) {
  // Standard input has no file name to repeat, so the suggested command shows the placeholder
  // INPUT.
  const std::string source = cl.input == "-" ? "INPUT" : ShellWord(cl.input);
  const std::string command = cl.mode == Mode::kPreview ? "quorvel preview" : "quorvel";
  Report("to filter another format, have ffmpeg make YUV4MPEG2 of it (-strict -1 lets it write");
  Report("depths above 8 bits), e.g.: ffmpeg -i " + source + " -f yuv4mpegpipe -strict -1 - | " +
         command + " - " + ShellWord(cl.output));
}

// Compares the settings that SettingOptions lists; a field without an entry there makes no
// difference to the result.
bool SameFilterSettings(const QuorvelSettings& a, const QuorvelSettings& b) {
  for (const QuorvelSettingInfo* s : SettingOptions())
    if (SettingValue(a, *s) != SettingValue(b, *s)) return false;
  return true;
}

}  // namespace

// Filters one stream from input to output and returns the exit status: 2 when it refuses the
// output before any frame is read, 1 when opening, reading, filtering or writing fails, 0 when the
// output has been committed. FilterStream does the work between reader and writer; this function
// sets them up in order and turns exceptions into messages.
int RunFilter(const CommandLine& cl) {
  const std::string inName = InputName(cl.input), outName = OutputName(cl.output);
  ReportWarnings(cl);
  if (RefuseTerminal(cl, outName, "video is")) return 2;
  std::optional<InputFile> input;
  try {
    // Opened in a try of its own, while the optional outlives it: the descriptor has to stay open
    // for the source below.
    input.emplace(cl.input);
  } catch (const IoError& e) {
    Report(inName + ": " + e.what());
    return 1;
  }
  // Checked before OutputFile::Open, so that an output that is also the input is never opened for
  // writing.
  if (SameFile(input->fd(), cl.output)) {
    Report(outName + ": is the input file; the output must go elsewhere");
    return 2;
  }

  FdSource source(input->fd());
  // These live outside the try because the handlers need them: the reader for its frame count, the
  // output for the partial file, the meter to be interrupted. The reader and the output may still
  // be null there.
  std::unique_ptr<FrameReader> reader;
  std::unique_ptr<OutputFile> output;
  std::unique_ptr<ProgressMeter> progress = MakeProgress(cl);
  try {
    // The reader comes before the output: if it throws, no output has been opened yet.
    reader = OpenReader(cl, source);
    output = OutputFile::Open(cl.output);
    FdSink sink(output->fd());
    std::unique_ptr<FrameWriter> writer = OpenWriter(reader->format(), sink);
    if (progress) progress->Start(input->remainingBytes(), reader->bytesRead());
    FilterJob job;
    job.settings = cl.settings;
    job.progress = progress.get();
    // FilterStream counts into this variable through the pointer in the job, so it must outlive
    // that call.
    int64_t progressiveAsFields = 0;
    job.progressiveSmoothedAsFields = &progressiveAsFields;
    const int64_t frames = FilterStream(*reader, *writer, job);
    // Reached only when FilterStream returned normally; any exception skips the commit.
    output->Commit();
    if (progress) progress->Finish(frames, reader->bytesRead());
    if (!cl.quiet && progressiveAsFields > 0)
      Report("note: " + std::to_string(progressiveAsFields) + " of " + std::to_string(frames) +
             " frames the stream marks progressive were judged interlaced by their combs and "
             "smoothed field by field; --interlace=auto trusts the stream");
    return 0;
  } catch (const InputError& e) {
    // The meter and the messages share standard error, so the meter is interrupted before the
    // report is printed.
    if (progress) progress->Interrupt();
    Report(inName + ": " + e.Describe());
    // Only an input that is not YUV4MPEG2 at all gets the conversion advice; for a damaged stream
    // it would not help.
    if (dynamic_cast<const NotY4mError*>(&e)) ReportConversion(cl);
    // The reader may have gone past a frame the filter failed on.
    const int64_t written = dynamic_cast<const FilterError*>(&e) ? std::max<int64_t>(e.frame(), 0)
                            : reader                             ? reader->framesRead()
                                                                 : 0;
    // If the filter fails on frame 7, `written` is 7, for frames 0 to 6, even when the reader has
    // already gone on to frame 9. Any other input fault counts the frames read, and 0 stands when
    // there is no reader. With 0 frames there is nothing worth keeping.
    if (output && output->replacesFile() && written > 0) {
      const std::string partial = output->KeepPartial();
      if (!partial.empty())
        Report(outName + ": not written; the " + std::to_string(written) +
               " frames before the fault are in " + partial);
    }
    return 1;
  } catch (const IoError& e) {
    if (progress) progress->Interrupt();
    // One exception type serves both directions, so its side decides which file is named.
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

namespace {

// "frame 7: 14230 combs, limit 500: interlaced, smoothed field by field":
// what the interlace stage made of the frame (`found`, with the stage on).
std::string DescribeJudgement(const CommandLine& cl, int64_t frame, bool stageOn,
                              const QuorvelFrameStats& found) {
  // Widened before the multiplication so that a large setting cannot overflow an int. An
  // interlace_count of 50 gives a limit of 500 combs, and exactly 500 is not yet over it.
  const int64_t limit = int64_t{cl.settings.interlace_count} * 10;
  const std::string counted = std::to_string(found.combs) + " combs (more than " +
                              std::to_string(limit) + " is interlaced)";
  std::string text = "frame " + std::to_string(frame) + ": ";
  // The counts come from a run with the stage forced on, so for an output made without the stage
  // the text says what it would count.
  if (!stageOn)
    return text + "interlace stage off (" +
           (cl.settings.interlace == QUORVEL_INTERLACE_AUTO ? "the stream says progressive"
                                                            : "--interlace=0") +
           "), smoothed as one picture; it would count " + counted;
  text += counted + ": ";
  if (found.interlaced) return text + "interlaced, smoothed field by field";
  // With a limit of 500, 620 combs and no interlaced flag mean that the count alone would have
  // said interlaced but the verdict was taken back; 480 combs fall through to plain progressive.
  if (found.combs > limit) return text + "withdrawn by the two-pass check, progressive";
  return text + "progressive";
}

}  // namespace

// Draws one frame four ways (input, output, strength view, comb view) into a single PNG. One
// FrameFilter makes the three filtered panels, each from the untouched input bytes with its own
// settings, and the order of the panels matters: the comb counts and the recognition of views
// depend on it. Returns 0, 1 or 2 as RunFilter does.
int RunPreview(const CommandLine& cl) {
  const std::string inName = InputName(cl.input), outName = OutputName(cl.output);
  ReportWarnings(cl);
  if (RefuseTerminal(cl, outName, "a PNG picture is")) return 2;
  try {
    InputFile input(cl.input);
    if (SameFile(input.fd(), cl.output)) {
      Report(outName + ": is the input file; the picture must go elsewhere");
      return 2;
    }
    FdSource source(input.fd());
    std::unique_ptr<FrameReader> reader = OpenReader(cl, source);
    SourceFrame frame;
    // The frames are read in sequence up to the wanted one, each into the same `frame`: for frame
    // 3 the loop reads four, 0 to 3, and only the last is filtered.
    for (int64_t i = 0; i <= cl.frame; ++i) {
      if (!reader->ReadFrame(frame))
        throw InputError("no such frame: the input has " + std::to_string(reader->framesRead()) +
                             " frames (numbered from 0)",
                         cl.frame);
    }
    const StreamFormat& format = reader->format();
    const int32_t w = format.width, h = format.height;
    FrameFilter filter(format, cl.settings);
    // Whether the output's interlace stage ran, for the report: with auto,
    // as the frame's scan says.
    const int scan = filter.FrameScan(frame.parameters);
    // This is about the user's own settings, not the comb panel, which forces the stage on. With
    // auto, any scan other than progressive counts as on.
    const bool stageOn =
        cl.settings.interlace == QUORVEL_INTERLACE_ON ||
        (cl.settings.interlace == QUORVEL_INTERLACE_AUTO && scan != QUORVEL_SCAN_PROGRESSIVE);
    // Each panel is the library's picture of the frame with its settings,
    // filtered afresh from the input. Raw YC frames are the filter's samples:
    // a panel is drawn as a view when the library made one.
    const bool yc = format.kind == StreamKind::kYc;
    std::vector<uint8_t> bytes(frame.bytes.size());
    std::vector<std::vector<uint8_t>> views;
    // The filter's samples of a raw YC frame, copied out of its bytes.
    auto samples = [](const std::vector<uint8_t>& from) {
      // Copied with memcpy because a byte buffer may not be read through an int16_t pointer.
      std::vector<int16_t> to(from.size() / sizeof(int16_t));
      std::memcpy(to.data(), from.data(), to.size() * sizeof(int16_t));
      return to;
    };
    // Planar formats are filtered from frame.bytes into `bytes`, and RenderPlanar draws whatever
    // comes out. YC samples need a choice between RenderView and RenderPicture, which the rest of
    // the lambda makes.
    auto panel = [&](const QuorvelSettings& panelSettings, bool view) {
      filter.SetSettings(panelSettings);
      if (!yc) {
        filter.Filter(cl.frame, frame.bytes.data(), bytes.data(), frame.parameters);
        return RenderPlanar(FramePicture(format, bytes.data()));
      }
      // YC frames are filtered in place, so each panel works on a fresh copy; filtering
      // frame.bytes itself would hand the next panel an already filtered input.
      bytes = frame.bytes;
      filter.Filter(cl.frame, bytes.data(), nullptr, frame.parameters);
      if (view) views.push_back(bytes);
      // The output panel is not announced as a view, yet the user's settings may ask for one. If
      // its bytes equal a view made earlier, as when the given settings match those of the
      // strength panel, it is drawn as a view too. This works only while the view panels are made
      // before the output panel.
      return std::find(views.begin(), views.end(), bytes) != views.end()
                 ? RenderView(samples(bytes).data(), w, h)
                 : RenderPicture(samples(bytes).data(), w, h);
    };
    RgbImage inputPanel = yc ? RenderPicture(samples(frame.bytes).data(), w, h)
                             : RenderPlanar(FramePicture(format, frame.bytes.data()));
    // The other view and the preview flag are cleared, so that this panel shows the strength even
    // when the user's settings ask for something else.
    QuorvelSettings strength = cl.settings;
    strength.show_strength = 1;
    strength.show_interlace = 0;
    strength.preview = 0;
    RgbImage strengthPanel = panel(strength, true);
    QuorvelSettings interlace = cl.settings;
    // Forced on so that the combs are counted even when the user's settings or the frame's scan
    // would leave the stage out.
    interlace.interlace = QUORVEL_INTERLACE_ON;
    interlace.show_interlace = 1;
    interlace.preview = 1;
    RgbImage interlacePanel = panel(interlace, true);
    QuorvelFrameStats judgement{};
    // Asked for right after the comb panel: the output panel filters again on the same context,
    // possibly with the stage off, and the counts wanted here are those of the forced run.
    if (const int status = quorvel_frame_stats(filter.context(), &judgement); status != QUORVEL_OK)
      throw FilterError(status, cl.frame);
    RgbImage outputPanel = panel(cl.settings, false);

    LabelPanel(inputPanel, "input");
    LabelPanel(outputPanel, "output");
    LabelPanel(strengthPanel, "strength");
    // The forced run may judge the frame interlaced although the output was made without the
    // stage, so the word appears only when the stage was on for the output too.
    LabelPanel(interlacePanel, "combs: " + std::to_string(judgement.combs) +
                                   (stageOn && judgement.interlaced ? ", interlaced" : ""));
    // A progressive frame's view is mostly black: say what that means.
    if (!stageOn || !judgement.interlaced)
      NotePanel(interlacePanel, stageOn ? "judged progressive" : "interlace stage off");
    const std::vector<uint8_t> png =
        EncodePng(ComposeGrid(inputPanel, outputPanel, strengthPanel, interlacePanel));
    // The output is opened only now, with the PNG complete in memory, so a fault while reading,
    // filtering or drawing leaves the output path alone.
    WriteWholeFile(cl.output, png);
    if (!cl.quiet) {
      // The picture itself may be on standard output.
      FILE* report = cl.output == "-" ? stderr : stdout;
      std::fprintf(report,
                   "wrote %s (frame %lld of %s, %dx%d: input, output / strength, combs)\n%s\n",
                   outName.c_str(), static_cast<long long>(cl.frame), inName.c_str(), w, h,
                   DescribeJudgement(cl, cl.frame, stageOn, judgement).c_str());
    }
    return 0;
  } catch (const InputError& e) {
    Report(inName + ": " + e.Describe());
    if (dynamic_cast<const NotY4mError*>(&e)) ReportConversion(cl);
  } catch (const IoError& e) {
    Report((e.side() == IoError::Side::kInput ? inName : outName) + ": " + e.what());
  } catch (const BrokenPipe&) {
  } catch (const std::bad_alloc&) {
    Report("out of memory");
  } catch (const std::runtime_error& e) {
    // This handler has to stay last: IoError and BrokenPipe derive from runtime_error and would be
    // caught here, the latter with a message it should not have.
    Report(outName + ": " + e.what());
  }
  // Every handler above ends up here, including the silent one for a broken pipe.
  return 1;
}

// Writes the generated sample clip, then runs the ordinary filter and preview commands on it, so
// the demo takes the same path as a user's own files. The first step that fails ends the run with
// its status, and files already finished stay in the directory.
int RunDemo(const CommandLine& cl) {
  const std::string& directory = cl.demoDirectory;
  std::error_code error;
  // A directory that already exists is no error; the error_code overload reports failures without
  // throwing.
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
      // The writer takes a frame as one block, so the planes are joined in the order Y, Cb, Cr;
      // the vector keeps its memory from frame to frame.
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

  // A copy, so that the filter settings and the other options given with the demo also apply to
  // both runs.
  CommandLine run = cl;
  run.mode = Mode::kFilter;
  run.input = sample;
  run.output = filtered;
  // Silences the progress meter, the note on progressive frames and the preview's own report; the
  // summary below takes their place.
  run.quiet = true;
  run.warnings.clear();
  if (const int status = RunFilter(run); status != 0) return status;
  // The input is still the sample, not the filtered file: RunPreview filters the frame itself to
  // draw the output panel.
  run.mode = Mode::kPreview;
  run.output = compare;
  run.frame = kDemoPreviewFrame;
  if (const int status = RunPreview(run); status != 0) return status;

  // Printed only once all three files are there, so a failed run claims none of them.
  std::printf("wrote %s (%d frames of %dx%d, 8-bit 4:2:0, interlaced in frames %d to %d)\n",
              sample.c_str(), kDemoFrames, kDemoWidth, kDemoHeight, kDemoInterlacedFirst,
              kDemoInterlacedLast);
  std::printf("wrote %s (the sample filtered with %s settings)\n", filtered.c_str(),
              SameFilterSettings(cl.settings, DefaultSettings()) ? "the default" : "the given");
  std::printf("wrote %s (frame %d: input, output / strength, combs)\n", compare.c_str(),
              kDemoPreviewFrame);
  return 0;
}

// Maps the arguments to one of the commands and returns the process's exit status; a usage error
// gives 2, like the refusals in RunFilter and RunPreview.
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
      // Filtering leaves the switch instead of returning inside it, so that the function ends in a
      // return on every path.
      break;
  }
  return RunFilter(cl);
}

}  // namespace quorvel
