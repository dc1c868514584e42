// SPDX-License-Identifier: BSD-2-Clause
// Writes the demo clip's scene at any size and length as an 8-bit 4:2:0 Y4M
// file, the content the benchmarks run on: quorvel_make_clip W H FRAMES OUT.
// The scene moves from frame to frame; its interlaced segment repeats.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/demo_clip.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT FRAMES OUTPUT.y4m\n", argv[0]);
    return 2;
  }
  const int32_t width = std::atoi(argv[1]), height = std::atoi(argv[2]),
                frames = std::atoi(argv[3]);
  if (width < 1 || height < 1 || frames < 1 || width > 16384 || height > 16384) {
    std::fprintf(stderr, "%s: bad size or frame count\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[4], "wb");
  if (!out) {
    std::perror(argv[4]);
    return 1;
  }
  const std::string header = quorvel::DemoClipHeader(width, height) + "\n";
  std::fwrite(header.data(), 1, header.size(), out);
  for (int32_t f = 0; f < frames; ++f) {
    const quorvel::DemoPicture p =
        quorvel::GenerateDemoPicture(f % quorvel::kDemoFrames, width, height);
    std::fputs("FRAME\n", out);
    std::fwrite(p.y.data(), 1, p.y.size(), out);
    std::fwrite(p.cb.data(), 1, p.cb.size(), out);
    std::fwrite(p.cr.data(), 1, p.cr.size(), out);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[4]);
    return 1;
  }
  return 0;
}
