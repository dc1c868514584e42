// SPDX-License-Identifier: BSD-2-Clause
// The process's standard descriptors, at start-up and at the end of a run.
#pragma once

namespace quorvel {

// Puts /dev/null on any of descriptors 0-2 that is closed, so that no file
// the command opens takes a standard number (an output file on descriptor 2
// would receive the messages). Opened for the other direction, so that a
// stream the command needs but was given closed still fails as closed.
// False when /dev/null cannot be opened.
bool FillClosedStandardDescriptors();

// Gives standard output a buffer that holds all of the command's text
// (--help, the demo's report), so a failed write happens in
// FinishStandardOutput, where its cause is still known.
void BufferStandardOutput();

// Flushes and closes standard output; false after a failed write, with the
// cause reported on standard error unless it was a closed pipe.
bool FinishStandardOutput();

}  // namespace quorvel
