// SPDX-License-Identifier: BSD-2-Clause
// GStreamer's raw video descriptions mapped onto the library's pictures.
#ifndef QUORVEL_GST_FORMAT_MAP_H
#define QUORVEL_GST_FORMAT_MAP_H

#include <gst/video/video.h>
#include <quorvel/quorvel.h>

#include <cstddef>
#include <span>
#include <string>

namespace quorvel_gst {

// A GStreamer format the element takes, with the library's layout and bit
// depth for it.
struct FormatEntry {
  GstVideoFormat format;
  int layout;
  int bit_depth;
};

// Every format the element takes, in the order its caps list them.
std::span<const FormatEntry> SupportedFormats();

// The entry for `format`, or nullptr for a format the element refuses.
const FormatEntry* FindFormat(GstVideoFormat format);

// The element's pad caps: every supported format, system memory, any size
// the library takes.
std::string CapsTemplate();

// 1 when the caps' colorimetry names the full range (0-255), else 0: a
// limited range, or none stated.
int FullRangeFromCaps(const GstCaps* caps);

// QUORVEL_MATRIX_BT601 when the caps' colorimetry names that matrix, else
// QUORVEL_MATRIX_BT709.
int MatrixFromCaps(const GstCaps* caps);

// "" when `buffer` can hold a frame of `info`: without a video meta, at
// least the caps' size; with one, a meta of the caps' format, planes and at
// least their size. Otherwise what is wrong, for an error message.
std::string BufferProblem(GstBuffer* buffer, const GstVideoInfo& info);

// "" when every plane of the mapped `frame`, row by row as the library reads
// it, lies inside the memory mapped for it; otherwise what is wrong.
std::string FrameProblem(const GstVideoFrame& frame, const FormatEntry& entry);

// The picture over a mapped frame's planes, in place, with the frame's scan
// as its caps and flags state it. RGB layouts take `matrix` and the limited
// range their luma is made in; the others `full_range`.
QuorvelPicture PictureFromFrame(const GstVideoFrame& frame, const FormatEntry& entry,
                                int full_range, int matrix);

}  // namespace quorvel_gst

#endif  // QUORVEL_GST_FORMAT_MAP_H
