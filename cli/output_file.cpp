#include "cli/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>

#include "cli/byte_stream.h"

namespace quorvel {

namespace {

// The temporary file of the run, removed if a signal ends the process.
char gPendingTemporary[4096];

void RemovePendingAndReraise(int signal) {
  if (gPendingTemporary[0] != '\0') ::unlink(gPendingTemporary);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void SetPending(const std::string& path) {
  if (path.size() >= sizeof gPendingTemporary) return;
  std::memcpy(gPendingTemporary, path.c_str(), path.size() + 1);
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = RemovePendingAndReraise;
    sigemptyset(&action.sa_mask);
    ::sigaction(s, &action, nullptr);
  }
}

void ClearPending() {
  gPendingTemporary[0] = '\0';
}

IoError OutputFailure(const std::string& what) {
  return IoError(IoError::Side::kOutput, what + ": " + std::strerror(errno));
}

// Where OUTPUT leads once its links are followed: one of this process's own
// descriptors, or a path that is no link (existing or not).
struct OutputTarget {
  int descriptor = -1;
  std::string path;
};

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
// such a name would start a new file description, or fail for a pipe.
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

// Follows the links of `path` one by one, its folder resolved at each step.
// A folder that cannot be resolved leaves the path as given, for the
// creation of the temporary file to report.
OutputTarget ResolveOutput(const std::string& path) {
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
  errno = ELOOP;
  throw OutputFailure("cannot open");
}

// `prefix` + `name` + `suffix` within the folder's limit on a name's length:
// the stem is cut, at a UTF-8 character's start, to make room.
std::string NameWithin(const std::string& folder, const std::string& prefix,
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

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the process may remove another user's file from a sticky folder
// (CAP_FOWNER). When that cannot be read, it is taken that it may.
bool MayRemoveOthersFiles() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 7, "CapEff:") != 0) continue;
    const unsigned long long caps = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (caps >> 3) & 1;  // CAP_FOWNER
  }
  return true;
}

// A folder with the sticky bit lets only the owners of a file, of the folder
// or a process with CAP_FOWNER replace the file: the rename at the end of the
// run would fail.
bool RenameRefusedBySticky(const std::string& folder, const struct stat& existing) {
  struct stat dir {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return false;
  const uid_t me = ::geteuid();
  return (dir.st_mode & S_ISVTX) && existing.st_uid != me && dir.st_uid != me &&
         !MayRemoveOthersFiles();
}

// The replaced file's owner and group where the system lets us give them,
// then its mode; set-id bits only with the owner and group they came with.
void TakeOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)ignored;
  }
  struct stat now {};
  mode_t mode = old.st_mode & 07777;
  if (::fstat(fd, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid)
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  ::fchmod(fd, mode);
}

}  // namespace

OutputFile::OutputFile(std::string path, std::string temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd), ownsFd_(path_ != "-") {}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& given) {
  if (given == "-") return std::unique_ptr<OutputFile>(new OutputFile(given, "", STDOUT_FILENO));
  const OutputTarget target = ResolveOutput(given);
  if (target.descriptor >= 0) {
    const int fd = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) throw OutputFailure("cannot open");
    return std::unique_ptr<OutputFile>(new OutputFile(given, "", fd));
  }
  const std::string& path = target.path;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      throw OutputFailure("cannot write");
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw OutputFailure("cannot open");
    return std::unique_ptr<OutputFile>(new OutputFile(path, "", fd));
  }
  std::string directory, name;
  SplitPath(path, directory, name);
  if (exists && RenameRefusedBySticky(directory, st)) {
    errno = EPERM;
    throw OutputFailure("cannot replace another user's file in a sticky folder");
  }
  std::string temporary = directory + NameWithin(directory, ".", name, ".quorvel-XXXXXX");
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw OutputFailure("cannot create a file beside it");
  SetPending(temporary);
  if (exists) {
    TakeOwnerAndMode(fd, st);
  } else {
    // mkstemp makes the file private; give it the mode a new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return std::unique_ptr<OutputFile>(new OutputFile(path, temporary, fd));
}

OutputFile::~OutputFile() {
  Close();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    ClearPending();
  }
}

void OutputFile::Close() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void OutputFile::Commit() {
  if (ownsFd_ && fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    // On disk before it takes the final name: a crash after the rename
    // must not leave an empty or short file there. A file system that
    // cannot sync (EINVAL) is no reason to fail.
    const bool synced = temporary_.empty() || ::fsync(fd) == 0 || errno == EINVAL;
    const int cause = errno;
    if (::close(fd) != 0 || !synced) {
      if (!synced) errno = cause;
      throw OutputFailure("write failed");
    }
  }
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) throw OutputFailure("cannot rename");
  temporary_.clear();
  ClearPending();
}

std::string OutputFile::KeepPartial() {
  if (!temporary_.empty() && fd_ >= 0) ::fsync(fd_);
  Close();
  if (temporary_.empty()) return path_;
  std::string directory, name;
  SplitPath(path_, directory, name);
  const std::string partial = directory + NameWithin(directory, "", name, ".partial");
  if (::rename(temporary_.c_str(), partial.c_str()) != 0) return "";
  temporary_.clear();
  ClearPending();
  return partial;
}

bool SameFile(int inputFd, const std::string& output) {
  struct stat in {
  }, out{};
  if (::fstat(inputFd, &in) != 0 || !S_ISREG(in.st_mode)) return false;
  const int status = output == "-" ? ::fstat(STDOUT_FILENO, &out) : ::stat(output.c_str(), &out);
  return status == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace quorvel
