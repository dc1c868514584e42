// SPDX-License-Identifier: BSD-2-Clause
// Where a band finds the rows of luma it reads, and in which order the rows
// of a frame are visited.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/frame.h"
#include "pipeline/fast_buffers.h"

namespace quorvel {

// Row r of an image's luma, as it came (not clamped). The pointer stays
// valid while the band looks at rows within three of r.
struct LumaRowSource {
  const int16_t* (*row)(const void* context, int32_t r);
  const void* context;
};

inline const int16_t* SourceRow(const LumaRowSource& source, int32_t r) {
  return source.row(source.context, r);
}

// A frame judged interlaced is worked on as its field-separated frame
// without moving its rows: separated row j is frame row FrameRow(j).
struct RowOrder {
  bool separated = false;
  int32_t evenRows = 0;  // (height + 1) / 2
};

inline int32_t FrameRow(const RowOrder& order, int32_t j) {
  if (!order.separated) return j;
  return j < order.evenRows ? 2 * j : 2 * (j - order.evenRows) + 1;
}

// Luma rows of the luma plane, in the given order.
struct PlaneRows {
  const int16_t* plane;
  int32_t width;
  RowOrder order;
};

inline const int16_t* PlaneRow(const void* context, int32_t j) {
  const PlaneRows& p = *static_cast<const PlaneRows*>(context);
  return p.plane + static_cast<size_t>(FrameRow(p.order, j)) * static_cast<size_t>(p.width);
}

// Luma rows taken out of an image of YC pixels into a thread's ring.
struct ImageRows {
  const YcPixel* image;
  int32_t width;
  int32_t stride;
  ThreadScratch* scratch;
};

const int16_t* ImageRow(const void* context, int32_t r);

// The rows a band of the first stage owns are in the luma plane already (it
// wrote them); the rows around the band come out of the image.
struct BandRows {
  const int16_t* plane;
  int32_t from, to;  // the owned rows
  ImageRows image;
};

const int16_t* BandRow(const void* context, int32_t r);

// A picture the fast path reads and writes row by row in the filter's own
// samples, with no image of YC pixels between: the host converts each row
// as it is asked for. Rows are read in the first stage alone and each row
// is stored once, after it was read, so a picture may be its own output.
struct PictureRows {
  const void* context;
  // Row r's luma, as it came (not clamped).
  void (*luma)(const void* context, int32_t r, int16_t* out);
  // The chroma of row r's pixels, each chroma sample at every pixel it
  // covers (neutral without chroma).
  void (*chroma)(const void* context, int32_t r, int16_t* cb, int16_t* cr);
  // Row r of the result, from its luma, beside the luma `luma` gave for
  // the row (which tells the samples left alone).
  void (*store)(const void* context, int32_t r, const int16_t* luma, const int16_t* raw);
  // Rows r to r + chromaRows - 1 share their chroma for r a multiple of it.
  int32_t chromaRows;
};

// The first stage's rows from a picture: the band's own are in the luma
// plane, the rows around it converted into the thread's ring.
struct PictureBandRows {
  const int16_t* plane;
  int32_t from, to;  // the owned rows
  int32_t width;
  const PictureRows* picture;
  ThreadScratch* scratch;
};

const int16_t* PictureBandRow(const void* context, int32_t r);

// The even-field image's luma, from the luma plane: even rows as they are,
// each odd row the average of its neighbours (the row above alone at the
// bottom).
struct EvenFieldRows {
  const int16_t* plane;
  int32_t width;
  int32_t height;
  ThreadScratch* scratch;
};

const int16_t* EvenFieldRow(const void* context, int32_t r);

}  // namespace quorvel
