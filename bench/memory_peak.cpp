// SPDX-License-Identifier: BSD-2-Clause
// Peak memory of the filter per frame pixel: each case runs a few frames in
// a child process of its own, and the child's peak resident set (getrusage
// through wait4) is divided by the frame's pixels.
//   quorvel_memory_peak [--frames=N] [--sizes=WxH,...] [--threads=T,...]
// Cases: the library on 8-bit 4:2:0 pictures filtered in place (the caller's
// one picture counted), the same in preview with the interlace view asked
// for, and the module's own YC frames through the development host (its two
// images counted).
#include <quorvel/quorvel.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devhost/dev_host.h"
#include "host/module_instance.h"

using namespace quorvel;

namespace {

struct Size {
  int width, height;
};

enum class Host { kPicture, kPictureInterlaceView, kModule };

const char* HostName(Host h) {
  switch (h) {
    case Host::kPicture:
      return "library 4:2:0";
    case Host::kPictureInterlaceView:
      return "library 4:2:0 view";
    case Host::kModule:
      return "module YC";
  }
  return "";
}

// A picture with detail and flat areas, so that every stage has work.
void FillPicture(std::vector<uint8_t>& plane, int width, int height, int seed) {
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      const int base = ((r / 64 + c / 64) % 3) * 60 + 40;
      plane[static_cast<size_t>(r) * width + c] =
          static_cast<uint8_t>(base + ((c / 32) % 2 ? static_cast<int>(x % 9) : 0));
    }
}

// Runs the frames; returns the process's exit status.
int RunCase(Host host, Size s, int threads, int frames) {
  if (host == Host::kModule) {
    SetThreadCountForHost(threads);
    devhost::DevHost dev;
    dev.Start();
    const size_t pixels = static_cast<size_t>(s.width) * s.height;
    std::vector<YcPixel> a(pixels), b(pixels);
    for (size_t i = 0; i < pixels; ++i) a[i] = {static_cast<int16_t>((i * 7919) % 4096), 0, 0};
    for (int f = 0; f < frames; ++f)
      dev.RunFrameInPlace(a.data(), b.data(), s.width, s.height, s.width);
    return 0;
  }
  QuorvelSettings settings;
  quorvel_default_settings(&settings);
  settings.threads = threads;
  if (host == Host::kPictureInterlaceView) settings.preview = 1, settings.show_interlace = 1;
  QuorvelContext* ctx = nullptr;
  if (quorvel_open(&ctx, &settings) != QUORVEL_OK) return 1;
  const int cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
  std::vector<uint8_t> y(static_cast<size_t>(s.width) * s.height),
      cb(static_cast<size_t>(cw) * ch, 128), cr(static_cast<size_t>(cw) * ch, 128);
  QuorvelPicture p{};
  p.width = s.width;
  p.height = s.height;
  p.bit_depth = 8;
  p.layout = QUORVEL_420;
  p.data[0] = y.data(), p.data[1] = cb.data(), p.data[2] = cr.data();
  p.stride[0] = s.width, p.stride[1] = cw, p.stride[2] = cw;
  int status = 0;
  for (int f = 0; f < frames && status == 0; ++f) {
    FillPicture(y, s.width, s.height, f);
    status = quorvel_filter(ctx, &p, &p) == QUORVEL_OK ? 0 : 1;
  }
  quorvel_close(&ctx);
  return status;
}

bool ParseList(const char* text, std::vector<int>& values) {
  values.clear();
  for (const char* p = text; *p;) {
    char* end;
    const long v = std::strtol(p, &end, 10);
    if (end == p || v < 0) return false;
    values.push_back(static_cast<int>(v));
    p = *end == ',' ? end + 1 : end;
    if (*end && *end != ',') return false;
  }
  return !values.empty();
}

bool ParseSizes(const char* text, std::vector<Size>& sizes) {
  sizes.clear();
  for (const char* p = text; *p;) {
    int w, h, n;
    if (std::sscanf(p, "%dx%d%n", &w, &h, &n) != 2 || w < 1 || h < 1) return false;
    sizes.push_back({w, h});
    p += n;
    if (*p == ',') ++p;
  }
  return !sizes.empty();
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 3;
  std::vector<Size> sizes = {{1920, 1080}, {3840, 2160}, {7680, 4320}};
  std::vector<int> threads = {1, 0};
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    bool ok = false;
    if (std::strncmp(a, "--frames=", 9) == 0) {
      frames = std::atoi(a + 9);
      ok = frames >= 1;
    } else if (std::strncmp(a, "--sizes=", 8) == 0) {
      ok = ParseSizes(a + 8, sizes);
    } else if (std::strncmp(a, "--threads=", 10) == 0) {
      ok = ParseList(a + 10, threads);
    }
    if (!ok) {
      std::fprintf(stderr, "usage: %s [--frames=N] [--sizes=WxH,...] [--threads=T,...]\n", argv[0]);
      return 2;
    }
  }
  std::printf("%-20s %11s %8s %12s %14s\n", "host", "frame", "threads", "peak RSS MB",
              "bytes/pixel");
  int failures = 0;
  for (Host host : {Host::kPicture, Host::kPictureInterlaceView, Host::kModule})
    for (const Size& s : sizes)
      for (int t : threads) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) {
          std::perror("fork");
          return 1;
        }
        if (child == 0) _exit(RunCase(host, s, t, frames));
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
          std::printf("%-20s %5dx%-5d %8s  failed\n", HostName(host), s.width, s.height,
                      t ? std::to_string(t).c_str() : "all");
          ++failures;
          continue;
        }
        const double bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;  // kB on Linux
        std::printf("%-20s %5dx%-5d %8s %12.0f %14.2f\n", HostName(host), s.width, s.height,
                    t ? std::to_string(t).c_str() : "all", bytes / 1e6,
                    bytes / (static_cast<double>(s.width) * s.height));
      }
  return failures ? 1 : 0;
}
