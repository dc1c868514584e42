// SPDX-License-Identifier: BSD-2-Clause
// The command's three modes; each returns the exit status (0 success, 1 a
// runtime error) and reports on stderr.
#pragma once

#include <string>

#include "cli/options.h"

namespace quorvel {

int RunFilter(const CommandLine& commandLine);
int RunPreview(const CommandLine& commandLine);
int RunDemo(const CommandLine& commandLine);

// Runs the whole command line (argv without the program name).
int RunCommand(const std::vector<std::string>& arguments);

}  // namespace quorvel
