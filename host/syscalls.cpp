// The real system calls behind the line backends' table; nothing here decides anything.
// Tests replace entries of Syscalls to inject faults and call ResetSyscalls() afterwards.
#include "host/syscalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int RealIoctl(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}
int RealOpen(const char* path, int flags) {
  return ::open(path, flags);
}

HostSyscallTable RealTable() {
  HostSyscallTable table;
  table.read = ::read;
  table.write = ::write;
  table.send = ::send;
  table.poll = ::poll;
  table.close = ::close;
  table.shutdown = ::shutdown;
  table.ioctl = RealIoctl;
  table.tcgetattr = ::tcgetattr;
  table.tcsetattr = ::tcsetattr;
  table.open = RealOpen;
  table.accept = ::accept;
  return table;
}

}  // namespace

HostSyscallTable Syscalls = RealTable();

void ResetSyscalls() {
  Syscalls = RealTable();
}
