// DosFileSystem filled with POSIX calls. Handles are the descriptor plus one (never 0). Region locks
// are open-file-description locks, so two opens of the same file in one process also exclude each
// other, as two DOS programs sharing a file would; they never block.
#include "host/posix_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "platform/dos/file_system.h"

namespace {

int Fd(int handle) {
  return handle - 1;
}

int PosixOpen(void*, const char* path, DosOpenMode mode) {
  int flags = O_CLOEXEC;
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
    case DosOpenMode::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  // Opening a directory for reading succeeds on POSIX; for DOS it is "access denied".
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -EISDIR;
  }
  return fd + 1;
}

int32_t PosixRead(void*, int handle, void* buffer, uint32_t count) {
  ssize_t n;
  do {
    n = ::read(Fd(handle), buffer, count);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : static_cast<int32_t>(n);
}

int32_t PosixWrite(void*, int handle, const void* buffer, uint32_t count) {
  ssize_t n;
  do {
    n = ::write(Fd(handle), buffer, count);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : static_cast<int32_t>(n);
}

int PosixClose(void*, int handle) {
  return ::close(Fd(handle)) == 0 ? 0 : -errno;
}

int64_t PosixSeek(void*, int handle, int64_t offset, DosSeekFrom from) {
  int whence = from == DosSeekFrom::kStart ? SEEK_SET : from == DosSeekFrom::kCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(Fd(handle), static_cast<off_t>(offset), whence);
  return r < 0 ? -errno : static_cast<int64_t>(r);
}

int PosixSync(void*, int handle) {
  return ::fsync(Fd(handle)) == 0 ? 0 : -errno;
}

int RegionLock(int handle, uint64_t offset, uint64_t length, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  return ::fcntl(Fd(handle), F_OFD_SETLK, &fl) == 0 ? 0 : -errno;
}

int PosixLock(void*, int handle, uint64_t offset, uint64_t length) {
  return RegionLock(handle, offset, length, F_WRLCK);
}

int PosixUnlock(void*, int handle, uint64_t offset, uint64_t length) {
  return RegionLock(handle, offset, length, F_UNLCK);
}

int PosixRename(void*, const char* from, const char* to) {
  return ::rename(from, to) == 0 ? 0 : -errno;
}

int PosixUnlink(void*, const char* path) {
  return ::unlink(path) == 0 ? 0 : -errno;
}

int PosixStat(void*, const char* path, DosFileInfo* info) {
  struct stat st {};
  if (::stat(path, &st) != 0) return -errno;
  tm local{};
  localtime_r(&st.st_mtime, &local);
  info->isDirectory = S_ISDIR(st.st_mode);
  info->isRegular = S_ISREG(st.st_mode);
  info->readOnly = (st.st_mode & S_IWUSR) == 0;
  info->size = static_cast<uint64_t>(st.st_size);
  info->mtimeLocalSec = static_cast<int64_t>(st.st_mtime) + local.tm_gmtoff;
  return 0;
}

int PosixListDir(void*, const char* path, void (*each)(void* user, const char* name), void* user) {
  DIR* dir = ::opendir(path);
  if (!dir) return -errno;
  while (dirent* e = ::readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    each(user, e->d_name);
  }
  ::closedir(dir);
  return 0;
}

}  // namespace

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
  fs.rename = PosixRename;
  fs.unlink = PosixUnlink;
  fs.stat = PosixStat;
  fs.listDir = PosixListDir;
  SetDosFileSystem(fs);
}
