// DOS file handles on the host's table: open, read, write, seek, commit, lock, truncate and close
// with DOS results, each file keeping why its last host call failed; the write-behind buffers and
// the read-ahead buffer of each file.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/file_system.h"

namespace {

// Write-behind: DOS keeps a file's written bytes in a buffer of its own and hands them to the disk
// when the buffer is full, at a commit, a seek, the close, or before the program waits, so a file
// written line by line costs one host write. Buffers belong to handles, not to the caller's
// DosFile, so a file variable that goes away unclosed leaves nothing dangling.
constexpr int kWriteBehindFiles = 8;          // files with bytes waiting at once; more write through
constexpr uint32_t kWriteBehindBytes = 4096;  // bytes held per file

struct WriteBehindRecord {
  int handle;                // file system handle the bytes belong to, 0 for a free buffer
  uint32_t fill;             // bytes waiting
  uint16_t error;            // DOS result of a flush made between calls, reported by the file's next call
  DosFailureRecord failure;  // why that flush failed, handed to the file with the result
  uint8_t bytes[kWriteBehindBytes];
};
WriteBehindRecord WriteBehind[kWriteBehindFiles] = {};

WriteBehindRecord* WriteBehindOf(int handle) {
  for (WriteBehindRecord& b : WriteBehind) {
    if (b.handle == handle) return &b;
  }
  return nullptr;
}

// Hands bytes to the host until all are written; a write that takes nothing is a full disk (what
// DOS reports as fewer bytes written).
uint16_t WriteThrough(int handle, const uint8_t* data, uint32_t count, DosFailureRecord& failure) {
  if (!HostFileSystem.write) return kDosAccessDenied;
  uint32_t done = 0;
  while (done < count) {
    const int32_t n = HostFileSystem.write(HostFileSystem.ctx, handle, data + done, count - done, &failure);
    if (n < 0) return FailedResult(n);
    if (n == 0) {
      failure.error = kDosDiskFull;
      failure.reason[0] = '\0';
      if (HostFileSystem.errorText)
        HostFileSystem.errorText(HostFileSystem.ctx, kDosDiskFull, failure.reason, sizeof failure.reason);
      return kDosDiskWriteError;
    }
    done += static_cast<uint32_t>(n);
  }
  return kDosOk;
}

// Writes the waiting bytes out; the result is the first error, this write's or one kept from a
// flush between calls (whose failure the file then takes). Bytes that failed to reach the disk are
// not tried again.
uint16_t FlushWriteBehind(WriteBehindRecord& b, DosFailureRecord& failure) {
  uint16_t result = b.fill ? WriteThrough(b.handle, b.bytes, b.fill, failure) : kDosOk;
  b.fill = 0;
  if (b.error != kDosOk) {
    if (result == kDosOk) {
      result = b.error;
      failure = b.failure;
    }
    b.error = kDosOk;
  }
  return result;
}

uint16_t FlushHandle(int handle, DosFailureRecord& failure) {
  WriteBehindRecord* b = WriteBehindOf(handle);
  return b ? FlushWriteBehind(*b, failure) : kDosOk;
}

void ReleaseWriteBehind(int handle) {
  if (WriteBehindRecord* b = WriteBehindOf(handle)) {
    b->handle = 0;
    b->fill = 0;
    b->error = kDosOk;
    b->failure = {};
  }
}

void DropReadBuffer(DosFile& file) {
  file.bufferFill = 0;
  file.bufferPos = 0;
  file.atEnd = false;
}

bool Readable(const DosFile& file) {
  return file.mode == DosOpenMode::kRead || file.mode == DosOpenMode::kReadWrite ||
         file.mode == DosOpenMode::kLockFile;
}

// Refills the read buffer; false at the end of the file or on an error (kept in readError).
bool FillBuffer(DosFile& file) {
  if (file.atEnd) return false;
  file.bufferPos = 0;
  file.bufferFill = 0;
  // A file open for reading and writing reads what it wrote.
  if (const uint16_t flushed = FlushHandle(file.handle, file.failure); flushed != kDosOk) {
    file.readError = flushed;
    file.atEnd = true;
    return false;
  }
  if (!HostFileSystem.read) {
    file.readError = kDosAccessDenied;
    file.atEnd = true;
    return false;
  }
  const int32_t n =
      HostFileSystem.read(HostFileSystem.ctx, file.handle, file.buffer, sizeof file.buffer, &file.failure);
  if (n <= 0) {
    if (n < 0) file.readError = FailedResult(n);
    file.atEnd = true;
    return false;
  }
  file.bufferFill = static_cast<uint32_t>(n);
  return true;
}

// The DOS result of a table call: 0 when it worked.
uint16_t ResultOf(int64_t answer) {
  return answer < 0 ? FailedResult(answer) : kDosOk;
}

// Before a write or seek on a file that was also read: the host position is ahead of the
// program's by what is still buffered.
uint16_t RewindReadAhead(DosFile& file) {
  const uint32_t ahead = file.bufferFill - file.bufferPos;
  DropReadBuffer(file);
  if (ahead == 0) return kDosOk;
  if (!HostFileSystem.seek) return kDosAccessDenied;
  return ResultOf(HostFileSystem.seek(HostFileSystem.ctx, file.handle, -static_cast<int64_t>(ahead),
                                      DosSeekFrom::kCurrent, &file.failure));
}

}  // namespace

bool DosIsOpen(const DosFile& file) {
  return file.handle > 0;
}

bool DosFileIsAt(const DosFile& file, std::string_view dosPath) {
  if (!DosIsOpen(file)) return false;
  if (!HostFileSystem.isAt) return true;  // a host that cannot tell has no files that move
  const std::string host = DosHostPath(dosPath);
  return !host.empty() && HostFileSystem.isAt(HostFileSystem.ctx, file.handle, host.c_str()) != 0;
}

uint16_t DosOpen(DosFile& file, std::string_view dosPath, DosOpenMode mode) {
  // Opening a file variable that is still open closes it first, as Reset and Rewrite do.
  if (DosIsOpen(file)) DosClose(file);
  file.handle = -1;
  file.mode = mode;
  file.readError = kDosOk;
  file.failure = {};
  DropReadBuffer(file);
  if (!HostFileSystem.open) return kDosAccessDenied;
  const std::string host = DosHostPath(dosPath);
  if (host.empty()) return kDosFileNotFound;
  const int h = HostFileSystem.open(HostFileSystem.ctx, host.c_str(), mode, &file.failure);
  if (h < 0)
    return FailedResult(h) == kDosFileNotFound ? NotFoundResult(host, file.failure) : FailedResult(h);
  if (h == 0) return kDosAccessDenied;  // not a handle this layer can tell from "closed"
  // A buffer still named by this handle number belonged to a file that is gone.
  ReleaseWriteBehind(h);
  file.handle = h;
  return kDosOk;
}

uint16_t DosRead(DosFile& file, void* buffer, uint32_t count, uint32_t* got) {
  uint32_t done = 0;
  uint16_t result = kDosOk;
  if (!DosIsOpen(file)) {
    result = kDosFileNotOpen;
  } else if (!Readable(file)) {
    result = kDosNotOpenForInput;
  } else {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    file.readError = kDosOk;
    while (done < count) {
      if (file.bufferPos == file.bufferFill && !FillBuffer(file)) break;
      const uint32_t n = std::min(count - done, file.bufferFill - file.bufferPos);
      std::memcpy(out + done, file.buffer + file.bufferPos, n);
      file.bufferPos += n;
      done += n;
    }
    result = file.readError;
  }
  if (got) *got = done;
  return result;
}

uint16_t DosReadExact(DosFile& file, void* buffer, uint32_t count) {
  uint32_t got = 0;
  const uint16_t result = DosRead(file, buffer, count, &got);
  if (result != kDosOk) return result;
  return got < count ? kDosReadPastEnd : kDosOk;
}

int DosPeekByte(DosFile& file) {
  if (!DosIsOpen(file) || !Readable(file)) return -1;
  if (file.bufferPos == file.bufferFill && !FillBuffer(file)) return -1;
  return file.buffer[file.bufferPos];
}

int DosGetByte(DosFile& file) {
  const int c = DosPeekByte(file);
  if (c >= 0) ++file.bufferPos;
  return c;
}

bool DosEof(DosFile& file) {
  return DosPeekByte(file) < 0;
}

uint16_t DosWrite(DosFile& file, const void* buffer, uint32_t count) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (file.mode == DosOpenMode::kRead) return kDosNotOpenForOutput;
  if (const uint16_t r = RewindReadAhead(file); r != kDosOk) return r;
  if (!HostFileSystem.write) return kDosAccessDenied;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  WriteBehindRecord* b = WriteBehindOf(file.handle);
  if (!b) b = WriteBehindOf(0);  // a free buffer
  if (!b) return WriteThrough(file.handle, in, count, file.failure);
  b->handle = file.handle;
  if (b->error != kDosOk || b->fill + count > kWriteBehindBytes) {
    if (const uint16_t r = FlushWriteBehind(*b, file.failure); r != kDosOk) return r;
  }
  if (count >= kWriteBehindBytes) return WriteThrough(file.handle, in, count, file.failure);
  std::memcpy(b->bytes + b->fill, in, count);
  b->fill += count;
  return kDosOk;
}

void DosDiskReset() {
  for (WriteBehindRecord& b : WriteBehind) {
    if (b.handle == 0 || b.fill == 0) continue;
    DosFailureRecord failure;
    const uint16_t r = WriteThrough(b.handle, b.bytes, b.fill, failure);
    b.fill = 0;
    if (r != kDosOk && b.error == kDosOk) {
      b.error = r;
      b.failure = failure;
    }
  }
}

uint16_t DosSeek(DosFile& file, uint32_t offset) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (const uint16_t r = FlushHandle(file.handle, file.failure); r != kDosOk) return r;
  DropReadBuffer(file);
  if (!HostFileSystem.seek) return kDosAccessDenied;
  return ResultOf(
      HostFileSystem.seek(HostFileSystem.ctx, file.handle, offset, DosSeekFrom::kStart, &file.failure));
}

uint16_t DosCommit(DosFile& file) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (const uint16_t r = FlushHandle(file.handle, file.failure); r != kDosOk) return r;
  if (!HostFileSystem.sync) return kDosAccessDenied;
  return ResultOf(HostFileSystem.sync(HostFileSystem.ctx, file.handle, &file.failure));
}

uint16_t DosLock(DosFile& file, uint32_t offset, uint32_t length) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  // The host's length 0 would mean "to the end of the file and beyond"; a DOS region of no bytes
  // locks nothing.
  if (length == 0) return kDosOk;
  if (!HostFileSystem.lock) return kDosAccessDenied;
  return ResultOf(HostFileSystem.lock(HostFileSystem.ctx, file.handle, offset, length, &file.failure));
}

uint16_t DosLockWait(DosFile& file, uint32_t offset, uint32_t length, uint32_t timeoutMs) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (length == 0) return kDosOk;
  if (!HostFileSystem.lockWait) return kDosAccessDenied;
  return ResultOf(
      HostFileSystem.lockWait(HostFileSystem.ctx, file.handle, offset, length, timeoutMs, &file.failure));
}

uint16_t DosTruncate(DosFile& file) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (file.mode == DosOpenMode::kRead) return kDosNotOpenForOutput;
  if (const uint16_t r = RewindReadAhead(file); r != kDosOk) return r;
  // The end is where the program's writes end, buffered ones included.
  if (const uint16_t r = FlushHandle(file.handle, file.failure); r != kDosOk) return r;
  if (!HostFileSystem.seek || !HostFileSystem.truncate) return kDosAccessDenied;
  const int64_t at =
      HostFileSystem.seek(HostFileSystem.ctx, file.handle, 0, DosSeekFrom::kCurrent, &file.failure);
  // Finding where the file is to end is part of the write: a failure there is a write's.
  if (at < 0) return FailedResult(at) == kDosFileNotOpen ? kDosFileNotOpen : kDosDiskWriteError;
  return ResultOf(
      HostFileSystem.truncate(HostFileSystem.ctx, file.handle, static_cast<uint64_t>(at), &file.failure));
}

uint16_t DosUnlock(DosFile& file, uint32_t offset, uint32_t length) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (length == 0) return kDosOk;
  if (!HostFileSystem.unlock) return kDosAccessDenied;
  return ResultOf(HostFileSystem.unlock(HostFileSystem.ctx, file.handle, offset, length, &file.failure));
}

uint16_t DosClose(DosFile& file) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  const int handle = file.handle;
  file.handle = -1;
  DropReadBuffer(file);
  const uint16_t flushed = FlushHandle(handle, file.failure);
  ReleaseWriteBehind(handle);
  if (!HostFileSystem.close) return kDosAccessDenied;
  const uint16_t closed = ResultOf(HostFileSystem.close(HostFileSystem.ctx, handle, &file.failure));
  return flushed != kDosOk ? flushed : closed;
}

bool DosAccessWasDenied(const DosFailureRecord& failure) {
  return failure.error == kDosAccessDenied;
}
