// SPDX-License-Identifier: BSD-2-Clause
#include "cli/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "cli/byte_stream.h"
#include "cli/output_path.h"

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
  const OutputTarget target = ResolveOutputPath(given);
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
  std::string temporary = directory + NameWithinLimit(directory, ".", name, ".quorvel-XXXXXX");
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
  const std::string partial = directory + NameWithinLimit(directory, "", name, ".partial");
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
