// Whole-process measurement of how long a caller on TCP waits for the tag prompt: a loopback
// connection is made, graffo starts on it (DOOR_COM1=fd:3, DOOR_CONSOLE=none) and the caller's
// terminal answers the charset probe the moment it arrives, as a UTF-8 terminal does. Prints per
// binary and DOOR_CHARSET (cp437, auto) the median and the spread of the time from the connection to
// "Write Your Tag" on the caller's side, and the share of runs over 20 ms (a write held for the
// caller's delayed acknowledgement). When socat is installed the same again with the door behind
// socat (socat FD:3 EXEC:graffo, the door on DOOR_COM1=stdio), as a sysop hosts it with a socat
// listener. Runs of the binaries and charsets take turns, so the machine's load falls on all alike.
//   bench_connect_prompt [runs] [graffo ...]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/whole_run.h"

namespace {

// A connected loopback TCP pair: the caller's end and the door's; -1s when it cannot be made.
bool TcpPair(int* caller, int* door) {
  *caller = *door = -1;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) close(listener);
    return false;
  }
  *caller = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(*caller, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    *door = accept(listener, nullptr, nullptr);
  close(listener);
  return *door >= 0;
}

// In the child: socat between the connection on fd 3 and graffo on its standard input and output.
[[noreturn]] void ExecBehindSocat(const std::string& graffo, const std::string& root) {
  const std::string program = EnterDoorTree(graffo, root, "stdio");
  const std::string exec = "EXEC:" + program + " 1";
  execlp("socat", "socat", "FD:3", exec.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// One caller: ms from the connection to the tag prompt, -1 when it never came.
double OneCall(const std::string& graffo, const std::string& root, const std::string& charset,
               bool viaSocat) {
  int caller, door;
  if (!TcpPair(&caller, &door)) return -1;
  const int64_t start = MonotonicNs();
  const pid_t pid = fork();
  if (pid == 0) {
    close(caller);
    StdioToDevNull();
    dup2(door, 3);
    setenv("DOOR_CHARSET", charset.c_str(), 1);
    if (viaSocat) ExecBehindSocat(graffo, root);
    ExecGraffo(graffo, root, 1);
  }
  close(door);
  std::string seen;
  bool answered = false;
  double ms = -1;
  while (MonotonicNs() - start < 5000000000LL) {
    pollfd p{caller, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[8192];
    const ssize_t n = read(caller, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    if (!answered && seen.find("\x1b[6n") != std::string::npos) {
      answered = true;
      if (write(caller, "\x1b[1;2R", 6) != 6) break;
    }
    if (seen.find("Write Your Tag") != std::string::npos) {
      ms = static_cast<double>(MonotonicNs() - start) / 1e6;
      break;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(caller);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  std::vector<std::string> binaries;
  for (int i = 2; i < argc; ++i) binaries.push_back(argv[i]);
  if (binaries.empty()) binaries.push_back(std::string(GRAFFO_BINARY_DIR) + "/graffo");
  const char* const charsets[] = {"cp437", "auto"};
  const bool socat = system("command -v socat >/dev/null 2>&1") == 0;
  const int ways = socat ? 2 : 1;  // direct, then behind socat

  const std::string root = MakeTreeRoot("graffo-bench-connect");
  if (root.empty() || !WriteNodeFiles("bench_connect_prompt", root, 1, BenchNodeConfig(root),
                                      BenchDropFile("Bench Caller", 1, 86000, ClockAgo())))
    return 1;
  // times[(way * binaries + binary) * 2 + charset]
  std::vector<std::vector<double>> times(static_cast<size_t>(ways) * binaries.size() * 2);
  int failed = 0;
  for (int r = 0; r < runs; ++r) {
    for (size_t i = 0; i < times.size(); ++i) {
      const size_t b = i / 2 % binaries.size();
      const double ms = OneCall(binaries[b], root, charsets[i % 2], i >= binaries.size() * 2);
      if (ms < 0) {
        ++failed;
        continue;
      }
      times[i].push_back(ms);
    }
  }
  std::printf("connection to the tag prompt, %d runs each, the terminal answering the probe at once\n", runs);
  for (size_t i = 0; i < times.size(); ++i) {
    std::vector<double> t = times[i];
    if (t.empty()) continue;
    std::sort(t.begin(), t.end());
    const double cp437 = Median(times[i - i % 2]);
    const auto slow = std::count_if(t.begin(), t.end(), [](double ms) { return ms > 20; });
    std::printf("%s%s DOOR_CHARSET=%s: median %.2f ms (%.2f-%.2f), %.2fx cp437, %ld of %zu over 20 ms\n",
                i >= binaries.size() * 2 ? "behind socat: " : "", binaries[i / 2 % binaries.size()].c_str(),
                charsets[i % 2], Median(t), t.front(), t.back(), Median(t) / cp437, static_cast<long>(slow),
                t.size());
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  if (failed) std::fprintf(stderr, "bench_connect_prompt: %d calls never reached the prompt\n", failed);
  return failed ? 1 : 0;
}
