// SPDX-License-Identifier: BSD-2-Clause
#include "tests/obs/obs_test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/outside_program.h"

namespace qvobs {

// Supplies what a test needs to compare the OBS filter with a reference. MakeFrame draws a frame
// as planes of 16-bit samples, ObsBytes lays it out as OBS holds it, and RunHost runs a script in
// the host and returns its output and recorded bytes. FromObsBytes turns such bytes back into
// planes. Expected filters the same planes through the command, or through the library for RGB,
// and Compare names the first difference. One list of settings is written out in three forms, so
// that the host, the command and the library can get equal values.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-obs-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Errors while deleting are dropped: an exception that leaves a destructor would end the whole
// test program.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string DataDir() {
  return QV_OBS_DATA_DIR;
}

// Each row gives the OBS name, the Y4M colour tag, the library's layout, the bit depth and the
// chroma divisors across and down. Divisors of 0 mean that there are no chroma planes.
const std::vector<Format>& FilteredFormats() {
  // Some rows share a layout: NV12 and P010 differ in bit depth only, and BGRX is handled as BGRA.
  // The table is static, so references from FormatNamed stay valid.
  static const std::vector<Format> formats = {
      {"I420", "420jpeg", QUORVEL_420, 8, 2, 2},  {"I422", "422", QUORVEL_422, 8, 2, 1},
      {"I444", "444", QUORVEL_444, 8, 1, 1},      {"I010", "420p10", QUORVEL_420, 10, 2, 2},
      {"I210", "422p10", QUORVEL_422, 10, 2, 1},  {"I412", "444p12", QUORVEL_444, 12, 1, 1},
      {"NV12", "420jpeg", QUORVEL_NV12, 8, 2, 2}, {"P010", "420p10", QUORVEL_NV12, 10, 2, 2},
      {"YUY2", "422", QUORVEL_YUYV, 8, 2, 1},     {"UYVY", "422", QUORVEL_UYVY, 8, 2, 1},
      {"YVYU", "422", QUORVEL_YVYU, 8, 2, 1},     {"Y800", "mono", QUORVEL_MONO, 8, 0, 0},
      {"RGBA", "", QUORVEL_RGBA, 8, 0, 0},        {"BGRA", "", QUORVEL_BGRA, 8, 0, 0},
      {"BGRX", "", QUORVEL_BGRA, 8, 0, 0},
  };
  return formats;
}

const Format& FormatNamed(const std::string& name) {
  for (const Format& f : FilteredFormats())
    if (name == f.name) return f;
  throw std::runtime_error("no format " + name);
}

namespace {

bool IsRgb(const Format& f) {
  return f.layout == QUORVEL_RGBA || f.layout == QUORVEL_BGRA;
}
bool IsPacked422(const Format& f) {
  return f.layout == QUORVEL_YUYV || f.layout == QUORVEL_UYVY || f.layout == QUORVEL_YVYU;
}
bool IsSemiPlanar(const Format& f) {
  return f.layout == QUORVEL_NV12;
}

// Only a divisor of 2 halves, rounding up: width 5 gives 3. A format without chroma gets the full
// width back, so callers look at chroma_x before they use the result.
int ChromaWidth(const Format& f, int w) {
  return f.chroma_x == 2 ? (w + 1) / 2 : w;
}
int ChromaHeight(const Format& f, int h) {
  return f.chroma_y == 2 ? (h + 1) / 2 : h;
}

// A hash without state: equal input gives equal output, so the same seed draws the same frame in
// each run. The unsigned arithmetic wraps by design.
uint64_t Mix(uint64_t z) {
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// A value in 8-bit units at `depth` bits, the bits below the eighth noise.
uint16_t Sample(double v8, int depth, uint64_t h) {
  // At 10 bits shift is 2: 70.5 becomes 282 plus a noise of 0 to 3. At 8 bits there is no noise,
  // only rounding.
  const int shift = depth - 8;
  long v = std::lround(v8 * (1 << shift)) + (shift ? long(h % (1u << shift)) : 0);
  // Holds the result in the range of the depth, 0 to 1023 at 10 bits, since callers may pass
  // values below 0 or above 255.
  return uint16_t(std::clamp(v, 0L, (1L << depth) - 1));
}

// Two-byte samples go low byte first, and Get reads them in the same order.
void Put(std::string& s, size_t at, int bytes, uint16_t v) {
  s[at] = char(v & 0xff);
  if (bytes == 2) s[at + 1] = char(v >> 8);
}
uint16_t Get(const std::string& s, size_t at, int bytes) {
  // The cast to uint8_t comes first: where char is signed, a byte from 0x80 up would otherwise
  // spread its sign over the high bits.
  const uint16_t lo = uint8_t(s[at]);
  return bytes == 2 ? uint16_t(lo | uint8_t(s[at + 1]) << 8) : lo;
}

// The byte offsets of Y0, U, Y1, V in a packed 4:2:2 pair.
void PackedOrder(const Format& f, int* y0, int* u, int* y1, int* v) {
  // Any other layout leaves the four offsets unset, so callers test IsPacked422 first.
  if (f.layout == QUORVEL_YUYV) *y0 = 0, *u = 1, *y1 = 2, *v = 3;
  if (f.layout == QUORVEL_UYVY) *u = 0, *y0 = 1, *v = 2, *y1 = 3;
  if (f.layout == QUORVEL_YVYU) *y0 = 0, *v = 1, *y1 = 2, *u = 3;
}

}  // namespace

// Draws regions of different character: a flat area at the top left, a dark one at the bottom
// right, a slope with waves elsewhere, and single very bright or dark pixels strewn over all of
// them. The seed changes the noise and the phase of the waves.
Planes MakeFrame(const Format& f, int w, int h, bool full_range, uint64_t seed) {
  Planes p;
  p.width = w, p.height = h;
  // Full range stretches the limited scale: 16 goes to 0, and 235 to 219 * 255 / 219 = 255.
  const double lo = full_range ? 0 : 16, span = full_range ? 255.0 / 219 : 1;
  auto luma = [&](int x, int y, uint64_t hash) {
    const double grain = double(hash % 1001) / 1000.0 - 0.5;
    double v;
    // About one pixel in 61 is bright, and about one in 67 of the rest is dark. Stretched to full
    // range, 250 becomes about 272 and 6 about -12, which later clamping brings back into range.
    if (hash % 61 == 0)
      v = 250;
    else if (hash % 67 == 0)
      v = 6;
    else if (x < w / 3 && y < h / 2)
      v = 120 + 3 * grain;
    else if (x >= 2 * w / 3 && y >= h / 2)
      v = 26 + 6 * grain;
    else
      v = 70 + 90.0 * x / w + 18 * std::sin(0.45 * y + 0.7 * double(seed % 7)) + 12 * grain;
    return full_range ? (v - 16) * span + lo : v;
  };
  if (IsRgb(f)) {
    std::vector<uint16_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The row sits above bit 20 and the column below it, so that each pixel of a frame less
        // than 2^20 wide hashes a different number.
        const uint64_t hash = Mix(seed ^ (uint64_t(y) << 20) ^ uint64_t(x));
        const double v = luma(x, y, hash);
        // The three colours are v - 9, v and v + 9, so they differ and a swap of channels shows.
        // The fourth is v + 255, which the clamp holds at 255 unless v is negative.
        for (int c = 0; c < 4; ++c)
          rgba[(size_t(y) * w + x) * 4 + c] =
              Sample(std::clamp(v + (c == 3 ? 255 : (c - 1) * 9.0), 0.0, 255.0), 8, 0);
      }
    p.plane.push_back(rgba);
    return p;
  }
  std::vector<uint16_t> y(size_t(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const uint64_t hash = Mix(seed ^ (uint64_t(r) << 20) ^ uint64_t(c));
      // The noise in the low bits takes higher bits of the hash than the grain's remainder does.
      y[size_t(r) * w + c] = Sample(luma(c, r, hash), f.bit_depth, hash >> 20);
    }
  p.plane.push_back(y);
  if (f.chroma_x == 0) return p;
  const int cw = ChromaWidth(f, w), ch = ChromaHeight(f, h);
  for (int plane = 1; plane <= 2; ++plane) {
    std::vector<uint16_t> c(size_t(cw) * ch);
    for (int r = 0; r < ch; ++r)
      for (int x = 0; x < cw; ++x) {
        // The plane number goes in at bit 40, above row and column, so that U and V get different
        // noise.
        const uint64_t hash = Mix(seed ^ (uint64_t(plane) << 40) ^ (uint64_t(r) << 20) ^ x);
        const double grain = double(hash % 1001) / 1000.0 - 0.5;
        // Maps the chroma position back to luma pixels, so that the region below lies at the same
        // place in the picture for each subsampling.
        const int px = x * f.chroma_x, py = r * f.chroma_y;
        const bool skin = px >= w / 3 && px < 2 * w / 3 && py < h / 2;
        c[size_t(r) * cw + x] =
            Sample((skin ? (plane == 1 ? 108 : 152) : 128) + (skin ? 4 : 16) * grain, f.bit_depth,
                   hash >> 20);
      }
    p.plane.push_back(c);
  }
  return p;
}

// The size without padding, which ObsBytes fills and FromObsBytes demands. At 5x3, I420 takes 15 +
// 2 * 6 = 27 bytes and YUY2 3 * 4 * 3 = 36.
size_t ObsFrameSize(const Format& f, int w, int h) {
  const int bytes = f.bit_depth > 8 ? 2 : 1;
  if (IsRgb(f)) return size_t(w) * h * 4;
  if (IsPacked422(f)) return size_t((w + 1) / 2) * 4 * h;
  size_t n = size_t(w) * h * bytes;
  if (f.chroma_x) n += 2 * size_t(ChromaWidth(f, w)) * ChromaHeight(f, h) * bytes;
  return n;
}

std::string ObsBytes(const Format& f, const Planes& p) {
  const int w = p.width, h = p.height, bytes = f.bit_depth > 8 ? 2 : 1;
  std::string s(ObsFrameSize(f, w, h), '\0');
  if (IsRgb(f)) {
    for (size_t i = 0; i < p.plane[0].size(); ++i) s[i] = char(p.plane[0][i]);
    return s;
  }
  const int cw = ChromaWidth(f, w), ch = ChromaHeight(f, h);
  if (IsPacked422(f)) {
    int y0, u, y1, v;
    PackedOrder(f, &y0, &u, &y1, &v);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < cw; ++x) {
        const size_t at = (size_t(r) * cw + x) * 4;
        s[at + y0] = char(p.plane[0][size_t(r) * w + 2 * x]);
        // With an odd width the last group has no second pixel. Its byte is written as 0, and
        // FromObsBytes leaves it out, so what a filter puts there is not compared.
        s[at + y1] = char(2 * x + 1 < w ? p.plane[0][size_t(r) * w + 2 * x + 1] : 0);
        s[at + u] = char(p.plane[1][size_t(r) * cw + x]);
        s[at + v] = char(p.plane[2][size_t(r) * cw + x]);
      }
    return s;
  }
  // P010 holds each sample in the high bits of its word.
  const int shift = IsSemiPlanar(f) ? 16 - f.bit_depth : 0;
  // Only P010 is shifted: the 10-bit sample 0x3ff becomes 0xffc0. NV12 is also semi-planar but
  // must stay as it is, hence the test of the depth.
  const int lshift = IsSemiPlanar(f) && f.bit_depth > 8 ? shift : 0;
  for (size_t i = 0; i < p.plane[0].size(); ++i)
    Put(s, i * bytes, bytes, uint16_t(p.plane[0][i] << lshift));
  size_t at = p.plane[0].size() * bytes;
  if (IsSemiPlanar(f)) {
    // U and V of one position stand side by side, so index i covers two samples.
    for (size_t i = 0; i < size_t(cw) * ch; ++i) {
      Put(s, at + 2 * i * bytes, bytes, uint16_t(p.plane[1][i] << lshift));
      Put(s, at + (2 * i + 1) * bytes, bytes, uint16_t(p.plane[2][i] << lshift));
    }
    return s;
  }
  // Planar chroma follows luma directly. A mono frame has just one plane, and the loop does
  // nothing.
  for (size_t k = 1; k < p.plane.size(); ++k)
    for (size_t i = 0; i < p.plane[k].size(); ++i, at += bytes) Put(s, at, bytes, p.plane[k][i]);
  return s;
}

Planes FromObsBytes(const Format& f, int w, int h, const std::string& s) {
  // Anything but exactly one frame is refused, so a caller with several recorded frames has to cut
  // them apart first.
  if (s.size() != ObsFrameSize(f, w, h)) throw std::runtime_error("a frame of the wrong size");
  Planes p;
  p.width = w, p.height = h;
  const int bytes = f.bit_depth > 8 ? 2 : 1;
  if (IsRgb(f)) {
    p.plane.emplace_back(s.size());
    for (size_t i = 0; i < s.size(); ++i) p.plane[0][i] = uint8_t(s[i]);
    return p;
  }
  const int cw = ChromaWidth(f, w), ch = ChromaHeight(f, h);
  p.plane.emplace_back(size_t(w) * h);
  // Keeps the luma plane made above and adds two chroma planes of zeros to be filled.
  if (f.chroma_x) p.plane.resize(3, std::vector<uint16_t>(size_t(cw) * ch));
  if (IsPacked422(f)) {
    int y0, u, y1, v;
    PackedOrder(f, &y0, &u, &y1, &v);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < cw; ++x) {
        const size_t at = (size_t(r) * cw + x) * 4;
        p.plane[0][size_t(r) * w + 2 * x] = uint8_t(s[at + y0]);
        if (2 * x + 1 < w) p.plane[0][size_t(r) * w + 2 * x + 1] = uint8_t(s[at + y1]);
        p.plane[1][size_t(r) * cw + x] = uint8_t(s[at + u]);
        p.plane[2][size_t(r) * cw + x] = uint8_t(s[at + v]);
      }
    return p;
  }
  // Low bits of P010 words must be zero: kept in the value, so that a
  // word with low bits set differs from the command's sample.
  const int shift = IsSemiPlanar(f) && f.bit_depth > 8 ? 16 - f.bit_depth : 0;
  auto value = [&](size_t at) {
    const uint16_t word = Get(s, at, bytes);
    // 0xffc0 gives 0x3ff again, but 0xffc1 gives 0xffff, which no 10-bit sample can equal, so
    // Compare reports it.
    return shift && (word & ((1 << shift) - 1)) ? uint16_t(0xffff) : uint16_t(word >> shift);
  };
  for (size_t i = 0; i < p.plane[0].size(); ++i) p.plane[0][i] = value(i * bytes);
  size_t at = p.plane[0].size() * bytes;
  if (IsSemiPlanar(f)) {
    for (size_t i = 0; i < size_t(cw) * ch; ++i) {
      p.plane[1][i] = value(at + 2 * i * bytes);
      p.plane[2][i] = value(at + (2 * i + 1) * bytes);
    }
    return p;
  }
  for (size_t k = 1; k < p.plane.size(); ++k)
    for (size_t i = 0; i < p.plane[k].size(); ++i, at += bytes) p.plane[k][i] = Get(s, at, bytes);
  return p;
}

// Each option brings its own leading blank, so the text can be put right behind the command, also
// when it is empty.
std::string CommandOptions(const Settings& settings) {
  std::string s;
  for (const auto& [name, value] : settings) s += " --" + name + "=" + std::to_string(value);
  return s;
}

// Blanks stand only between the pairs, in the form that the host's settings step splits.
std::string HostSettings(const Settings& settings) {
  std::string s;
  for (const auto& [name, value] : settings)
    s += (s.empty() ? "" : " ") + name + "=" + std::to_string(value);
  return s;
}

// Starts from the library's defaults, so the list needs to name only what differs. A refused name
// or value throws, so it cannot pass unnoticed as a default.
QuorvelSettings LibrarySettings(const Settings& settings) {
  QuorvelSettings s;
  quorvel_default_settings(&s);
  for (const auto& [name, value] : settings)
    if (quorvel_settings_set(&s, name.c_str(), value) != QUORVEL_OK)
      throw std::runtime_error("the library refuses " + name + "=" + std::to_string(value));
  return s;
}

namespace {

std::string Y4m(const Format& f, const std::vector<Planes>& frames, bool full_range) {
  // The header takes its size from the first frame, so the list must not be empty and all frames
  // need the same size.
  std::string s = "YUV4MPEG2 W" + std::to_string(frames[0].width) + " H" +
                  std::to_string(frames[0].height) + " F30:1 I? A1:1 C" + f.y4m +
                  (full_range ? " XCOLORRANGE=FULL" : " XCOLORRANGE=LIMITED") + "\n";
  const int bytes = f.bit_depth > 8 ? 2 : 1;
  for (const Planes& p : frames) {
    s += "FRAME\n";
    for (const auto& plane : p.plane)
      for (uint16_t v : plane) {
        s += char(v & 0xff);
        if (bytes == 2) s += char(v >> 8);
      }
  }
  return s;
}

// Reads the samples back with the plane sizes of shape, whose own values are all overwritten. Only
// the size of the planes matters, not their content.
std::vector<Planes> ParseY4m(const Format& f, const std::string& s, const Planes& shape) {
  std::vector<Planes> frames;
  const int bytes = f.bit_depth > 8 ? 2 : 1;
  size_t at = s.find('\n');
  // At the top of the loop, at stands on the byte before a FRAME line; for the first frame that is
  // the line break ending the header.
  while (at != std::string::npos && at + 1 < s.size()) {
    const size_t end = s.find('\n', at + 1);
    if (end == std::string::npos || s.compare(at + 1, 5, "FRAME") != 0)
      throw std::runtime_error("the command's output has a bad FRAME line");
    at = end + 1;
    Planes p = shape;
    for (auto& plane : p.plane)
      for (auto& v : plane) {
        if (at + bytes > s.size()) throw std::runtime_error("the command's output ends early");
        v = Get(s, at, bytes);
        at += bytes;
      }
    frames.push_back(p);
    // The samples end without a line break, so this steps back by one to make at + 1 the start of
    // the next FRAME again. At the end of the text, npos stops the loop.
    at = at < s.size() ? at - 1 : std::string::npos;
  }
  return frames;
}

}  // namespace

// RGB goes straight through the library, the rest through the command and Y4M files. The matrix
// reaches only the library, as the Y4M header written here does not carry it.
std::vector<Planes> Expected(const Format& f, const std::vector<Planes>& frames, bool full_range,
                             int matrix, const Settings& settings) {
  if (IsRgb(f)) {
    const QuorvelSettings s = LibrarySettings(settings);
    QuorvelContext* ctx = nullptr;
    if (quorvel_open(&ctx, &s) != QUORVEL_OK) throw std::runtime_error("quorvel_open failed");
    std::vector<Planes> out;
    // One context takes all frames in order, as it would in a video, so anything it keeps between
    // frames affects the later ones.
    for (const Planes& p : frames) {
      std::string bytes = ObsBytes(f, p);
      QuorvelPicture pic = {};
      pic.width = p.width, pic.height = p.height, pic.bit_depth = 8, pic.layout = f.layout;
      pic.full_range = full_range, pic.matrix = matrix;
      pic.data[0] = bytes.data();
      pic.stride[0] = p.width * 4;
      // Filters in place: input and output are the same picture, and the result replaces the
      // content of bytes.
      const int rc = quorvel_filter(ctx, &pic, &pic);
      if (rc != QUORVEL_OK) {
        // The context is a plain C handle that no destructor closes, so it is closed before the
        // throw.
        quorvel_close(&ctx);
        throw std::runtime_error(std::string("quorvel_filter: ") + quorvel_error_string(rc));
      }
      out.push_back(FromObsBytes(f, p.width, p.height, bytes));
    }
    quorvel_close(&ctx);
    return out;
  }
  TempDir dir;
  WriteFile(dir / "in.y4m", Y4m(f, frames, full_range));
  qvtest::OutsideRun run;
  run.line = qvtest::ShellQuote(QV_COMMAND) + " --quiet" + CommandOptions(settings) + " " +
             qvtest::ShellQuote(dir / "in.y4m") + " " + qvtest::ShellQuote(dir / "out.y4m");
  run.outputFile = dir / "out.y4m";
  const qvtest::OutsideResult r = qvtest::RunOutside(run);
  if (r.status != 0) throw std::runtime_error(qvtest::DescribeOutside(run, r));
  std::vector<Planes> out = ParseY4m(f, ReadFile(dir / "out.y4m"), frames[0]);
  // Checked here so that callers can pair the result with their frames by index.
  if (out.size() != frames.size()) throw std::runtime_error("the command lost frames");
  return out;
}

// Asks the library itself by filtering a 4x2 frame in this layout and depth. A refusal to open or
// to filter both give false.
bool LibraryTakes(const Format& f) {
  Planes p = MakeFrame(f, 4, 2, false, 1);
  std::string bytes = ObsBytes(f, p);
  QuorvelPicture pic = {};
  pic.width = 4, pic.height = 2, pic.bit_depth = f.bit_depth, pic.layout = f.layout;
  const int b = f.bit_depth > 8 ? 2 : 1;
  char* base = bytes.data();
  if (IsRgb(f) || IsPacked422(f)) {
    // Four pixels a row: 16 bytes in RGB, or two packed groups of 4 bytes.
    pic.data[0] = base, pic.stride[0] = IsRgb(f) ? 16 : 8;
  } else if (IsSemiPlanar(f)) {
    pic.data[0] = base, pic.stride[0] = 4 * b;
    // Luma takes 4 * 2 = 8 samples, so chroma starts at 8 * b. Its row has two U and V pairs,
    // again 4 samples.
    pic.data[1] = base + 8 * b, pic.stride[1] = 4 * b;
  } else {
    const int cw = ChromaWidth(f, 4), ch = ChromaHeight(f, 2);
    pic.data[0] = base, pic.stride[0] = 4 * b;
    if (f.chroma_x) {
      pic.data[1] = base + 8 * b, pic.stride[1] = cw * b;
      // V follows the cw * ch samples of U: for I420 that is 2 * 1, so it starts at byte 10.
      pic.data[2] = base + 8 * b + cw * ch * b, pic.stride[2] = cw * b;
    }
  }
  QuorvelSettings s;
  quorvel_default_settings(&s);
  s.threads = 1;
  QuorvelContext* ctx = nullptr;
  if (quorvel_open(&ctx, &s) != QUORVEL_OK) return false;
  const int rc = quorvel_filter(ctx, &pic, &pic);
  quorvel_close(&ctx);
  return rc == QUORVEL_OK;
}

// Runs the host on a script, with files in a folder that is gone on return; the record is
// therefore read into the result. An empty script still starts libobs and loads the module, which
// makes it a probe for a usable display.
HostRun RunHost(const std::string& script, const std::string& data_dir) {
  TempDir dir;
  WriteFile(dir / "script.txt", script);
  qvtest::OutsideRun run;
  // Each run has an X server of its own, on a free display.
  run.line = "xvfb-run -a -s '-screen 0 640x480x24 -nolisten tcp' " +
             qvtest::ShellQuote(QV_OBS_HOST) + " " + qvtest::ShellQuote(QV_OBS_MODULE) + " " +
             qvtest::ShellQuote(data_dir.empty() ? DataDir() : data_dir) + " " +
             qvtest::ShellQuote(dir / "script.txt") + " " + qvtest::ShellQuote(dir / "record.raw");
  run.printsOutput = true;
  const qvtest::OutsideResult r = qvtest::RunOutside(run);
  HostRun h;
  h.status = r.status;
  // 77: the host found no display it could start libobs on; xvfb-run says
  // so itself when the X server does not start.
  h.no_display = r.status == 77 ||
                 (r.status != 0 && r.output.find("Xvfb failed to start") != std::string::npos);
  // The bare output is kept only when the first attempt succeeds; otherwise the text describes the
  // run, for use in a failure message.
  h.output = r.status == 0 && r.attempts == 1 ? r.output : qvtest::DescribeOutside(run, r);
  h.record = ReadFile(dir / "record.raw");
  return h;
}

// Counts the lines that contain all the words, in any order and also as parts of longer words. A
// line counts once, and an empty list of words counts every line.
int CountLines(const std::string& output, const std::vector<std::string>& words) {
  std::istringstream in(output);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    bool all = true;
    for (const std::string& w : words) all = all && line.find(w) != std::string::npos;
    n += all;
  }
  return n;
}

// An empty result means equal. The sample index runs over the planes of a, so both must come from
// the same format and size.
std::string Compare(const Planes& a, const Planes& e) {
  if (a.plane.size() != e.plane.size()) return "a different number of planes";
  for (size_t k = 0; k < a.plane.size(); ++k)
    for (size_t i = 0; i < a.plane[k].size(); ++i)
      if (a.plane[k][i] != e.plane[k][i])
        return "plane " + std::to_string(k) + " sample " + std::to_string(i) + ": " +
               std::to_string(a.plane[k][i]) + ", expected " + std::to_string(e.plane[k][i]);
  return "";
}

}  // namespace qvobs
