// SPDX-License-Identifier: BSD-2-Clause
#include "cli/yc_stream.h"

#include "cli/stream_error.h"

namespace quorvel {

StreamFormat YcFormat(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension ||
      width * height > kMaxPixels)
    throw InputError("absurd frame size " + std::to_string(width) + "x" + std::to_string(height));
  StreamFormat f;
  f.kind = StreamKind::kYc;
  f.width = static_cast<int32_t>(width);
  f.height = static_cast<int32_t>(height);
  f.bitDepth = 16;
  f.hasChroma = true;
  f.chromaShiftX = f.chromaShiftY = 0;
  return f;
}

bool YcReader::ReadFrame(SourceFrame& frame) {
  const size_t size = format_.frameBytes();
  frame.parameters.clear();
  const size_t got = input_.ReadInto(frame.bytes, size);
  if (got == 0) return false;
  if (got != size)
    throw InputError(
        "truncated frame (got " + std::to_string(got) + " of " + std::to_string(size) + " bytes)",
        frames_);
  ++frames_;
  return true;
}

}  // namespace quorvel
