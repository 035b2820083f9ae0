// Loading graffo's private modules: what cannot be loaded as a module, whichever module it was to
// be, is refused with a message that names the file and the loader's reason, and leaves the table
// empty.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/line/telnet.h"
#include "host/tty_module_loader.h"
#include "tests/support/support.h"

namespace {

// One module's loader, as the program calls it; *tableEmpty says whether the table stayed empty.
struct ModuleUnderTest {
  const char* file;   // the module's file name
  const char* entry;  // its entry point
  bool (*load)(const std::string& path, std::string* error, bool* tableEmpty);
};

const ModuleUnderTest kModules[] = {
    {kTtyModuleFile, kTtyModuleEntryName,
     [](const std::string& path, std::string* error, bool* tableEmpty) {
       TtyModuleRecord module = {};
       const bool loaded = LoadTtyModule(path, &module, error);
       *tableEmpty = !module.start;
       return loaded;
     }},
    {kTelnetModuleFile, kTelnetModuleEntryName,
     [](const std::string& path, std::string* error, bool* tableEmpty) {
       TelnetModuleRecord module = {};
       const bool loaded = LoadTelnetModule(path, &module, error);
       *tableEmpty = !module.open;
       return loaded;
     }},
};

class ModuleLoad : public TempDirTest {};

TEST_F(ModuleLoad, WhatCannotBeLoadedIsNamedWithTheReason) {
  WriteFileBytes(dir().File("junk.so"), "not a shared object\n");
  // A shared object without the entry point: the C library this test runs on.
  Dl_info libc = {};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&getpid), &libc), 0);
  for (const ModuleUnderTest& m : kModules) {
    const std::string undefined = std::string("undefined symbol: ") + m.entry;
    // The other module: a module of ours, with the other entry point.
    const char* other = std::string(m.file) == kTtyModuleFile ? kTelnetModuleFile : kTtyModuleFile;
    struct Case {
      std::string path;
      std::string reason;  // what the message says after the file's name
    } cases[] = {
        {dir().File("missing.so"), "cannot open shared object file: No such file or directory"},
        {dir().File("junk.so"), "file too short"},
        {libc.dli_fname, undefined},
        {std::string(GRAFFO_BINARY_DIR) + "/" + other, undefined},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(m.file) + " from " + c.path);
      std::string error;
      bool tableEmpty = false;
      EXPECT_FALSE(m.load(c.path, &error, &tableEmpty));
      EXPECT_EQ(error.rfind("cannot load " + c.path + ": ", 0), 0u) << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      EXPECT_TRUE(tableEmpty);
    }
  }
}

}  // namespace
