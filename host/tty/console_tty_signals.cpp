// Signal handling for the tty front end. The handlers use only async-signal-safe calls (write,
// tcsetattr, sigaction, raise): curses itself is never called from a handler. An end signal is
// raised again with the handler it replaced, so the door still ends by that signal.
#include "host/tty/console_tty_signals.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kEndSignalCount = sizeof kEndSignals / sizeof kEndSignals[0];
constexpr size_t kMaxLeaveBytes = 256;

struct TtySignalRecord {
  int fd;                                      // the terminal, -1 when nothing is installed
  termios shellModes;                          // the modes the door found
  char leave[kMaxLeaveBytes];                  // bytes that take the terminal off the door's screen
  volatile size_t leaveLength;                 // bytes used in leave
  volatile sig_atomic_t drawing;               // the terminal is in the door's modes
  volatile sig_atomic_t resumed;               // continued after a stop, terminal not yet taken back
  struct sigaction previous[kEndSignalCount];  // the handlers replaced, by kEndSignals index
  bool replaced[kEndSignalCount];              // a handler was installed for that signal
  struct sigaction previousStop;               // SIGTSTP before
  struct sigaction previousContinue;           // SIGCONT before
  bool stopReplaced;                           // SIGTSTP and SIGCONT handlers installed
};

TtySignalRecord TtySignals = {-1};

void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void OnEndSignal(int sig) {
  TtySignalsLeave();
  for (int i = 0; i < kEndSignalCount; ++i)
    if (kEndSignals[i] == sig && TtySignals.replaced[i]) sigaction(sig, &TtySignals.previous[i], nullptr);
  // Blocked while this handler runs: delivered to the previous handler (by default, the end) on return.
  raise(sig);
}

void OnStop(int) {
  const int savedErrno = errno;
  TtySignalsLeave();
  // Stop for real with the default action, then take the handler back once continued.
  struct sigaction ours;
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGTSTP, &byDefault, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  TtySignals.resumed = 1;
  errno = savedErrno;
}

void OnContinue(int) {
  // Stopped by other means (SIGSTOP): whoever had the terminal meanwhile may have changed it.
  TtySignals.resumed = 1;
}

bool Install(int sig, void (*handler)(int), struct sigaction* previous) {
  struct sigaction now;
  if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) return false;
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(sig, &action, previous) == 0;
}

}  // namespace

void TtySignalsInstall(int fd, const termios& shellModes) {
  TtySignals.fd = fd;
  TtySignals.shellModes = shellModes;
  TtySignals.leaveLength = 0;
  TtySignals.resumed = 0;
  TtySignals.drawing = 1;
  for (int i = 0; i < kEndSignalCount; ++i)
    TtySignals.replaced[i] = Install(kEndSignals[i], OnEndSignal, &TtySignals.previous[i]);
  // A stop that is ignored (a shell without job control) never comes; SIGCONT is caught with it.
  TtySignals.stopReplaced = Install(SIGTSTP, OnStop, &TtySignals.previousStop);
  if (TtySignals.stopReplaced) Install(SIGCONT, OnContinue, &TtySignals.previousContinue);
}

void TtySignalsSetLeave(const std::string& leave) {
  // Written while a handler may run: the length goes to zero first and up once the bytes are there.
  TtySignals.leaveLength = 0;
  const size_t length = std::min(leave.size(), kMaxLeaveBytes);
  std::memcpy(TtySignals.leave, leave.data(), length);
  TtySignals.leaveLength = length;
}

void TtySignalsRemove() {
  if (TtySignals.fd < 0) return;
  for (int i = 0; i < kEndSignalCount; ++i)
    if (TtySignals.replaced[i]) sigaction(kEndSignals[i], &TtySignals.previous[i], nullptr);
  if (TtySignals.stopReplaced) {
    sigaction(SIGTSTP, &TtySignals.previousStop, nullptr);
    sigaction(SIGCONT, &TtySignals.previousContinue, nullptr);
  }
  TtySignals.drawing = 0;
  TtySignals.resumed = 0;
  TtySignals.fd = -1;
}

bool TtySignalsDrawing() {
  return TtySignals.drawing != 0;
}

bool TtySignalsResumed() {
  return TtySignals.resumed != 0;
}

void TtySignalsTaken() {
  TtySignals.resumed = 0;
  TtySignals.drawing = 1;
}

void TtySignalsLeave() {
  if (!TtySignals.drawing || TtySignals.fd < 0) return;
  TtySignals.drawing = 0;
  const int savedErrno = errno;
  // From the background the terminal belongs to someone else, and setting its modes would stop us.
  if (TtyInForeground(TtySignals.fd)) {
    WriteAll(TtySignals.fd, TtySignals.leave, TtySignals.leaveLength);
    tcsetattr(TtySignals.fd, TCSADRAIN, &TtySignals.shellModes);
  }
  errno = savedErrno;
}

bool TtyInForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group >= 0 && group == getpgrp();
}
