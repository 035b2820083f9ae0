// Finding and loading graffo's private modules (graffo-tty.so, graffo-telnet.so), which alone link
// the libraries a run may not need. Each module exports one entry point that fills a table of plain
// C types from a host record the program lends it; this file knows nothing of what the tables hold.
#pragma once

#include <string>

// Where a module file is looked for: beside the running program (a build tree), else in the
// package's library folder beside bin/ (../lib/<triplet>/graffo, an installed tree). The first that
// exists; the installed place when neither does.
std::string ModulePath(const char* file);

// dlopen()s path and finds entryName in it: the entry's address, or nullptr with "cannot load PATH:
// reason" in *error. *handle is what CloseModule takes back.
void* OpenModuleEntry(const std::string& path, const char* entryName, void** handle, std::string* error);
void CloseModule(void* handle);

// Loads the module at path and has its entry point fill *module from host. false with a message
// naming the file and the loader's reason (or a version the entry point refused). A loaded module
// is never closed: its code runs until the program ends.
template <typename Host, typename Module>
bool LoadModule(const std::string& path, const char* entryName, const Host* host, Module* module,
                std::string* error) {
  using Entry = int (*)(const Host*, Module*);
  void* handle = nullptr;
  void* entry = OpenModuleEntry(path, entryName, &handle, error);
  if (!entry) return false;
  if (!reinterpret_cast<Entry>(entry)(host, module)) {
    *error = "cannot load " + path + ": it was built for another version of the program";
    CloseModule(handle);
    return false;
  }
  return true;
}
