// Finding and loading a private module: the search beside the program and in the installed library
// folder, dlopen() and the entry point's symbol, with the loader's reason in every failure.
#include "host/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "host/posix_files.h"

namespace {

// The installed modules' folder under the prefix that holds bin/ (the build names the library tree).
constexpr char kModuleInstallDir[] = GRAFFO_MODULE_DIR;

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n <= 0 ? "." : FolderOf(std::string(path, static_cast<size_t>(n)));
}

// The loader's reason without the file name it starts with, which the message gives already.
std::string LoaderReason(const std::string& path) {
  const char* why = dlerror();
  std::string reason = why ? why : "unknown error";
  if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
  return reason;
}

}  // namespace

std::string ModulePath(const char* file) {
  const std::string folder = ProgramFolder();
  const std::string beside = folder + "/" + file;
  if (access(beside.c_str(), F_OK) == 0) return beside;
  const std::string prefix = FolderOf(folder);
  return (prefix == "/" ? "" : prefix) + "/" + kModuleInstallDir + "/" + file;
}

void* OpenModuleEntry(const std::string& path, const char* entryName, void** handle, std::string* error) {
  // Bound at once and kept to itself: a missing library shows now, not at the first call.
  *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!*handle) {
    *error = "cannot load " + path + ": " + LoaderReason(path);
    return nullptr;
  }
  void* entry = dlsym(*handle, entryName);
  if (!entry) {
    *error = "cannot load " + path + ": " + LoaderReason(path);
    CloseModule(*handle);
    *handle = nullptr;
  }
  return entry;
}

void CloseModule(void* handle) {
  if (handle) dlclose(handle);
}
