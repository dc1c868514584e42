// SPDX-License-Identifier: BSD-2-Clause
// What the MLT module's tests share: runs of melt and of the command, a
// module folder MLT loads the module from, clips made with ffmpeg, and the
// luma planes of Y4M files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"

namespace qvmlt {

// Set up by main(): a scratch folder, and in it a module folder holding
// links to every module of the system's MLT and to the built one.
const std::string& ScratchDir();
const std::string& RepositoryDir();

using qvtest::ReadFile;

struct ProcessResult {
  int status = -1;     // the exit status, or -1 when a signal ended the process
  std::string output;  // stdout and stderr together
};

// Runs a shell command line, its output captured.
ProcessResult RunShell(const std::string& line);
std::string Quote(const std::string& word);

// A shell command line of an outside program (melt, ffmpeg) under a
// timeout. A run that hangs, or that ends well with nothing written (to
// `output_file` when one is named, else to its output), is logged and run
// again, up to three times in all: melt does both now and then on a loaded
// machine.
ProcessResult RunOutsideProgram(const std::string& line, const std::string& output_file = "");

// melt with MLT_REPOSITORY naming the test's module folder, with the
// arguments `arguments`, as RunOutsideProgram runs it.
ProcessResult RunMelt(const std::string& arguments, const std::string& output_file = "");
std::string CommandPath();

// Settings by the command's option names with values as the command takes
// them (check boxes 0 or 1); "preview" as --preview.
using Settings = std::vector<std::pair<std::string, std::string>>;
std::string CommandOptions(const Settings& settings);
std::string FilterProperties(const Settings& settings);  // name=value ...
std::string Describe(const Settings& settings);

// A Y4M clip of `frames` frames made by ffmpeg from a lavfi source graph, in
// `pix_fmt`, cached in the scratch folder under `name`; `field_order`, when
// given, is ffmpeg's (tt, bb, progressive), which its Y4M writer keeps in
// the I tag (It, Ib, Ip).
std::string MakeClip(const std::string& name, const std::string& graph, const std::string& pix_fmt,
                     int frames, const std::string& field_order = "");

// A still picture made by ffmpeg from a lavfi source graph (a PNG holds
// RGBA or RGB as the graph's last format gives it), cached like MakeClip.
std::string MakePicture(const std::string& name, const std::string& graph);

// Whether the library filters 8-bit pictures of `layout` (a QUORVEL_ value)
// at all, found by filtering a tiny one.
bool LibraryTakesLayout(int layout);

// An MLT profile file for a Y4M clip, beside it: the clip's size, rate and
// scan (its I tag), pixel aspect (its A tag) and the colour matrix MLT assumes for
// it, so that MLT scales, deinterlaces and converts nothing before the
// filter.
std::string ProfileFor(const std::string& clip);

// Whether `path` begins as a Y4M file does.
bool IsY4M(const std::string& path);

// The luma planes of a Y4M file (8-bit), one string per frame; fails the
// test on a malformed file.
std::vector<std::string> LumaPlanes(const std::string& path);

}  // namespace qvmlt
