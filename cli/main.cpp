// SPDX-License-Identifier: BSD-2-Clause
// quorvel: the filter as a command for Y4M and raw YC streams.
#include <signal.h>

#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/standard_streams.h"

int main(int argc, char** argv) {
  if (!quorvel::FillClosedStandardDescriptors()) return 1;
  quorvel::BufferStandardOutput();
  // A closed downstream pipe shows as EPIPE on write and ends the run
  // quietly; a file grown past the size limit shows as EFBIG, a write error
  // like any other, so the temporary file is removed.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  const int status = quorvel::RunCommand(std::vector<std::string>(argv + 1, argv + argc));
  if (!quorvel::FinishStandardOutput()) return status == 0 ? 1 : status;
  return status;
}
