// Whole ordinary files, opened with O_NONBLOCK and judged by what was opened; whole files written.
#include "host/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

// Opens a path without waiting, keeps the descriptor only when fstat shows an ordinary file, and
// builds whole-file reading on that. Because the open descriptor is judged rather than the path,
// what was checked is also what gets read, even if the path is replaced meanwhile. Failures leave
// OpenRegularFd as negative numbers, become text in OpenRegularFile and pass through
// ReadRegularFile unchanged. Writing takes its own way through an ofstream.
int OpenRegularFd(const char* path, int flags, mode_t create) {
  int fd;
  do {
    fd = open(path, flags | O_NONBLOCK, create);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // st starts zeroed, so a failed fstat answers as not regular, never as a folder.
    return S_ISDIR(st.st_mode) ? -EISDIR : -kNotRegularFile;
  }
  // Opened without waiting (a FIFO would block the open); an ordinary file reads and writes as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int OpenRegularFile(const std::string& path, std::string* error, bool* missing) {
  const int fd = OpenRegularFd(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (missing) *missing = fd == -ENOENT;
  if (fd >= 0) return fd;
  *error = path + ": " +
           (fd == -EISDIR            ? "a folder, not a file"
            : fd == -kNotRegularFile ? "not a regular file"
                                     : std::strerror(-fd));
  return -1;
}

bool ReadRegularFile(const std::string& path, size_t mostBytes, std::string* text, std::string* error,
                     bool* missing) {
  text->clear();
  const int fd = OpenRegularFile(path, error, missing);
  if (fd < 0) return false;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(chunk, static_cast<size_t>(n));
    // Tested after each chunk: a file of exactly mostBytes passes, and text never grows more than
    // one chunk past the limit.
    if (text->size() > mostBytes) {
      *error = path + ": larger than " + std::to_string(mostBytes) + " bytes";
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  // The explicit close has flushed the buffer, so a write that fails only then is still caught
  // here.
  if (!out) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
