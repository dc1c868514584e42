// SPDX-License-Identifier: BSD-2-Clause
#include "cli/y4m_header.h"

#include <charconv>
#include <optional>
#include <vector>

#include "cli/stream_error.h"

namespace quorvel {

namespace {

struct ColourSpace {
  int bitDepth;
  int shiftX, shiftY;
  bool hasChroma;
};

// "420jpeg", "420paldv", "420mpeg2", "420", "422", "444", "411", "mono", the
// high-depth forms "420p10", "422p12", "444p16", and "mono10".
std::optional<ColourSpace> FindColourSpace(std::string_view c) {
  if (c == "420jpeg" || c == "420paldv" || c == "420mpeg2") return ColourSpace{8, 1, 1, true};
  if (c == "411") return ColourSpace{8, 2, 0, true};
  ColourSpace base;
  std::string_view depth;
  if (c.substr(0, 4) == "mono") {
    base = {8, 0, 0, false};
    depth = c.substr(4);
  } else if (c.substr(0, 3) == "420" || c.substr(0, 3) == "422" || c.substr(0, 3) == "444") {
    base = {8, c[2] == '0' || c[2] == '2' ? 1 : 0, c[2] == '0' ? 1 : 0, true};
    depth = c.substr(3);
    if (depth.empty()) return base;
    if (depth[0] != 'p') return std::nullopt;
    depth = depth.substr(1);
  } else {
    return std::nullopt;
  }
  if (depth.empty()) return base.hasChroma ? std::nullopt : std::optional(base);
  int bits = 0;
  const auto [end, ec] = std::from_chars(depth.data(), depth.data() + depth.size(), bits);
  if (ec != std::errc{} || end != depth.data() + depth.size() || depth[0] == '0' || bits < 9 ||
      bits > 16)
    return std::nullopt;
  base.bitDepth = bits;
  return base;
}

bool Multiply(uint64_t a, uint64_t b, uint64_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}

// A dimension: decimal digits only, at most what 64 bits hold.
std::optional<uint64_t> ParseDimension(std::string_view text) {
  uint64_t value = 0;
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool CheckedFrameBytes(uint64_t width, uint64_t height, int shiftX, int shiftY, bool hasChroma,
                       int bytesPerSample, uint64_t& bytes) {
  uint64_t luma = 0, chroma = 0, total = 0;
  if (!Multiply(width, height, luma)) return false;
  if (hasChroma) {
    const uint64_t cw = (width >> shiftX) + ((width & ((uint64_t{1} << shiftX) - 1)) != 0);
    const uint64_t ch = (height >> shiftY) + ((height & ((uint64_t{1} << shiftY) - 1)) != 0);
    if (!Multiply(cw, ch, chroma) || !Multiply(chroma, 2, chroma)) return false;
  }
  if (__builtin_add_overflow(luma, chroma, &total)) return false;
  return Multiply(total, static_cast<uint64_t>(bytesPerSample), bytes);
}

StreamFormat ParseY4mHeader(std::string_view line) {
  constexpr std::string_view kMagic = "YUV4MPEG2";
  if (line.substr(0, kMagic.size()) != kMagic ||
      (line.size() > kMagic.size() && line[kMagic.size()] != ' '))
    throw NotY4mError("not a YUV4MPEG2 stream");

  StreamFormat f;
  f.kind = StreamKind::kY4m;
  f.header = std::string(line);
  f.colourSpace = "420jpeg";
  std::optional<std::string_view> widthText, heightText, colourText, rangeText;
  // A tag that comes twice is refused: readers that take the first and
  // readers that take the last would see different streams.
  auto once = [](std::optional<std::string_view>& slot, std::string_view value,
                 std::string_view name) {
    if (slot) throw InputError("stream header has " + std::string(name) + " twice");
    slot = value;
  };
  std::string_view rest = line.substr(kMagic.size());
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    const std::string_view tag = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    if (tag.empty()) continue;
    const std::string_view value = tag.substr(1);
    switch (tag[0]) {
      case 'W':
        once(widthText, value, "W");
        break;
      case 'H':
        once(heightText, value, "H");
        break;
      case 'C':
        once(colourText, value, "C");
        f.colourSpace = std::string(value);
        break;
      case 'X':
        if (value.substr(0, 11) == "COLORRANGE=") {
          const std::string_view range = value.substr(11);
          once(rangeText, range, "XCOLORRANGE");
          if (range == "FULL") {
            f.fullRange = true;
          } else if (range == "LIMITED") {
            f.fullRange = false;
          } else {
            throw InputError("unknown colour range " + std::string(tag));
          }
        }
        break;
      default:  // F, A, I and anything else travel along untouched
        break;
    }
  }

  if (!widthText) throw InputError("stream header has no W (width)");
  if (!heightText) throw InputError("stream header has no H (height)");
  const std::optional<uint64_t> width = ParseDimension(*widthText);
  const std::optional<uint64_t> height = ParseDimension(*heightText);
  if (!width) throw InputError("bad width W" + std::string(*widthText));
  if (!height) throw InputError("bad height H" + std::string(*heightText));

  const std::optional<ColourSpace> cs = FindColourSpace(f.colourSpace);
  if (!cs) throw InputError("unknown colour space C" + f.colourSpace);
  f.bitDepth = cs->bitDepth;
  f.chromaShiftX = cs->shiftX;
  f.chromaShiftY = cs->shiftY;
  f.hasChroma = cs->hasChroma;

  const std::string size = std::to_string(*width) + "x" + std::to_string(*height);
  uint64_t bytes = 0;
  if (!CheckedFrameBytes(*width, *height, f.chromaShiftX, f.chromaShiftY, f.hasChroma,
                         f.bytesPerSample(), bytes))
    throw InputError("frame size " + size + " overflows the frame's byte count");
  if (*width == 0 || *height == 0 || *width > kMaxDimension || *height > kMaxDimension ||
      *width * *height > kMaxPixels)
    throw InputError("absurd frame size " + size + " (1 to " + std::to_string(kMaxDimension) +
                     " pixels a side, at most " + std::to_string(kMaxPixels) + " pixels)");
  f.width = static_cast<int32_t>(*width);
  f.height = static_cast<int32_t>(*height);
  return f;
}

}  // namespace quorvel
