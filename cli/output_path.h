// SPDX-License-Identifier: BSD-2-Clause
// Where OUTPUT leads once its links are followed, and names beside it that
// the file system takes.
#pragma once

#include <string>

namespace quorvel {

// One of this process's own descriptors (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N and links to them), or a path that is no link: the file a
// link leads to, existing or not, or a link to a device or a pipe that names
// no file. A folder that cannot be resolved leaves the path as given, for
// the creation of the temporary file to report.
struct OutputTarget {
  int descriptor = -1;
  std::string path;
};

// Throws IoError for a loop of links.
OutputTarget ResolveOutputPath(const std::string& path);

// `prefix` + `name` + `suffix` within `folder`'s limit on the length of a
// name (`folder` "" is the current one): the stem is cut, at the start of a
// UTF-8 character, to make room.
std::string NameWithinLimit(const std::string& folder, const std::string& prefix,
                            const std::string& name, const std::string& suffix);

}  // namespace quorvel
