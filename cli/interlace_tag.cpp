// SPDX-License-Identifier: BSD-2-Clause
#include "cli/interlace_tag.h"

#include <quorvel/quorvel.h>

namespace quorvel {

namespace {

// The value of the first tag starting with `letter` among space-separated
// tags, or nothing (an empty view with `found` false).
std::string_view TagValue(std::string_view tags, char letter, bool& found) {
  found = false;
  while (!tags.empty()) {
    const size_t space = tags.find(' ');
    // With no space left, find gives npos and substr takes all the rest as the last tag; the next
    // line then empties the view, which ends the loop.
    const std::string_view tag = tags.substr(0, space);
    tags = space == std::string_view::npos ? std::string_view{} : tags.substr(space + 1);
    if (!tag.empty() && tag[0] == letter) {
      found = true;
      return tag.substr(1);
    }
  }
  return {};
}

// The value of the header's I tag; the magic "YUV4MPEG2" is no tag.
std::string_view HeaderInterlace(std::string_view header) {
  const size_t space = header.find(' ');
  bool found = false;
  return TagValue(space == std::string_view::npos ? std::string_view{} : header.substr(space + 1),
                  'I', found);
}

}  // namespace

StreamScan HeaderScan(std::string_view header) {
  const std::string_view value = HeaderInterlace(header);
  // The whole value must match: "Ip" is progressive, while a longer value such as "Ipp" falls
  // through to interlaced.
  if (value == "p") return StreamScan::kProgressive;
  if (value == "m") return StreamScan::kPerFrame;
  return StreamScan::kInterlaced;
}

bool FrameInterlaced(std::string_view parameters) {
  bool found = false;
  const std::string_view value = TagValue(parameters, 'I', found);
  // The second character wins whatever the first says: "tp" is not interlaced, "1i" is.
  if (value.size() >= 2 && (value[1] == 'p' || value[1] == 'i')) return value[1] == 'i';
  // Reached when the second character is missing or neither p nor i: "1?" and a lone "p" are
  // progressive, while "t?" and an absent tag fall through to interlaced.
  if (!value.empty() && (value[0] == '1' || value[0] == '2' || value[0] == '3' || value[0] == 'p'))
    return false;
  return true;
}

bool InterlaceStageOn(StreamScan scan, std::string_view frameParameters) {
  switch (scan) {
    case StreamScan::kProgressive:
      return false;
    case StreamScan::kPerFrame:
      return FrameInterlaced(frameParameters);
    case StreamScan::kInterlaced:
      break;
  }
  return true;
}

int PictureScan(std::string_view header, std::string_view frameParameters) {
  const std::string_view value = HeaderInterlace(header);
  if (value == "p") return QUORVEL_SCAN_PROGRESSIVE;
  // The field orders are matched by name, so that a missing or unknown tag ends as unknown below,
  // where HeaderScan would call it interlaced.
  if (value == "t" || value == "b") return QUORVEL_SCAN_INTERLACED;
  if (value == "m")
    return FrameInterlaced(frameParameters) ? QUORVEL_SCAN_INTERLACED : QUORVEL_SCAN_PROGRESSIVE;
  return QUORVEL_SCAN_UNKNOWN;
}

}  // namespace quorvel
