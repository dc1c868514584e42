// quorvel: the filter as a command for Y4M and raw YC streams.
#include <signal.h>

#include <string>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
  // A closed downstream pipe shows as EPIPE on write and ends the run quietly.
  ::signal(SIGPIPE, SIG_IGN);
  return quorvel::RunCommand(std::vector<std::string>(argv + 1, argv + argc));
}
