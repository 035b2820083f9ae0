// The system calls of an open line, as one table of function pointers, so tests can make the Nth
// read, write or poll fail with a chosen error (a zero-byte read is a lost carrier, EPIPE on write a
// caller gone mid-screen): reads, writes, polls, modem-line ioctls, termios changes, closes, the
// accept of a listening line and the opens of a serial device or a pty's slave. Setting a backend up
// (sockets, the pty pair, its link, /dev/null on stdio) and tcdrain call the system directly.
// Only host/ line code calls through it; it starts as the real calls.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <termios.h>

struct HostSyscallTable {
  ssize_t (*read)(int fd, void* buffer, size_t count);                   // read(2)
  ssize_t (*write)(int fd, const void* buffer, size_t count);            // write(2)
  ssize_t (*send)(int fd, const void* buffer, size_t count, int flags);  // send(2), sockets only
  int (*poll)(struct pollfd* fds, nfds_t count, int timeoutMs);          // poll(2)
  int (*close)(int fd);                                                  // close(2)
  int (*shutdown)(int fd, int how);                                      // shutdown(2)
  int (*ioctl)(int fd, unsigned long request, void* argument);           // ioctl(2), one pointer arg
  int (*tcgetattr)(int fd, struct termios* settings);                    // termios get
  int (*tcsetattr)(int fd, int when, const struct termios* settings);    // termios set
  int (*open)(const char* path, int flags);                              // open(2), no create
  int (*accept)(int fd, struct sockaddr* address, socklen_t* length);    // accept(2)
};

// The table in force. Tests assign single entries and put the real ones back with ResetSyscalls().
extern HostSyscallTable Syscalls;
void ResetSyscalls();
