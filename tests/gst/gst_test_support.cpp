// SPDX-License-Identifier: BSD-2-Clause
#include "tests/gst/gst_test_support.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/outside_program.h"

namespace qvgst {

// Generates synthetic video clips, runs the command and GStreamer pipelines in a shell, and
// compares the frames that come back. MakeClip produces tightly packed planes, Y4mStream or
// RawFrames turns them into a byte stream, and ParseY4m or CompareRaw takes the result apart.
// These steps must agree on PlaneShapes, the packed row bytes and row count of a plane, while a
// RawLayout adds offsets, strides and padding. One Settings list becomes both command options and
// element properties, so the two can be run alike. Comparisons return text, empty on a match; bad
// setup or malformed data throws.
TempDir::TempDir() {
  // mkdtemp replaces the six X in place, so it needs a writable buffer, and afterwards the pattern
  // holds the real directory name.
  std::string pattern = ScratchDir() + "/case-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + ScratchDir());
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing; a failed removal leaves the
  // directory behind.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ProcessResult RunShell(const std::string& line) {
  ProcessResult r;
  // The leading exec redirects the shell itself, so the redirections hold for all commands in the
  // line: stderr joins the captured output and stdin is empty.
  FILE* pipe = ::popen(("exec 2>&1 </dev/null; " + line).c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  // The pipe is read to its end first, so the child cannot block on a full pipe while pclose waits
  // for it.
  const int raw = ::pclose(pipe);
  // The status is the shell's. A signal that ends the shell gives -1; a program that dies under a
  // waiting shell shows as 128 plus the signal number.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

ProcessResult RunOutsideProgram(const std::string& line, bool prints) {
  qvtest::OutsideRun run;
  run.line = line;
  run.printsOutput = prints;
  const qvtest::OutsideResult r = qvtest::RunOutside(run);
  ProcessResult result;
  result.status = r.status;
  // The bare output is returned for a single attempt that neither hung nor came out empty. In the
  // other cases the full description takes its place, even when the status is 0.
  result.output = r.attempts > 1 || r.hung || r.empty ? qvtest::DescribeOutside(run, r) : r.output;
  return result;
}

// Splits the pipeline at " ! " and joins the parts again without the element: "a ! quorvel x=1 !
// b" becomes "a ! b". A pipeline that lacks the element comes back unchanged, which GstLaunch
// relies on.
std::string WithoutTheElement(const std::string& pipeline) {
  std::string kept;
  size_t at = 0;
  while (at <= pipeline.size()) {
    // After the last separator find returns npos, which min turns into the string's end; the step
    // of 3 then carries the position past the size and ends the loop.
    const size_t end = std::min(pipeline.find(" ! ", at), pipeline.size());
    const std::string part = pipeline.substr(at, end - at);
    // The space in the prefix keeps an element whose name merely starts with the same letters.
    if (part != "quorvel" && part.rfind("quorvel ", 0) != 0)
      kept += (kept.empty() ? "" : " ! ") + part;
    at = end + 3;
  }
  return kept;
}

std::string AlsoWithoutTheElement(const std::string& without, bool prints) {
  const ProcessResult r = RunOutsideProgram(without, prints);
  if (r.status == 0) return "\n[without the element the same run succeeds]";
  return "\n[without the element the same run fails too, status " + std::to_string(r.status) +
         ":\n" + r.output + "]";
}

ProcessResult GstLaunch(const std::string& pipeline, bool quiet) {
  const std::string program = quiet ? "gst-launch-1.0 -q " : "gst-launch-1.0 ";
  ProcessResult r = RunOutsideProgram(program + pipeline, false);
  const std::string without = WithoutTheElement(pipeline);
  // A failed run is repeated without the element, to show whether the element or its surroundings
  // are to blame. The status stays that of the first run, and a pipeline without the element is
  // not repeated.
  if (r.status != 0 && without != pipeline)
    r.output += AlsoWithoutTheElement(program + without, false);
  return r;
}

// Searches the library's own table by exact name and returns a reference into it, so a misspelt
// setting throws here.
const QuorvelSettingInfo& SettingInfo(const std::string& name) {
  for (int i = 0; i < quorvel_setting_count(); ++i) {
    const QuorvelSettingInfo* info = quorvel_setting_info(i);
    if (info && name == info->name) return *info;
  }
  throw std::runtime_error("the library has no setting " + name);
}

std::string ChoiceName(const std::string& name, int value) {
  const QuorvelSettingInfo& info = SettingInfo(name);
  if (info.kind != QUORVEL_CHOICE || value < info.minimum || value > info.maximum)
    throw std::runtime_error(name + "=" + std::to_string(value) + " names no choice");
  // The choices start at the minimum, not at zero: with a minimum of 1, value 3 reads choices[2].
  // The range check above keeps the index inside.
  return info.choices[value - info.minimum];
}

// Each option starts with a space, so the result can be appended straight to a command line:
// blur-threshold 80 gives " --blur-threshold=80".
std::string CommandOptions(const Settings& settings) {
  std::string s;
  for (const auto& [name, value] : settings) {
    if (name == "preview") {
      // A switch without a value, so zero is expressed by leaving it out.
      if (value) s += " --preview";
    } else if (name == "cpu") {
      if (value != QUORVEL_CPU_AUTO) s += " --cpu=" + ChoiceName(name, value);
    } else if (name == "interlace" && value == kInterlaceAuto) {
      s += " --interlace=auto";
    } else {
      s += " --" + name + "=" + std::to_string(value);
    }
  }
  return s;
}

// Unlike CommandOptions, this writes out all settings, including a zero preview and an automatic
// cpu.
std::string ElementProperties(const Settings& settings) {
  std::string s;
  for (const auto& [name, value] : settings) {
    const bool automatic = name == "interlace" && value == kInterlaceAuto;
    s += " " + name + "=" +
         (automatic       ? std::string("auto")
          : name == "cpu" ? ChoiceName(name, value)
                          : std::to_string(value));
  }
  return s;
}

// Turns successive changes into the full settings after each one. The changes {a=1}, {b=2}, {a=3}
// give {a=1}, {a=1,b=2}, {a=3,b=2}.
std::vector<Settings> SettingsInForce(const std::vector<Settings>& changes) {
  std::vector<Settings> in_force;
  Settings current;
  for (const Settings& change : changes) {
    for (const auto& [name, value] : change) {
      auto it = std::find_if(current.begin(), current.end(),
                             [&](const auto& setting) { return setting.first == name; });
      if (it == current.end()) {
        current.emplace_back(name, value);
      } else {
        // Overwriting in place keeps each name once and in the order of its first appearance.
        it->second = value;
      }
    }
    in_force.push_back(current);
  }
  return in_force;
}

std::string Describe(const Settings& settings) {
  const std::string s = ElementProperties(settings);
  return s.empty() ? "defaults" : s.substr(1);
}

namespace {

// Stateless and computed in unsigned arithmetic, which wraps, so a given input yields the same
// value on every run and platform.
uint64_t Mix(uint64_t z) {
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

uint64_t Hash(uint64_t seed, int f, int plane, int x, int y) {
  // The coordinates occupy separate bit ranges, x from bit 0, y from 20, plane from 40 and frame
  // from 48. Different samples thus get different keys while x and y stay below 2^20 and plane
  // below 256.
  return Mix(seed ^ Mix((uint64_t(f) << 48) ^ (uint64_t(plane) << 40) ^ (uint64_t(y) << 20) ^
                        uint64_t(x)));
}

const GstVideoFormatInfo* Info(GstVideoFormat format) {
  const GstVideoFormatInfo* info = gst_video_format_get_info(format);
  if (!info) throw std::runtime_error("unknown format");
  return info;
}

int Depth(GstVideoFormat format) {
  // The depth of component 0 stands for the whole format; MakeClip applies it to the chroma planes
  // too.
  return GST_VIDEO_FORMAT_INFO_DEPTH(Info(format), 0);
}

bool IsGray(GstVideoFormat format) {
  return GST_VIDEO_FORMAT_INFO_N_COMPONENTS(Info(format)) == 1;
}

// The Y4M colour tag the command reads for a format: 420jpeg, 422, 411,
// mono, 420p10, mono16, ...
std::string ColourTag(GstVideoFormat format) {
  const GstVideoFormatInfo* info = Info(format);
  std::string tag;
  if (IsGray(format)) {
    tag = "mono";
    // Deep gray returns here because its tag has no "p": mono16, but 420p10.
    if (Depth(format) > 8) return tag + std::to_string(Depth(format));
  } else {
    // These are shifts, not divisors: 1 halves the chroma size and 2 quarters it. Component 1
    // exists because gray was handled above.
    const int w = GST_VIDEO_FORMAT_INFO_W_SUB(info, 1), h = GST_VIDEO_FORMAT_INFO_H_SUB(info, 1);
    tag = w == 1 && h == 1 ? "420" : w == 1 ? "422" : w == 2 ? "411" : "444";
  }
  const int depth = Depth(format);
  if (depth > 8) return tag + "p" + std::to_string(depth);
  return tag == "420" ? "420jpeg" : tag;
}

// The luma of a textured clip in 8-bit units: a flat patch, a dark corner,
// a gradient with waves and grain, and scattered samples above white and
// below black.
double LumaAt(const Clip& c, uint64_t seed, int f, int x, int y, Content content) {
  const uint64_t h = Hash(seed, f, 0, x, y);
  // Grain lies between -0.5 and 0.5, so the factors below are the full width of the noise: 3 *
  // grain moves a sample by at most 1.5.
  const double grain = double(h % 1001) / 1000.0 - 0.5;
  // The outliers are chosen before any region, so they are scattered over the flat and dark
  // patches as well.
  if (h % 61 == 0) return 252;
  if (h % 67 == 0) return 4;
  // Combing appears in even frames and in the middle half of the width; odd frames keep the
  // ordinary picture.
  if (content == Content::kCombed && f % 2 == 0 && x >= c.width / 4 && x < 3 * c.width / 4) {
    // The two fields of a moving bar pattern, 6 pixels apart.
    const int left = c.width / 4 + (y % 2 ? 6 : 0) + 2 * f;
    // The shift of 6 is half the period of 12, so odd rows are bright where even rows are dark. In
    // frame 0 at x = width/4, an even row has 64 % 12 = 4 and gives 200, an odd row 58 % 12 = 10
    // and gives 45. Adding 64 keeps the remainder non-negative up to frame 29.
    return ((x - left + 64) % 12 < 6 ? 200 : 45) + 4 * grain;
  }
  if (x < c.width / 3 && y < c.height / 2) return 120 + 3 * grain;
  if (x >= 2 * c.width / 3 && y >= c.height / 2) return 26 + 6 * grain;
  return 70 + 90.0 * x / c.width + 18 * std::sin(0.45 * y + 0.7 * f) + 12 * grain;
}

// Chroma in 8-bit units: a skin tone top middle, near-neutral elsewhere.
double ChromaAt(const Clip& c, uint64_t seed, int f, int plane, int x, int y, int sx, int sy) {
  const uint64_t h = Hash(seed, f, plane, x, y);
  const double grain = double(h % 1001) / 1000.0 - 0.5;
  // Chroma positions are scaled back to luma positions, so the patch covers the same part of the
  // picture at any subsampling.
  const int px = x * sx, py = y * sy;
  if (px >= c.width / 3 && px < 2 * c.width / 3 && py < c.height / 2)
    return (plane == 1 ? 108 : 152) + 4 * grain;
  return 128 + 16 * grain;
}

void PutSample(std::string& row, int x, int depth, uint32_t v) {
  if (depth == 8) {
    row[x] = char(v);
  } else {
    // Deeper samples take two bytes, low byte first, with the value in the low bits.
    row[2 * x] = char(v & 0xff);
    row[2 * x + 1] = char(v >> 8);
  }
}

// An 8-bit value at `depth` bits with noise in the bits below the eighth.
uint32_t Scale(double v8, int depth, uint64_t h) {
  const int s = 1 << (depth - 8);
  // At 10 bits s is 4, so 200 becomes 800 plus 0 to 3. At 8 bits s is 1 and the remainder is 0, so
  // no noise is added.
  const double v = std::round(v8 * s) + double((h >> 20) % uint64_t(s));
  return uint32_t(std::clamp(v, 0.0, double((1 << depth) - 1)));
}

}  // namespace

// Gives one shape per component, which fits formats that keep each component in a plane of its
// own. Sizes are packed, without stride padding.
std::vector<PlaneShape> PlaneShapes(GstVideoFormat format, int width, int height) {
  const GstVideoFormatInfo* info = Info(format);
  std::vector<PlaneShape> shapes;
  for (guint c = 0; c < GST_VIDEO_FORMAT_INFO_N_COMPONENTS(info); ++c) {
    // The scaling rounds up, so a width of 65 halves to 33 and the odd column keeps its chroma.
    const size_t w = size_t(GST_VIDEO_SUB_SCALE(GST_VIDEO_FORMAT_INFO_W_SUB(info, c), width));
    const size_t h = size_t(GST_VIDEO_SUB_SCALE(GST_VIDEO_FORMAT_INFO_H_SUB(info, c), height));
    shapes.push_back({w * size_t(GST_VIDEO_FORMAT_INFO_PSTRIDE(info, c)), h});
  }
  return shapes;
}

// The content depends only on the arguments, so the same seed reproduces the same clip. The size
// must be set before the loops, since LumaAt and ChromaAt read it from the clip.
Clip MakeClip(GstVideoFormat format, int width, int height, Range range, int frames,
              Content content, uint64_t seed) {
  Clip c;
  c.format = format;
  c.width = width;
  c.height = height;
  c.range = range;
  const GstVideoFormatInfo* info = Info(format);
  const int depth = Depth(format);
  const std::vector<PlaneShape> shapes = PlaneShapes(format, width, height);
  for (int f = 0; f < frames; ++f) {
    Frame frame;
    for (size_t p = 0; p < shapes.size(); ++p) {
      const int sx = 1 << GST_VIDEO_FORMAT_INFO_W_SUB(info, p);
      const int sy = 1 << GST_VIDEO_FORMAT_INFO_H_SUB(info, p);
      const int pw = int(shapes[p].row_bytes) / (depth == 8 ? 1 : 2);
      std::string plane;
      for (size_t y = 0; y < shapes[p].rows; ++y) {
        std::string row(shapes[p].row_bytes, '\0');
        for (int x = 0; x < pw; ++x) {
          // Adding 8 to the plane keeps this noise independent of the grain, which hashes the
          // plain plane numbers.
          const uint64_t h = Hash(seed, f, int(p) + 8, x, int(y));
          const double v8 = p == 0 ? LumaAt(c, seed, f, x, int(y), content)
                                   : ChromaAt(c, seed, f, int(p), x, int(y), sx, sy);
          PutSample(row, x, depth, Scale(v8, depth, h));
        }
        plane += row;
      }
      frame.push_back(std::move(plane));
    }
    c.frames.push_back(std::move(frame));
  }
  return c;
}

std::string RawFormatName(GstVideoFormat format) {
  GEnumClass* formats = static_cast<GEnumClass*>(g_type_class_ref(GST_TYPE_VIDEO_FORMAT));
  const GEnumValue* value = g_enum_get_value(formats, format);
  // The nick belongs to the enum class, so it is copied before the class is released. An unknown
  // format gives an empty name.
  std::string nick = value ? value->value_nick : "";
  g_type_class_unref(formats);
  return nick;
}

RawLayout DefaultLayout(GstVideoFormat format, int width, int height) {
  GstVideoInfo info;
  gst_video_info_init(&info);
  if (!gst_video_info_set_format(&info, format, guint(width), guint(height)))
    throw std::runtime_error("gst_video_info_set_format failed");
  // A frame ends with its last plane's last row, as rawvideoparse counts it;
  // GstVideoInfo's size holds one row more for some formats (I422_10LE).
  const std::vector<PlaneShape> shapes = PlaneShapes(format, width, height);
  RawLayout layout;
  for (guint p = 0; p < GST_VIDEO_INFO_N_PLANES(&info); ++p) {
    layout.offset.push_back(GST_VIDEO_INFO_PLANE_OFFSET(&info, p));
    layout.stride.push_back(size_t(GST_VIDEO_INFO_PLANE_STRIDE(&info, p)));
    // For I420 at 64x48 the planes start at 0, 3072 and 3840, and the last one ends at 3840 + 32 *
    // 24 = 4608, the frame size.
    layout.frame_size =
        std::max(layout.frame_size, layout.offset[p] + layout.stride[p] * shapes[p].rows);
  }
  return layout;
}

// Planes follow one another, with the extra bytes after each row, the last included. I420 at 64x48
// with 16 extra has strides 80, 48, 48, offsets 0, 3840, 4992 and a frame size of 6144.
RawLayout PaddedLayout(GstVideoFormat format, int width, int height, size_t extra_stride) {
  const std::vector<PlaneShape> shapes = PlaneShapes(format, width, height);
  RawLayout layout;
  for (const PlaneShape& s : shapes) {
    layout.offset.push_back(layout.frame_size);
    layout.stride.push_back(s.row_bytes + extra_stride);
    layout.frame_size += (s.row_bytes + extra_stride) * s.rows;
  }
  return layout;
}

namespace {

std::string List(const std::vector<size_t>& values) {
  std::ostringstream s;
  // The single quotes stop the shell from taking the angle brackets of the array as redirections.
  s << "'<";
  for (size_t i = 0; i < values.size(); ++i) s << (i ? "," : "") << values[i];
  s << ">'";
  return s.str();
}

}  // namespace

// A null layout leaves strides, offsets and frame size to rawvideoparse's defaults.
std::string RawVideoParse(const Clip& clip, const RawLayout* layout) {
  std::string s = "rawvideoparse format=" + RawFormatName(clip.format) +
                  " width=" + std::to_string(clip.width) +
                  " height=" + std::to_string(clip.height) + " framerate=25/1";
  const bool gray = IsGray(clip.format);
  // The first of the four numbers carries the range, 2 for limited and 1 for full. Any other range
  // sets no colorimetry.
  if (clip.range == Range::kLimited) s += gray ? " colorimetry=2:0:0:0" : " colorimetry=bt601";
  if (clip.range == Range::kFull) s += gray ? " colorimetry=1:0:0:0" : " colorimetry=1:4:0:0";
  if (clip.interlaced) s += " interlaced=true top-field-first=true";
  if (layout) {
    s += " plane-strides=" + List(layout->stride) + " plane-offsets=" + List(layout->offset) +
         " frame-size=" + std::to_string(layout->frame_size);
  }
  return s;
}

std::string RawFrames(const Clip& clip, const RawLayout& layout) {
  return RawFrames(clip.frames, layout, PlaneShapes(clip.format, clip.width, clip.height));
}

std::string RawFrames(const std::vector<Frame>& frames, const RawLayout& layout,
                      const std::vector<PlaneShape>& shapes) {
  std::string raw;
  for (const Frame& frame : frames) {
    std::string bytes(layout.frame_size, '\0');
    // Padding gets a pattern that varies with position, starting 0x5a, 0x5d, so CompareRaw can
    // notice padding that was cleared or moved. It restarts with each frame.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(0x5a ^ (i * 7));
    for (size_t p = 0; p < shapes.size(); ++p) {
      for (size_t y = 0; y < shapes[p].rows; ++y) {
        // The replacement is as long as what it replaces, so the frame keeps its size and the
        // padding around the row stays.
        bytes.replace(layout.offset[p] + y * layout.stride[p], shapes[p].row_bytes,
                      frame[p].substr(y * shapes[p].row_bytes, shapes[p].row_bytes));
      }
    }
    raw += bytes;
  }
  return raw;
}

std::string Y4mStream(const Clip& clip) {
  std::string s = "YUV4MPEG2 W" + std::to_string(clip.width) + " H" + std::to_string(clip.height) +
                  " F25:1 " +
                  (!clip.frame_interlaced.empty() ? "Im"
                   : clip.interlaced              ? "It"
                                                  : "Ip") +
                  " A1:1 C" + ColourTag(clip.format);
  if (clip.range == Range::kLimited) s += " XCOLORRANGE=LIMITED";
  if (clip.range == Range::kFull) s += " XCOLORRANGE=FULL";
  s += "\n";
  for (size_t f = 0; f < clip.frames.size(); ++f) {
    s += "FRAME";
    // Frames past the end of the flags get a bare FRAME line.
    if (f < clip.frame_interlaced.size()) s += clip.frame_interlaced[f] ? " Itip" : " I1pp";
    s += "\n";
    for (const std::string& plane : clip.frames[f]) s += plane;
  }
  return s;
}

// Of the stream header only the magic word is checked, so the caller's shapes must match the
// format and size. A header with nothing after it gives no frames.
std::vector<Frame> ParseY4m(const std::string& stream, const std::vector<PlaneShape>& shapes) {
  std::vector<Frame> frames;
  size_t at = stream.find('\n');
  if (stream.rfind("YUV4MPEG2 ", 0) != 0 || at == std::string::npos)
    throw std::runtime_error("not a Y4M stream");
  ++at;
  while (at < stream.size()) {
    const size_t end = stream.find('\n', at);
    // The search stops at the newline, so parameters after FRAME are skipped.
    if (end == std::string::npos || stream.compare(at, 5, "FRAME") != 0)
      throw std::runtime_error("bad FRAME line");
    at = end + 1;
    Frame frame;
    for (const PlaneShape& s : shapes) {
      const size_t n = s.row_bytes * s.rows;
      // Checked first because substr would quietly return a shorter plane.
      if (at + n > stream.size()) throw std::runtime_error("truncated frame");
      frame.push_back(stream.substr(at, n));
      // Planes are stepped over by size, since sample bytes may themselves equal a newline.
      at += n;
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::vector<Frame> CommandOutput(const Clip& clip, const Settings& settings) {
  // The directory lasts until the function returns, so the output is read and parsed before its
  // files are removed.
  TempDir dir;
  WriteFile(dir / "in.y4m", Y4mStream(clip));
  const ProcessResult r = RunShell(CommandPath() + " --quiet" + CommandOptions(settings) + " '" +
                                   (dir / "in.y4m") + "' '" + (dir / "out.y4m") + "'");
  if (r.status != 0) throw std::runtime_error("the command failed: " + r.output);
  return ParseY4m(ReadFile(dir / "out.y4m"), PlaneShapes(clip.format, clip.width, clip.height));
}

std::string CompareRaw(const std::string& raw, const RawLayout& layout,
                       const std::vector<PlaneShape>& shapes, const std::vector<Frame>& expected,
                       const std::string& input) {
  if (raw.size() != expected.size() * layout.frame_size ||
      (!input.empty() && input.size() != raw.size())) {
    return "the output holds " + std::to_string(raw.size()) + " bytes, not " +
           std::to_string(expected.size()) + " frames of " + std::to_string(layout.frame_size);
  }
  // The expected file: the input's bytes, the samples replaced.
  std::string want = input.empty() ? raw : input;
  for (size_t f = 0; f < expected.size(); ++f) {
    for (size_t p = 0; p < shapes.size(); ++p) {
      for (size_t y = 0; y < shapes[p].rows; ++y) {
        want.replace(f * layout.frame_size + layout.offset[p] + y * layout.stride[p],
                     shapes[p].row_bytes,
                     expected[f][p].substr(y * shapes[p].row_bytes, shapes[p].row_bytes));
      }
    }
  }
  // This form of mismatch assumes raw is at least as long as want, which the size check at the top
  // ensures.
  const auto diff = std::mismatch(want.begin(), want.end(), raw.begin());
  if (diff.first == want.end()) return "";
  const size_t i = size_t(diff.first - want.begin());
  const size_t f = i / layout.frame_size, in_frame = i % layout.frame_size;
  std::string where = "frame " + std::to_string(f) + ", byte " + std::to_string(in_frame);
  // Offsets rise with the plane, so going backwards the first one at or below the byte is its
  // plane. With offsets 0, 3072, 3840 and a stride of 32, byte 3882 is plane 2, row 1, byte 10.
  for (size_t p = shapes.size(); p-- > 0;) {
    if (in_frame >= layout.offset[p]) {
      const size_t y = (in_frame - layout.offset[p]) / layout.stride[p];
      const size_t x = (in_frame - layout.offset[p]) % layout.stride[p];
      where = "frame " + std::to_string(f) + ", plane " + std::to_string(p) + ", row " +
              std::to_string(y) + ", byte " + std::to_string(x) +
              (x >= shapes[p].row_bytes || y >= shapes[p].rows ? " (padding)" : "");
      break;
    }
  }
  // The casts print the bytes as numbers from 0 to 255 rather than as characters.
  return where + ": " + std::to_string(uint8_t(*diff.second)) + " instead of " +
         std::to_string(uint8_t(*diff.first));
}

std::string CompareFrames(const std::vector<Frame>& actual, const std::vector<Frame>& expected) {
  if (actual.size() != expected.size()) {
    return std::to_string(actual.size()) + " frames instead of " + std::to_string(expected.size());
  }
  for (size_t f = 0; f < actual.size(); ++f) {
    for (size_t p = 0; p < expected[f].size(); ++p) {
      // The size test comes first, so a missing plane is reported as a difference instead of being
      // read.
      if (p >= actual[f].size() || actual[f][p] != expected[f][p]) {
        return "frame " + std::to_string(f) + ", plane " + std::to_string(p) + " differs";
      }
    }
  }
  return "";
}

// Looks at the first plane of the frames both lists share; a differing frame count alone gives
// false. It lets a test confirm that the filter changed something before it compares results.
bool LumaDiffers(const std::vector<Frame>& a, const std::vector<Frame>& b) {
  for (size_t f = 0; f < std::min(a.size(), b.size()); ++f) {
    if (a[f][0] != b[f][0]) return true;
  }
  return false;
}

}  // namespace qvgst
