// DosFileSystem filled with POSIX calls, and the one place where their errors become DOS results.
// Handles are the descriptor plus one (never 0). Region locks are open-file-description locks, so
// two opens of the same file in one process also exclude each other, as two DOS programs sharing a
// file would. Only the lock wait blocks: in the kernel's lock queue, ended by a timer at its deadline.
#include "host/posix_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "host/regular_file.h"
#include "platform/dos/file_system.h"

namespace {

int Fd(int handle) {
  return handle - 1;
}

constexpr mode_t kPrivateMode = 0660;  // the owner and the owner's group, under the umask
constexpr int kLockFileTries = 4;      // a lock file replaced by others meanwhile is opened again

// Each errno the DOS layer has a word for, with DOS's extended error; any other is a general failure.
struct ErrorRow {
  int error;          // errno
  uint16_t dosError;  // DOS extended error
};
constexpr ErrorRow kErrorRows[] = {
    {ENOENT, kDosFileNotFound},  {ENOTDIR, kDosPathNotFound},    {ENAMETOOLONG, kDosPathNotFound},
    {ELOOP, kDosPathNotFound},   {EMFILE, kDosTooManyOpenFiles}, {ENFILE, kDosTooManyOpenFiles},
    {EACCES, kDosAccessDenied},  {EPERM, kDosAccessDenied},      {EBADF, kDosInvalidHandle},
    {EAGAIN, kDosLockViolation}, {EDEADLK, kDosLockViolation},   {EROFS, kDosWriteProtected},
    {ENOSPC, kDosDiskFull},      {EIO, kDosGeneralFailure},
};

// A lock call's EACCES, like its EAGAIN, is a range someone else holds.
bool HeldByAnother(PosixFileCall call, int error) {
  return call == PosixFileCall::kLock && (error == EAGAIN || error == EACCES);
}

uint16_t DosErrorOf(PosixFileCall call, int error) {
  if (HeldByAnother(call, error)) return kDosLockViolation;
  for (const ErrorRow& row : kErrorRows) {
    if (row.error == error) return row.dosError;
  }
  return kDosGeneralFailure;
}

// What the failed call was doing decides the DOS result of the same errno.
uint16_t DosResultOf(PosixFileCall call, int error) {
  const uint16_t cause = DosErrorOf(call, error);
  switch (call) {
    case PosixFileCall::kRead:
      return kDosReadPastEnd;
    case PosixFileCall::kWrite:
    case PosixFileCall::kTruncate:
      return cause == kDosInvalidHandle ? kDosFileNotOpen : kDosDiskWriteError;
    case PosixFileCall::kSync:
    case PosixFileCall::kClose:  // an error at close is data that never reached the disk
      return kDosDiskWriteError;
    case PosixFileCall::kRename:
    case PosixFileCall::kUnlink:  // a name that is not there, or one that may not change
      return cause == kDosFileNotFound || cause == kDosPathNotFound ? cause : kDosAccessDenied;
    default:
      break;
  }
  switch (cause) {
    case kDosFileNotFound:
    case kDosPathNotFound:
    case kDosTooManyOpenFiles:
    case kDosLockViolation:
      return cause;
    case kDosInvalidHandle:
      return kDosFileNotOpen;
    default:
      break;
  }
  // A full or failing disk is a write error, except to an open, which DOS answers "access denied".
  if ((error == ENOSPC || error == EIO) && call != PosixFileCall::kOpen) return kDosDiskWriteError;
  return kDosAccessDenied;
}

void ErrorText(int error, char* out, uint32_t size) {
  if (size == 0) return;
  if (error == kNotRegularFile) {
    snprintf(out, size, "%s", "not a regular file");
    return;
  }
  // The GNU strerror_r returns its text, which may or may not be the buffer it was given.
  const char* text = strerror_r(error, out, size);
  if (text != out) snprintf(out, size, "%s", text);
}

// The table's answer of a failed call: errno as it stands after the call.
int Failed(PosixFileCall call, DosFailureRecord* failure) {
  return PosixFileFailure(call, errno, failure);
}

// ReplaceOpenLockFile's swap, with the read lock shared held on the old file: true once the name
// holds a file other than old.
bool SwapLockFile(const char* path, const struct stat& old, const struct flock& shared) {
  struct stat now {};
  if (::stat(path, &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino) return true;
  const std::string fresh = std::string(path) + "." + std::to_string(::getpid()) + ".new";
  ::unlink(fresh.c_str());  // a leftover of a killed program with this process number
  const int freshFd = OpenRegularFd(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateMode);
  if (freshFd < 0) return false;
  bool renamed = false;  // the name now holds a file other than old: open it again
  if (::fcntl(freshFd, F_OFD_SETLK, &shared) == 0) {
    // Exchanged, so what the name held is known: when another program put its fresh file there
    // first, that one gets its name back.
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, path, RENAME_EXCHANGE) == 0) {
      renamed = true;
      struct stat displaced {};
      if (::stat(fresh.c_str(), &displaced) != 0 || displaced.st_dev != old.st_dev ||
          displaced.st_ino != old.st_ino)
        ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, path, RENAME_EXCHANGE);
    } else if (errno == EINVAL || errno == ENOSYS) {
      renamed = ::rename(fresh.c_str(), path) == 0;  // a file system that cannot exchange
    }
  }
  ::unlink(fresh.c_str());
  ::close(freshFd);
  return renamed;
}

// Takes the lock file's name from one that others may open, for a fresh private file. Done under a
// read lock on the old file (which a stranger's read lock does not stop, and which no door's write
// lock can pass), and under one on the fresh file until its name is settled, so no two programs
// ever hold the wall's lock on two files at once; a door that waited on the old file finds it no
// longer named so and opens the new one.
bool ReplaceOpenLockFile(const char* path, int oldFd, const struct stat& old) {
  struct flock shared {};
  shared.l_type = F_RDLCK;
  shared.l_whence = SEEK_SET;
  shared.l_len = 0;
  if (::fcntl(oldFd, F_OFD_SETLK, &shared) != 0) return false;  // a save holds it: it waits as before
  if (SwapLockFile(path, old, shared)) return true;
  // The old file stays the lock file, with no read lock of ours left to block another door's lock.
  shared.l_type = F_UNLCK;
  ::fcntl(oldFd, F_OFD_SETLK, &shared);
  return false;
}

// Opens the lock file, private to the owner and group; see DosOpenMode::kLockFile.
int OpenLockFile(const char* path) {
  for (int tries = 0;; ++tries) {
    const int fd = OpenRegularFd(path, O_RDWR | O_CREAT | O_CLOEXEC, kPrivateMode);
    if (fd < 0) return fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_mode & S_IRWXO) == 0 || tries == kLockFileTries) return fd;
    if (st.st_size == 0 && ReplaceOpenLockFile(path, fd, st)) {
      ::close(fd);
      continue;
    }
    // A file with contents (the wall itself, where the folder takes no lock file) is never replaced:
    // it keeps its bytes and loses the others' permissions, when this user owns it.
    if (st.st_uid == ::geteuid()) ::fchmod(fd, st.st_mode & 07770);
    return fd;
  }
}

int PosixOpen(void*, const char* path, DosOpenMode mode, DosFailureRecord* failure) {
  int flags = O_CLOEXEC;
  mode_t create = 0666;
  switch (mode) {
    case DosOpenMode::kRead:
      flags |= O_RDONLY;
      break;
    case DosOpenMode::kWrite:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case DosOpenMode::kAppend:
      flags |= O_WRONLY | O_APPEND;
      break;
    case DosOpenMode::kAppendPrivate:
      flags |= O_WRONLY | O_APPEND | O_CREAT;
      create = kPrivateMode;
      break;
    case DosOpenMode::kReadWrite:
      flags |= O_RDWR;
      break;
    case DosOpenMode::kLockFile:
      break;
  }
  // The DOS files are ordinary files: a folder (which POSIX opens for reading) is "access denied",
  // and a FIFO or a device, which could block for ever or read without end, is refused too.
  const int fd = mode == DosOpenMode::kLockFile ? OpenLockFile(path) : OpenRegularFd(path, flags, create);
  if (fd < 0) return PosixFileFailure(PosixFileCall::kOpen, -fd, failure);
  return fd + 1;
}

int32_t PosixRead(void*, int handle, void* buffer, uint32_t count, DosFailureRecord* failure) {
  ssize_t n;
  do {
    n = ::read(Fd(handle), buffer, count);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Failed(PosixFileCall::kRead, failure) : static_cast<int32_t>(n);
}

int32_t PosixWrite(void*, int handle, const void* buffer, uint32_t count, DosFailureRecord* failure) {
  ssize_t n;
  do {
    n = ::write(Fd(handle), buffer, count);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Failed(PosixFileCall::kWrite, failure) : static_cast<int32_t>(n);
}

int PosixClose(void*, int handle, DosFailureRecord* failure) {
  return ::close(Fd(handle)) == 0 ? 0 : Failed(PosixFileCall::kClose, failure);
}

int64_t PosixSeek(void*, int handle, int64_t offset, DosSeekFrom from, DosFailureRecord* failure) {
  int whence = from == DosSeekFrom::kStart ? SEEK_SET : from == DosSeekFrom::kCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(Fd(handle), static_cast<off_t>(offset), whence);
  return r < 0 ? Failed(PosixFileCall::kSeek, failure) : static_cast<int64_t>(r);
}

int PosixSync(void*, int handle, DosFailureRecord* failure) {
  return ::fsync(Fd(handle)) == 0 ? 0 : Failed(PosixFileCall::kSync, failure);
}

struct flock Region(uint64_t offset, uint64_t length, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  return fl;
}

int RegionLock(int handle, uint64_t offset, uint64_t length, short type) {
  struct flock fl = Region(offset, length, type);
  return ::fcntl(Fd(handle), F_OFD_SETLK, &fl) == 0 ? 0 : -errno;
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void WakeFromLockWait(int) {}

// Sleeps in the kernel's lock queue (F_OFD_SETLKW) until the holder lets go; a timer's SIGALRM,
// caught without SA_RESTART, ends the wait at the deadline. The timer repeats after the deadline,
// so a signal that lands just before the call blocks cannot leave it waiting for ever.
int LockWait(int handle, uint64_t offset, uint64_t length, uint32_t timeoutMs) {
  const int tried = RegionLock(handle, offset, length, F_WRLCK);
  if (tried != -EAGAIN && tried != -EACCES) return tried;
  if (timeoutMs == 0) return -EAGAIN;
  struct flock fl = Region(offset, length, F_WRLCK);

  struct sigaction wake {
  }, oldAction{};
  wake.sa_handler = WakeFromLockWait;
  sigemptyset(&wake.sa_mask);
  sigaction(SIGALRM, &wake, &oldAction);
  sigset_t alarm, oldMask;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarm, &oldMask);

  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  timer_t timer{};
  int result = -EAGAIN;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    result = -errno;
  } else {
    const int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
    itimerspec when{};
    when.it_value.tv_sec = timeoutMs / 1000;
    when.it_value.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000;
    when.it_interval.tv_nsec = 10 * 1000000;
    timer_settime(timer, 0, &when, nullptr);
    for (;;) {
      if (::fcntl(Fd(handle), F_OFD_SETLKW, &fl) == 0) {
        result = 0;
        break;
      }
      if (errno != EINTR) {
        result = -errno;
        break;
      }
      // Another signal (a resized terminal, say) also interrupts the wait; only the deadline ends it.
      if (MonotonicNs() >= deadline) {
        result = -EAGAIN;
        break;
      }
    }
    timer_delete(timer);
  }
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGALRM, &oldAction, nullptr);
  return result;
}

int PosixLockWait(void*, int handle, uint64_t offset, uint64_t length, uint32_t timeoutMs,
                  DosFailureRecord* failure) {
  const int r = LockWait(handle, offset, length, timeoutMs);
  return r == 0 ? 0 : PosixFileFailure(PosixFileCall::kLock, -r, failure);
}

int PosixTruncate(void*, int handle, uint64_t length, DosFailureRecord* failure) {
  int r;
  do {
    r = ::ftruncate(Fd(handle), static_cast<off_t>(length));
  } while (r < 0 && errno == EINTR);
  return r == 0 ? 0 : Failed(PosixFileCall::kTruncate, failure);
}

// The words of the first errno with that extended error.
void PosixErrorText(void*, uint16_t error, char* out, uint32_t size) {
  int found = EIO;
  for (const ErrorRow& row : kErrorRows) {
    if (row.dosError == error) {
      found = row.error;
      break;
    }
  }
  ErrorText(found, out, size);
}

int PosixLock(void*, int handle, uint64_t offset, uint64_t length, DosFailureRecord* failure) {
  const int r = RegionLock(handle, offset, length, F_WRLCK);
  return r == 0 ? 0 : PosixFileFailure(PosixFileCall::kLock, -r, failure);
}

int PosixUnlock(void*, int handle, uint64_t offset, uint64_t length, DosFailureRecord* failure) {
  const int r = RegionLock(handle, offset, length, F_UNLCK);
  return r == 0 ? 0 : PosixFileFailure(PosixFileCall::kUnlock, -r, failure);
}

int PosixRename(void*, const char* from, const char* to, DosFailureRecord* failure) {
  return ::rename(from, to) == 0 ? 0 : Failed(PosixFileCall::kRename, failure);
}

int PosixUnlink(void*, const char* path, DosFailureRecord* failure) {
  return ::unlink(path) == 0 ? 0 : Failed(PosixFileCall::kUnlink, failure);
}

int PosixStat(void*, const char* path, DosFileInfo* info) {
  struct stat st {};
  if (::stat(path, &st) != 0) return Failed(PosixFileCall::kStat, nullptr);
  tm local{};
  localtime_r(&st.st_mtime, &local);
  info->isDirectory = S_ISDIR(st.st_mode);
  info->isRegular = S_ISREG(st.st_mode);
  info->readOnly = (st.st_mode & S_IWUSR) == 0;
  info->size = static_cast<uint64_t>(st.st_size);
  info->mtimeLocalSec = static_cast<int64_t>(st.st_mtime) + local.tm_gmtoff;
  return 0;
}

int PosixIsAt(void*, int handle, const char* path) {
  struct stat open {
  }, named{};
  if (::fstat(Fd(handle), &open) != 0) return Failed(PosixFileCall::kStat, nullptr);
  if (::stat(path, &named) != 0) return errno == ENOENT ? 0 : Failed(PosixFileCall::kStat, nullptr);
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino ? 1 : 0;
}

int PosixListDir(void*, const char* path, void (*each)(void* user, const char* name), void* user) {
  DIR* dir = ::opendir(path);
  if (!dir) return Failed(PosixFileCall::kStat, nullptr);
  while (dirent* e = ::readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    each(user, e->d_name);
  }
  ::closedir(dir);
  return 0;
}

}  // namespace

int PosixFileFailure(PosixFileCall call, int error, DosFailureRecord* failure) {
  if (failure) {
    failure->error = DosErrorOf(call, error);
    ErrorText(error, failure->reason, sizeof failure->reason);
  }
  return -static_cast<int>(DosResultOf(call, error));
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void InstallPosixFileSystem() {
  DosFileSystem fs;
  fs.open = PosixOpen;
  fs.read = PosixRead;
  fs.write = PosixWrite;
  fs.close = PosixClose;
  fs.seek = PosixSeek;
  fs.sync = PosixSync;
  fs.lock = PosixLock;
  fs.unlock = PosixUnlock;
  fs.lockWait = PosixLockWait;
  fs.truncate = PosixTruncate;
  fs.errorText = PosixErrorText;
  fs.rename = PosixRename;
  fs.unlink = PosixUnlink;
  fs.stat = PosixStat;
  fs.isAt = PosixIsAt;
  fs.listDir = PosixListDir;
  SetDosFileSystem(fs);
}
