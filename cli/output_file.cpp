#include "cli/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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

}  // namespace

OutputFile::OutputFile(std::string path, std::string temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd), ownsFd_(path_ != "-") {}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path) {
  if (path == "-") return std::unique_ptr<OutputFile>(new OutputFile(path, "", STDOUT_FILENO));
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      throw OutputFailure("cannot write");
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw OutputFailure("cannot open");
    return std::unique_ptr<OutputFile>(new OutputFile(path, "", fd));
  }
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = directory + "." + name + ".quorvel-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw OutputFailure("cannot create a file beside it");
  SetPending(temporary);
  // mkstemp makes the file private; give it the mode a new file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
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
    if (::close(fd) != 0) throw OutputFailure("write failed");
  }
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) throw OutputFailure("cannot rename");
  temporary_.clear();
  ClearPending();
}

std::string OutputFile::KeepPartial() {
  Close();
  if (temporary_.empty()) return path_;
  const std::string partial = path_ + ".partial";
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
