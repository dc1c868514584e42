// Pictures through the public API with geometry, format, strides, settings
// and samples all from the input. Every plane is allocated to its last byte,
// so that any access beyond one is a sanitizer report. After every call:
//   - a refused picture (QUORVEL_EINVAL) is one the header says is bad, and
//     neither picture changed;
//   - an accepted one leaves the input as it was when filtered into another
//     picture, the padding after every row untouched in both, and filtering
//     in place gives the same bytes;
//   - the raw YC samples of the same size go through quorvel_filter_yc with
//     nothing beyond `width` in any row changed.
#include <quorvel/quorvel.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace {

using qvfuzz::CyclicBytes;
using qvfuzz::FuzzInput;

struct Planes {
  std::vector<uint8_t> bytes[3];
  QuorvelPicture p{};
};

int ChromaShiftX(int layout) {
  return layout == QUORVEL_411 ? 2 : (layout == QUORVEL_420 || layout == QUORVEL_422 ? 1 : 0);
}

int ChromaShiftY(int layout) {
  return layout == QUORVEL_420 ? 1 : 0;
}

// Whether the header's rules accept the picture.
bool Acceptable(const QuorvelPicture& p) {
  if (p.width < 1 || p.width > 32768 || p.height < 1 || p.height > 32768) return false;
  if (p.bit_depth < 8 || p.bit_depth > 16 || p.layout < 0 || p.layout > 4) return false;
  if (p.full_range != 0 && p.full_range != 1) return false;
  const int bytes = p.bit_depth > 8 ? 2 : 1;
  const int planes = p.layout == QUORVEL_MONO ? 1 : 3;
  for (int i = 0; i < planes; ++i) {
    const int64_t samples =
        i == 0 ? p.width : (p.width + (1 << ChromaShiftX(p.layout)) - 1) >> ChromaShiftX(p.layout);
    if (!p.data[i] || p.stride[i] < samples * bytes) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t shape = in.Byte();
  Planes src;
  QuorvelPicture& p = src.p;
  p.width = static_cast<int>(in.Byte() % 72) - (shape & 1 ? 2 : 0);
  p.height = static_cast<int>(in.Byte() % 56) - (shape & 2 ? 2 : 0);
  p.bit_depth = 6 + in.Byte() % 12;
  p.layout = static_cast<int>(in.Byte() % 7) - 1;
  p.full_range = in.Byte() % 3 == 2 ? 2 : in.Byte() & 1;
  QuorvelSettings s;
  quorvel_default_settings(&s);
  const uint16_t checks = in.U16();
  int* boxes[] = {&s.skin_protect, &s.blur_mode2,         &s.blur5x5,        &s.show_strength,
                  &s.interlace,    &s.interlace_two_pass, &s.show_interlace, &s.preview};
  for (int i = 0; i < 8; ++i) *boxes[i] = (checks >> i) & 1;
  s.blur_threshold = in.Byte() % 101;
  s.low_diff_range = in.Byte() % 3;
  s.low_diff_threshold = in.Byte() % 101;
  s.interlace_level = in.Byte() % 101;
  s.interlace_count = in.Byte() % 101;
  s.interlace_count2 = in.Byte() % 101;
  s.threads = 1 + in.Byte() % 3;

  // Planes of the picture's size, rows padded by up to 7 bytes; a stride may
  // come out short of the row on purpose.
  const int bytes = p.bit_depth > 8 ? 2 : 1;
  const bool chroma = p.layout >= 0 && p.layout < 4;
  const int sx = chroma ? ChromaShiftX(p.layout) : 0, sy = chroma ? ChromaShiftY(p.layout) : 0;
  const int w = p.width > 0 ? p.width : 0, h = p.height > 0 ? p.height : 0;
  const uint8_t pads = in.Byte();
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && !chroma) break;
    const int samples = i == 0 ? w : (w + (1 << sx) - 1) >> sx;
    const int rows = i == 0 ? h : (h + (1 << sy) - 1) >> sy;
    p.stride[i] = samples * bytes + ((pads >> (2 * i)) & 3) * 2 - (shape & 4 ? 1 : 0);
    const size_t total = p.stride[i] > 0 ? static_cast<size_t>(p.stride[i]) * rows : 0;
    src.bytes[i].resize(total);
    p.data[i] = total > 0 ? src.bytes[i].data() : nullptr;
  }
  CyclicBytes samples(in.rest(), in.restSize());
  for (std::vector<uint8_t>& plane : src.bytes)
    for (uint8_t& b : plane) b = samples.Next();

  QuorvelContext* ctx = nullptr;
  QV_FUZZ_CHECK(quorvel_open(&ctx, &s) == QUORVEL_OK);
  Planes dst = src;
  for (int i = 0; i < 3; ++i)
    if (dst.p.data[i]) dst.p.data[i] = dst.bytes[i].data();
  for (std::vector<uint8_t>& plane : dst.bytes) std::fill(plane.begin(), plane.end(), 0x5A);
  const Planes srcBefore = src, dstBefore = dst;
  const int status = quorvel_filter(ctx, &src.p, &dst.p);
  if (!Acceptable(p)) {
    QV_FUZZ_CHECK(status == QUORVEL_EINVAL);
    for (int i = 0; i < 3; ++i) QV_FUZZ_CHECK(src.bytes[i] == srcBefore.bytes[i]);
    for (int i = 0; i < 3; ++i) QV_FUZZ_CHECK(dst.bytes[i] == dstBefore.bytes[i]);
  } else {
    QV_FUZZ_CHECK(status == QUORVEL_OK);
    for (int i = 0; i < 3; ++i) QV_FUZZ_CHECK(src.bytes[i] == srcBefore.bytes[i]);
    // Padding after each row of the output is as it was.
    for (int i = 0; i < 3 && !dst.bytes[i].empty(); ++i) {
      const int planeSamples = i == 0 ? w : (w + (1 << sx) - 1) >> sx;
      const size_t row = static_cast<size_t>(planeSamples) * bytes;
      for (size_t at = 0; at < dst.bytes[i].size(); at += static_cast<size_t>(p.stride[i]))
        for (size_t k = row; k < static_cast<size_t>(p.stride[i]); ++k)
          QV_FUZZ_CHECK(dst.bytes[i][at + k] == 0x5A);
    }
    QV_FUZZ_CHECK(quorvel_filter(ctx, &src.p, &src.p) == QUORVEL_OK);
    for (int i = 0; i < 3; ++i) {
      const size_t row = static_cast<size_t>(i == 0 ? w : (w + (1 << sx) - 1) >> sx) * bytes;
      for (size_t at = 0; at < src.bytes[i].size(); at += static_cast<size_t>(p.stride[i]))
        QV_FUZZ_CHECK(std::memcmp(&src.bytes[i][at], &dst.bytes[i][at], row) == 0);
    }
  }

  // The same size as raw YC samples, rows padded by a pixel.
  if (w > 0 && h > 0) {
    const int stride = w + 1;
    std::vector<int16_t> yc(static_cast<size_t>(stride) * h * 3);
    for (int16_t& v : yc) v = samples.NextInt16();
    const std::vector<int16_t> before = yc;
    QV_FUZZ_CHECK(quorvel_filter_yc(ctx, yc.data(), w, h, stride) == QUORVEL_OK);
    for (int r = 0; r < h; ++r)
      for (int k = 0; k < 3; ++k) {
        const size_t at = (static_cast<size_t>(r) * stride + w) * 3 + k;
        QV_FUZZ_CHECK(yc[at] == before[at]);
      }
  }
  quorvel_close(&ctx);
  return 0;
}
