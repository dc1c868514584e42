// SPDX-License-Identifier: BSD-2-Clause
#include "cli/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace quorvel {

bool FillClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself: the ones below are open.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened != fd) return false;
  }
  return true;
}

void BufferStandardOutput() {
  static char buffer[1 << 16];
  if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

bool FinishStandardOutput() {
  const bool earlier = std::ferror(stdout) != 0;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  if (closed && !earlier) return true;
  const int cause = closed ? 0 : errno;
  if (cause == EPIPE) return false;  // the reader has stopped: nothing to say
  std::fprintf(stderr, "quorvel: standard output: write error%s%s\n", cause ? ": " : "",
               cause ? std::strerror(cause) : "");
  return false;
}

}  // namespace quorvel
