// SPDX-License-Identifier: BSD-2-Clause
#include "cli/output_path.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "cli/byte_stream.h"

namespace quorvel {

namespace {

std::optional<int> ParseDescriptor(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// N when `folder`/`name` is /proc/PID/fd/N or /proc/PID/task/TID/fd/N of
// this process (/dev/fd, /dev/stdout and /proc/self lead there). Opening
// such a name would start a new file description, or fail for a socket.
std::optional<int> OwnDescriptor(std::string_view folder, std::string_view name) {
  const std::string process = "/proc/" + std::to_string(::getpid());
  if (folder.substr(0, process.size()) != process) return std::nullopt;
  folder.remove_prefix(process.size());
  if (folder.substr(0, 6) == "/task/") {
    folder.remove_prefix(6);
    const size_t slash = folder.find('/');
    if (slash == std::string_view::npos || !ParseDescriptor(folder.substr(0, slash)))
      return std::nullopt;
    folder.remove_prefix(slash);
  }
  if (folder != "/fd") return std::nullopt;
  return ParseDescriptor(name);
}

}  // namespace

// Each link is read from its own folder, resolved afresh at every step.
OutputTarget ResolveOutputPath(const std::string& path) {
  std::string current = path;
  bool followed = false;
  // The last link that led to a device or a pipe: opened as it is when what
  // it names has no path (another process's descriptors read "pipe:[1234]").
  std::string special;
  auto fallBack = [&](const std::string& otherwise) -> OutputTarget {
    return {-1, special.empty() ? otherwise : special};
  };
  for (int hop = 0; hop < 40; ++hop) {
    const size_t slash = current.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : current.substr(0, slash);
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return fallBack(current);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return fallBack(current);
    const std::string realFolder = real;
    ::free(real);
    if (const std::optional<int> fd = OwnDescriptor(realFolder, name)) return {*fd, ""};
    const std::string resolved = (realFolder == "/" ? "" : realFolder) + "/" + name;
    struct stat st {};
    if (::lstat(resolved.c_str(), &st) != 0) return fallBack(followed ? resolved : path);
    if (!S_ISLNK(st.st_mode)) return {-1, followed ? resolved : path};
    if (::stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) special = resolved;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(resolved.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {-1, resolved};
    target.resize(static_cast<size_t>(n));
    current = target[0] == '/' ? target : realFolder + "/" + target;
    followed = true;
  }
  throw IoError(IoError::Side::kOutput, std::string("cannot open: ") + std::strerror(ELOOP));
}

std::string NameWithinLimit(const std::string& folder, const std::string& prefix,
                            const std::string& name, const std::string& suffix) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const size_t room = static_cast<size_t>(limit > 0 ? limit : NAME_MAX);
  const size_t extra = prefix.size() + suffix.size();
  size_t keep = name.size();
  if (extra + keep > room) {
    keep = room > extra ? room - extra : 0;
    while (keep > 0 && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  return prefix + name.substr(0, keep) + suffix;
}

}  // namespace quorvel
