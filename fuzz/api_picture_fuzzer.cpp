// SPDX-License-Identifier: BSD-2-Clause
// Up to four pictures through one context of the public API, with geometry,
// format, strides, settings and samples all from the input, the bad
// arguments the header lists among them, and allocation failures injected.
// Every plane is allocated to its last byte, so that any access beyond one
// is a sanitizer report. The checks:
//   - quorvel_open and quorvel_set_settings refuse (QUORVEL_EINVAL) exactly
//     the settings outside the header's ranges; a refused open leaves *ctx
//     as it was, a refused change keeps the old settings;
//   - quorvel_filter refuses exactly what the header calls bad: NULL
//     pointers, sides outside 1..32768, bit depths outside 8..16 or a
//     layout's own, unknown layouts or ranges, missing planes, short
//     strides, an `out` of another format (an RGB one of another matrix); a refused call and a call
//     that cannot have its memory (QUORVEL_ENOMEM) leave both pictures as they were, and the
//     context works afterwards;
//   - an accepted picture leaves the input as it was when filtered into
//     another picture and the bytes after every row untouched in both,
//     gives the same bytes filtered in place, and gives what a fresh context
//     with the same settings gives: neither the pictures before it nor a
//     failed call shows in a result;
//   - quorvel_filter_yc refuses NULL samples, bad sides and short strides
//     and otherwise changes nothing beyond `width` in any row, and its
//     result is a fresh context's.
//
// Layout: byte run (bits 0-1: pictures less one; bit 2: the open gets a
// setting out of range, the next byte saying which; bits 6-7: the raw call's
// bad argument, see RunYc), the settings (SettingsFrom), then per picture 9
// bytes (DecodePicture) and, when they say so, the settings set before it,
// then the samples, read on from picture to picture.
#include <quorvel/quorvel.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "lib/context.h"
#include "lib/testing.h"

using namespace quorvel;

namespace {

using qvfuzz::CyclicBytes;
using qvfuzz::FuzzInput;

int* Field(QuorvelSettings& s, int i) {
  int* const fields[] = {&s.blur_threshold,  &s.low_diff_range,  &s.low_diff_threshold,
                         &s.interlace_level, &s.interlace_count, &s.interlace_count2,
                         &s.skin_protect,    &s.blur_mode2,      &s.blur5x5,
                         &s.show_strength,   &s.interlace,       &s.interlace_two_pass,
                         &s.show_interlace,  &s.preview,         &s.threads};
  return fields[i];
}
constexpr int kFields = 15;

// The largest value of each field the header allows (interlace: off, on or
// auto; threads: up to 1024, counts above 64 run on 64).
int FieldMaximum(int i) {
  if (i == 1) return 2;
  if (i < 6) return 100;
  if (i == 10) return 2;
  return i == 14 ? 1024 : 1;
}

bool SettingsValid(QuorvelSettings s) {
  for (int i = 0; i < kFields; ++i)
    if (*Field(s, i) < 0 || *Field(s, i) > FieldMaximum(i)) return false;
  return s.cpu >= QUORVEL_CPU_AUTO && s.cpu <= QUORVEL_CPU_AVX512;
}

// One byte a field: mostly a value in its range (threads 1 to 3, and 0, one
// per core, rarely), an eighth of the bytes a value around or far outside.
QuorvelSettings SettingsFrom(FuzzInput& in) {
  QuorvelSettings s{};
  for (int i = 0; i < kFields; ++i) {
    const uint8_t b = in.Byte();
    int v;
    if (b >= 0xE0) {
      const int odd[8] = {
          -1, FieldMaximum(i) == INT_MAX ? 65 : FieldMaximum(i) + 1, INT_MIN, INT_MAX, 2, -2, 1000,
          64};
      v = odd[b & 7];
    } else if (i == 14) {
      v = b == 0 ? 0 : 1 + b % 3;
      // Every level gives the same output: the level rides on this byte.
      s.cpu = (b >> 2) % (QUORVEL_CPU_AVX512 + 1);
    } else {
      v = b % (FieldMaximum(i) + 1);
    }
    *Field(s, i) = v;
  }
  return s;
}

struct Planes {
  std::vector<uint8_t> bytes[3];
  QuorvelPicture p{};
};

bool SemiPlanar(int layout) {
  return layout == QUORVEL_NV12 || layout == QUORVEL_NV21;
}

bool Packed(int layout) {
  return layout >= QUORVEL_YUYV && layout <= QUORVEL_BGRA;
}

bool Rgb(int layout) {
  return layout == QUORVEL_RGBA || layout == QUORVEL_BGRA;
}

int ChromaShiftX(int layout) {
  return layout == QUORVEL_411 ? 2
         : (layout == QUORVEL_420 || layout == QUORVEL_422 || SemiPlanar(layout) ||
            (Packed(layout) && !Rgb(layout)))
             ? 1
             : 0;
}

int ChromaShiftY(int layout) {
  return layout == QUORVEL_420 || SemiPlanar(layout) ? 1 : 0;
}

// The planes a layout has (an unknown one: luma alone).
int PlaneCount(int layout) {
  if (layout >= 0 && layout < 4) return 3;
  return SemiPlanar(layout) ? 2 : 1;
}

int64_t ChromaWidth(int width, int layout) {
  return (width + (1 << ChromaShiftX(layout)) - 1) >> ChromaShiftX(layout);
}

// The bytes of a row's samples in plane i.
int64_t RowBytes(const QuorvelPicture& p, int i) {
  const int bytes = p.bit_depth > 8 ? 2 : 1;
  if (Rgb(p.layout)) return 4 * int64_t{p.width};
  if (Packed(p.layout)) return 4 * ChromaWidth(p.width, p.layout);
  if (i == 0) return int64_t{p.width} * bytes;
  return ChromaWidth(p.width, p.layout) * bytes * (SemiPlanar(p.layout) ? 2 : 1);
}

// Whether the header's rules accept the picture on its own: the layouts'
// bit depths (semi-planar 8 and 10..16, packed 8 alone) among them.
bool Acceptable(const QuorvelPicture& p) {
  if (p.width < 1 || p.width > 32768 || p.height < 1 || p.height > 32768) return false;
  if (p.bit_depth < 8 || p.bit_depth > 16 || p.layout < 0 || p.layout > QUORVEL_BGRA) return false;
  if (SemiPlanar(p.layout) && p.bit_depth == 9) return false;
  if (Packed(p.layout) && p.bit_depth != 8) return false;
  if (p.full_range != 0 && p.full_range != 1) return false;
  if (p.matrix != QUORVEL_MATRIX_BT709 && p.matrix != QUORVEL_MATRIX_BT601) return false;
  for (int i = 0; i < PlaneCount(p.layout); ++i)
    if (!p.data[i] || p.stride[i] < RowBytes(p, i)) return false;
  return true;
}

bool SameFormat(const QuorvelPicture& a, const QuorvelPicture& b) {
  return a.width == b.width && a.height == b.height && a.bit_depth == b.bit_depth &&
         a.layout == b.layout && a.full_range == b.full_range &&
         (!Rgb(a.layout) || a.matrix == b.matrix);
}

// The planes of a picture: `rows` of each plane, every row its samples and
// 0 to 6 bytes more, or one byte fewer when `shortRow`.
void Allocate(Planes& pl, uint8_t pads, bool shortRow) {
  QuorvelPicture& p = pl.p;
  const int w = p.width > 0 && p.width <= 32769 ? p.width : 0;
  const int h = p.height > 0 && p.height <= 56 ? p.height : 0;
  const int sy = ChromaShiftY(p.layout);
  QuorvelPicture sized = p;
  sized.width = w;
  for (int i = 0; i < 3; ++i) {
    pl.bytes[i].clear();
    p.data[i] = nullptr;
    p.stride[i] = 0;
    if (i >= PlaneCount(p.layout)) break;
    const int rows = i == 0 ? h : (h + (1 << sy) - 1) >> sy;
    p.stride[i] = RowBytes(sized, i) + ((pads >> (2 * i)) & 3) * 2 - (shortRow ? 1 : 0);
    const size_t total = p.stride[i] > 0 ? static_cast<size_t>(p.stride[i]) * rows : 0;
    pl.bytes[i].resize(total);
    p.data[i] = total > 0 ? pl.bytes[i].data() : nullptr;
  }
}

void Repoint(Planes& pl) {
  for (int i = 0; i < 3; ++i)
    if (pl.p.data[i]) pl.p.data[i] = pl.bytes[i].data();
}

bool SameBytes(const Planes& a, const Planes& b) {
  for (int i = 0; i < 3; ++i)
    if (a.bytes[i] != b.bytes[i]) return false;
  return true;
}

// The bytes of every row's samples, padding aside.
bool SameSamples(const Planes& a, const Planes& b) {
  for (int i = 0; i < 3; ++i) {
    if (a.bytes[i].empty()) continue;
    const size_t row = static_cast<size_t>(RowBytes(a.p, i));
    const size_t stride = static_cast<size_t>(a.p.stride[i]);
    for (size_t at = 0; at < a.bytes[i].size(); at += stride)
      if (std::memcmp(&a.bytes[i][at], &b.bytes[i][at], row) != 0) return false;
  }
  return true;
}

bool PaddingIs(const Planes& pl, uint8_t fill) {
  for (int i = 0; i < 3; ++i) {
    const size_t row = static_cast<size_t>(RowBytes(pl.p, i));
    const size_t stride = static_cast<size_t>(pl.p.stride[i]);
    for (size_t at = 0; at < pl.bytes[i].size(); at += stride)
      for (size_t k = row; k < stride; ++k)
        if (pl.bytes[i][at + k] != fill) return false;
  }
  return true;
}

struct PictureCase {
  Planes src;
  bool nullCtx = false, nullIn = false, nullOut = false;
  bool otherFormat = false;  // `out` differs from `in` in one property
  int otherWhat = 0;
  bool allocationFails = false, fastFails = false;
  bool newSettings = false;
  QuorvelSettings next{};  // set before the picture when newSettings
};

// 9 bytes: shape (bit 0 and 1: width and height 2 short of the byte's,
// bit 2: rows one byte short, bit 3: one side outside 1..32768 by bits 4-5:
// width 0, 32769, INT_MIN or height -1), width % 72, height % 56, bit depth
// 6 + b % 12, layout b % 14 - 1 (-1 and 12 unknown), range (b % 3 == 2: 2,
// else the next byte's low bit), pads (2 bits a plane; bit 7: the BT.601
// matrix), inject (bit 0: every allocation fails;
// bit 1: the fast path's buffers cannot grow; bits 2-3: NULL ctx, in or out;
// bit 4: `out` of another format, which by bits 5-6; bit 7: new settings
// follow).
void DecodePicture(FuzzInput& in, PictureCase& c) {
  QuorvelPicture& p = c.src.p;
  const uint8_t shape = in.Byte();
  p.width = static_cast<int>(in.Byte() % 72) - (shape & 1 ? 2 : 0);
  p.height = static_cast<int>(in.Byte() % 56) - (shape & 2 ? 2 : 0);
  if (shape & 8) {
    const int which = (shape >> 4) & 3;
    if (which == 0) p.width = 0;
    if (which == 1) p.width = 32769, p.height = std::clamp(p.height, 1, 2);
    if (which == 2) p.width = INT_MIN;
    if (which == 3) p.height = -1;
  }
  p.bit_depth = 6 + in.Byte() % 12;
  p.layout = static_cast<int>(in.Byte() % 14) - 1;
  p.full_range = in.Byte() % 3 == 2 ? 2 : in.Byte() & 1;
  const uint8_t pads = in.Byte();
  p.matrix = pads >> 7;
  const uint8_t inject = in.Byte();
  c.allocationFails = inject & 1;
  c.fastFails = inject & 2;
  const int nulls = (inject >> 2) & 3;
  c.nullCtx = nulls == 1, c.nullIn = nulls == 2, c.nullOut = nulls == 3;
  c.otherFormat = inject & 16;
  c.otherWhat = (inject >> 5) & 3;
  c.newSettings = inject & 128;
  Allocate(c.src, pads, shape & 4);
}

// `out` for `in`: the same format or, when asked, another in one property.
Planes OutputFor(const PictureCase& c) {
  Planes out = c.src;
  Repoint(out);
  if (c.otherFormat) {
    QuorvelPicture& p = out.p;
    switch (c.otherWhat) {
      case 0:
        p.width += 1;
        break;
      case 1:
        p.height += 1;
        break;
      case 2:
        p.bit_depth = p.bit_depth == 8 ? 10 : 8;
        break;
      default:
        p.full_range = 1 - p.full_range;
        break;
    }
    Allocate(out, 0, false);
  }
  for (std::vector<uint8_t>& plane : out.bytes) std::fill(plane.begin(), plane.end(), 0x5A);
  return out;
}

// What a fresh context with `s` makes of the picture, filtered into another.
Planes FreshResult(const QuorvelSettings& s, const Planes& src) {
  QuorvelContext* ctx = nullptr;
  QV_FUZZ_CHECK(quorvel_open(&ctx, &s) == QUORVEL_OK);
  Planes in = src;
  Repoint(in);
  Planes out = in;
  Repoint(out);
  for (std::vector<uint8_t>& plane : out.bytes) std::fill(plane.begin(), plane.end(), 0x5A);
  QV_FUZZ_CHECK(quorvel_filter(ctx, &in.p, &out.p) == QUORVEL_OK);
  quorvel_close(&ctx);
  QV_FUZZ_CHECK(ctx == nullptr);
  return out;
}

void RunPicture(QuorvelContext* ctx, const QuorvelSettings& current, PictureCase& c) {
  Planes& src = c.src;
  Repoint(src);
  Planes dst = OutputFor(c);
  const Planes srcBefore = src, dstBefore = dst;
  SetContextAllocationFailsForTesting(ctx, c.allocationFails);
  SetContextFastBufferAllocationFailsForTesting(ctx, c.fastFails);
  const int status = quorvel_filter(c.nullCtx ? nullptr : ctx, c.nullIn ? nullptr : &src.p,
                                    c.nullOut ? nullptr : &dst.p);
  SetContextAllocationFailsForTesting(ctx, false);
  SetContextFastBufferAllocationFailsForTesting(ctx, false);
  const bool acceptable = !c.nullCtx && !c.nullIn && !c.nullOut && Acceptable(src.p) &&
                          Acceptable(dst.p) && SameFormat(src.p, dst.p);
  QV_FUZZ_CHECK(SameBytes(src, srcBefore));
  if (!acceptable || status != QUORVEL_OK) {
    QV_FUZZ_CHECK(status == (acceptable ? QUORVEL_ENOMEM : QUORVEL_EINVAL));
    QV_FUZZ_CHECK(SameBytes(dst, dstBefore));
    if (!acceptable) return;
    // A failed allocation leaves the context usable: the call again works.
    QV_FUZZ_CHECK(c.allocationFails);
    QV_FUZZ_CHECK(quorvel_filter(ctx, &src.p, &dst.p) == QUORVEL_OK);
    QV_FUZZ_CHECK(SameBytes(src, srcBefore));
  }
  QV_FUZZ_CHECK(PaddingIs(dst, 0x5A));
  QV_FUZZ_CHECK(SameSamples(dst, FreshResult(current, srcBefore)));
  Planes inPlace = srcBefore;
  Repoint(inPlace);
  QV_FUZZ_CHECK(quorvel_filter(ctx, &inPlace.p, &inPlace.p) == QUORVEL_OK);
  QV_FUZZ_CHECK(SameSamples(inPlace, dst));
}

// The same size as raw YC samples, rows padded by a pixel; the bad
// arguments by `how`: 1 NULL samples, 2 the stride one short, 3 width 0.
void RunYc(QuorvelContext* ctx, const QuorvelSettings& current, int w, int h, int how,
           CyclicBytes& samples) {
  const int stride = w + 1;
  std::vector<int16_t> yc(static_cast<size_t>(stride) * h * 3);
  for (int16_t& v : yc) v = samples.NextInt16();
  const std::vector<int16_t> before = yc;
  if (how != 0) {
    const int status = how == 1   ? quorvel_filter_yc(ctx, nullptr, w, h, stride)
                       : how == 2 ? quorvel_filter_yc(ctx, yc.data(), w, h, w - 1)
                                  : quorvel_filter_yc(ctx, yc.data(), 0, h, stride);
    QV_FUZZ_CHECK(status == QUORVEL_EINVAL);
    QV_FUZZ_CHECK(yc == before);
    return;
  }
  QV_FUZZ_CHECK(quorvel_filter_yc(ctx, yc.data(), w, h, stride) == QUORVEL_OK);
  for (int r = 0; r < h; ++r)
    for (int k = 0; k < 3; ++k) {
      const size_t at = (static_cast<size_t>(r) * stride + w) * 3 + k;
      QV_FUZZ_CHECK(yc[at] == before[at]);
    }
  QuorvelContext* fresh = nullptr;
  QV_FUZZ_CHECK(quorvel_open(&fresh, &current) == QUORVEL_OK);
  std::vector<int16_t> again = before;
  QV_FUZZ_CHECK(quorvel_filter_yc(fresh, again.data(), w, h, stride) == QUORVEL_OK);
  quorvel_close(&fresh);
  QV_FUZZ_CHECK(again == yc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t run = in.Byte();
  const int count = 1 + (run & 3);
  QuorvelSettings current = SettingsFrom(in);
  if (run & 4) *Field(current, in.Byte() % kFields) = -1;

  QuorvelContext* const sentinel = reinterpret_cast<QuorvelContext*>(&current);
  QuorvelContext* ctx = sentinel;
  const int opened = quorvel_open(&ctx, &current);
  if (!SettingsValid(current)) {
    QV_FUZZ_CHECK(opened == QUORVEL_EINVAL && ctx == sentinel);
    quorvel_default_settings(&current);
    current.threads = 1;
    QV_FUZZ_CHECK(quorvel_open(&ctx, &current) == QUORVEL_OK);
  } else {
    QV_FUZZ_CHECK(opened == QUORVEL_OK && ctx != sentinel);
  }

  std::vector<PictureCase> cases(static_cast<size_t>(count));
  for (PictureCase& c : cases) {
    DecodePicture(in, c);
    if (c.newSettings) c.next = SettingsFrom(in);
  }
  CyclicBytes samples(in.rest(), in.restSize());
  for (PictureCase& c : cases)
    for (std::vector<uint8_t>& plane : c.src.bytes)
      for (uint8_t& b : plane) b = samples.Next();

  for (PictureCase& c : cases) {
    if (c.newSettings) {
      const int status = quorvel_set_settings(ctx, &c.next);
      QV_FUZZ_CHECK(status == (SettingsValid(c.next) ? QUORVEL_OK : QUORVEL_EINVAL));
      if (status == QUORVEL_OK) current = c.next;
    }
    RunPicture(ctx, current, c);
  }
  const QuorvelPicture& last = cases.back().src.p;
  if (last.width > 0 && last.width <= 72 && last.height > 0)
    RunYc(ctx, current, last.width, last.height, run >> 6, samples);
  quorvel_close(&ctx);
  QV_FUZZ_CHECK(ctx == nullptr);
  quorvel_close(nullptr);
  return 0;
}
