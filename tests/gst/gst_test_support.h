// SPDX-License-Identifier: BSD-2-Clause
// What the element's tests share: clips made in code, written as Y4M for the
// command and as raw frames in GStreamer's layout for rawvideoparse, runs of
// gst-launch-1.0 and of the command, and frame-by-frame comparisons.
#pragma once

#include <gst/video/video.h>
#include <quorvel/quorvel.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"

namespace qvgst {

// Where main() put the registry, the build's plug-in folder and the command.
const std::string& ScratchDir();
std::string PluginDir();
std::string CommandPath();

using qvtest::ReadFile;
using qvtest::WriteFile;

// A folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct ProcessResult {
  int status = -1;     // the exit status, or -1 when a signal ended the process
  std::string output;  // stdout and stderr together
};

// Runs a shell command line, its output captured.
ProcessResult RunShell(const std::string& line);

// Settings by the command's option names, in order; values as the command
// takes them (check boxes 0 or 1).
// interlace takes auto as well: kInterlaceAuto stands for it.
// cpu: a QUORVEL_CPU_ level, given to both by its name; auto, the command's
// default, by no option.
using Settings = std::vector<std::pair<std::string, int>>;
constexpr int kInterlaceAuto = 2;
// The library's setting `name`; throws for a name it does not have.
const QuorvelSettingInfo& SettingInfo(const std::string& name);
// The name of a choice's value ("scalar" for cpu 1).
std::string ChoiceName(const std::string& name, int value);
std::string CommandOptions(const Settings& settings);     // --name=value ..., --preview
std::string ElementProperties(const Settings& settings);  // name=value ...
std::string Describe(const Settings& settings);
// The settings in force at each frame when frame i's entry changes those
// before it (a name given again takes its new value).
std::vector<Settings> SettingsInForce(const std::vector<Settings>& changes);

// The samples of a clip: per frame, per plane, rows without padding.
using Frame = std::vector<std::string>;

enum class Range { kLimited, kFull, kUnstated };

struct Clip {
  GstVideoFormat format = GST_VIDEO_FORMAT_UNKNOWN;
  int width = 0, height = 0;
  Range range = Range::kLimited;
  bool interlaced = false;  // marked interlaced in the caps and the Y4M header
  // When not empty, a mixed stream (Y4M Im): whether each frame is
  // interlaced, in its FRAME parameters and its buffer's flag.
  std::vector<bool> frame_interlaced;
  std::vector<Frame> frames;
};

// What a clip holds: textured luma with flat, dark, skin-toned and bright
// parts, noise in every bit; kCombed adds field motion (combs) to the even
// frames only.
enum class Content { kTextured, kCombed };

Clip MakeClip(GstVideoFormat format, int width, int height, Range range, int frames,
              Content content, uint64_t seed);

// The planes of a format at a size: count, and each one's row bytes and rows.
struct PlaneShape {
  size_t row_bytes, rows;
};
std::vector<PlaneShape> PlaneShapes(GstVideoFormat format, int width, int height);

// The format's name among rawvideoparse's format values ("i420-10le").
std::string RawFormatName(GstVideoFormat format);

// A raw file's frame layout: GStreamer's default (rows rounded up to 4
// bytes), or each row padded by `extra_stride` bytes more.
struct RawLayout {
  size_t frame_size = 0;
  std::vector<size_t> offset, stride;
};
RawLayout DefaultLayout(GstVideoFormat format, int width, int height);
RawLayout PaddedLayout(GstVideoFormat format, int width, int height, size_t extra_stride);

// rawvideoparse with the clip's format, size, range, field marking and,
// unless `layout` is the default one, its strides and offsets.
std::string RawVideoParse(const Clip& clip, const RawLayout* layout = nullptr);

// The clip's frames in `layout`; padding bytes hold a pattern of their own.
std::string RawFrames(const Clip& clip, const RawLayout& layout);
// The same for frames of `shapes`.
std::string RawFrames(const std::vector<Frame>& frames, const RawLayout& layout,
                      const std::vector<PlaneShape>& shapes);

// The clip as a Y4M stream of the command's tags (C420p10, XCOLORRANGE=FULL).
std::string Y4mStream(const Clip& clip);

// The frames of a Y4M stream whose planes have `shapes`.
std::vector<Frame> ParseY4m(const std::string& stream, const std::vector<PlaneShape>& shapes);

// The command's output for the clip with `settings`.
std::vector<Frame> CommandOutput(const Clip& clip, const Settings& settings);

// Compares raw frames in `layout` with `expected` frame by frame, plane by
// plane, row by row; the padding must be what `input` (the same layout) had,
// unless `input` is empty.
// Returns "" or a description of the first difference.
std::string CompareRaw(const std::string& raw, const RawLayout& layout,
                       const std::vector<PlaneShape>& shapes, const std::vector<Frame>& expected,
                       const std::string& input);

// "" when the two lists of frames are equal, else where they first differ.
std::string CompareFrames(const std::vector<Frame>& actual, const std::vector<Frame>& expected);

// True when some frame's luma differs between the two.
bool LumaDiffers(const std::vector<Frame>& a, const std::vector<Frame>& b);

// An outside program's command line under a time limit, run once more, with
// a note on stderr, when it hangs or, if it `prints`, ends well with no
// output.
ProcessResult RunOutsideProgram(const std::string& line, bool prints);

// gst-launch-1.0, quietly unless `quiet` is false (warnings are printed only
// then), with the test's registry and plug-in path. When it fails, the
// output ends with what the same pipeline did without the element.
ProcessResult GstLaunch(const std::string& pipeline, bool quiet = true);

// `pipeline` without its quorvel elements: "a ! quorvel x=1 ! b" -> "a ! b".
std::string WithoutTheElement(const std::string& pipeline);

// What a failed run's message adds: whether `line` fails as well when
// `without` (the same run without the element) is run instead.
std::string AlsoWithoutTheElement(const std::string& without, bool prints);

}  // namespace qvgst
