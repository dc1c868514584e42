// SPDX-License-Identifier: BSD-2-Clause
#include "pipeline/row_source.h"

#include "pipeline/kernel_table.h"

namespace quorvel {

// Row callbacks for LumaRowSource: each casts the context to its own struct and returns either a
// pointer into the luma plane or a slot of the thread's raw ring, filled when RingSlot reports it
// fresh. The slot is asked for by row number alone, so the ring must be reset before another
// source uses it, as BeginStrengthBand does.
const int16_t* ImageRow(const void* context, int32_t r) {
  const ImageRows& s = *static_cast<const ImageRows*>(context);
  bool fresh;
  int16_t* slot = RingSlot(s.scratch->raw, r, fresh);
  if (fresh)
    s.scratch->kernels->pixel.lumaOfRow(
        s.image + static_cast<size_t>(r) * static_cast<size_t>(s.stride), slot, s.width, nullptr,
        nullptr);
  return slot;
}

const int16_t* BandRow(const void* context, int32_t r) {
  const BandRows& s = *static_cast<const BandRows*>(context);
  // The plane is indexed by the picture's row, not from the band's start; `to` is exclusive.
  if (r >= s.from && r < s.to)
    return s.plane + static_cast<size_t>(r) * static_cast<size_t>(s.image.width);
  return ImageRow(&s.image, r);
}

const int16_t* PictureBandRow(const void* context, int32_t r) {
  const PictureBandRows& s = *static_cast<const PictureBandRows*>(context);
  if (r >= s.from && r < s.to)
    return s.plane + static_cast<size_t>(r) * static_cast<size_t>(s.width);
  bool fresh;
  int16_t* slot = RingSlot(s.scratch->raw, r, fresh);
  if (fresh) s.picture->luma(s.picture->context, r, slot);
  return slot;
}

const int16_t* EvenFieldRow(const void* context, int32_t r) {
  const EvenFieldRows& s = *static_cast<const EvenFieldRows*>(context);
  const size_t w = static_cast<size_t>(s.width);
  const int16_t* above = s.plane + static_cast<size_t>(r > 0 ? r - 1 : 0) * w;
  if (r % 2 == 0) return s.plane + static_cast<size_t>(r) * w;
  // In a picture of 6 rows, row 5 has none below, so row 4 stands on both sides.
  const int16_t* below = r + 1 < s.height ? s.plane + static_cast<size_t>(r + 1) * w : above;
  bool fresh;
  int16_t* slot = RingSlot(s.scratch->raw, r, fresh);
  if (fresh) s.scratch->kernels->comb.evenFieldRow(above, below, slot, s.width);
  return slot;
}

}  // namespace quorvel
