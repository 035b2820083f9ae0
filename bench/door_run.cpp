// Whole-process measurement of a caller who aborts at once: graffo's start-up, header, wall, panel,
// the empty tag and the exit, run many times on a stdio line. Prints the median wall time and the
// peak resident memory of a run, and the start-up of a DOS emulator (dosbox -c exit with a dummy
// video driver) for comparison when one is installed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/whole_run.h"
#include "tools/bbsfiles/bbsfiles.h"

namespace fs = std::filesystem;

namespace {

struct Run {
  double ms;
  long maxRssKb;
  int exitCode;
};

// Runs argv with the given extra environment; stdin gets input and stays open until the child ends,
// so the line keeps its carrier while the door reads.
Run RunOnce(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
            const std::string& input) {
  int in[2];
  if (pipe(in) != 0) std::exit(1);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) std::perror("write");
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  close(in[1]);
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  std::string root = fs::temp_directory_path() / ("graffo-door-run-" + std::to_string(getpid()));
  fs::create_directories(root + "/door");
  std::string error;
  bool ok =
      WriteNodeConfigFile(
          root + "/CONFIG.1",
          "dataDir = " + root + "\nsystemDir = " + root + "\nlogDir = " + root +
              "\ncommDriver = 2\ncommPort = 1\nportSpeed = 38400\ndataBits = 8\nscreen25 = true\n",
          &error) &&
      WriteDropFile(root + "/QUODOOR.1",
                    "userName = Bench Caller\ngraphicsMode = ANS\npageLength = 24\ntimeLeftSeconds = 3600\n"
                    "statusLineOn = true\nnodeNumber = 1\ntimeBaseClock = " +
                        ClockAgo() + "\n",
                    &error);
  if (!ok) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string graffo = std::string(GRAFFO_BINARY_DIR) + "/graffo";
  std::vector<std::string> env = {"QUORIN=" + root, "DOOR_COM1=stdio", "DOOR_CONSOLE=none"};
  std::vector<double> times;
  long peakKb = 0;
  for (int i = 0; i < runs; ++i) {
    Run r = RunOnce({graffo, "1"}, env, root + "/door", "\r");
    if (r.exitCode != 0) {
      std::fprintf(stderr, "graffo exited with %d\n", r.exitCode);
      return 1;
    }
    times.push_back(r.ms);
    peakKb = std::max(peakKb, r.maxRssKb);
  }
  double door = Median(times);
  std::printf("graffo, caller aborts at once: median %.2f ms over %d runs, peak RSS %ld KB\n", door, runs,
              peakKb);

  // The emulator sysops run such doors in today, started and stopped with nothing to do.
  if (system("command -v dosbox >/dev/null 2>&1") == 0) {
    std::vector<double> emu;
    for (int i = 0; i < std::max(5, runs / 10); ++i) {
      emu.push_back(
          RunOnce({"dosbox", "-c", "exit"}, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, "", "").ms);
    }
    double e = Median(emu);
    std::printf(
        "dosbox -c exit (dummy video): median %.2f ms; the door's whole run takes %.3f of it (%.0fx "
        "faster)\n",
        e, door / e, e / door);
  } else {
    std::printf("dosbox not installed: no comparison\n");
  }
  fs::remove_all(root);
  return 0;
}
