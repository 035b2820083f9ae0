// The program's side of the telnet filter: the module's table, loaded once, and the host record
// that takes its events into a descriptor line's queues.
#include "host/line/telnet.h"

#include "host/line/fd.h"
#include "host/module_loader.h"

namespace {

// The module's events never unwind: they return into libtelnet's C frames.
void TakeData(void* line, const uint8_t* data, int count) noexcept {
  LineAcceptData(static_cast<FdLine*>(line), data, count);
}
void TakeWire(void* line, const uint8_t* data, int count) noexcept {
  LineQueueOutput(static_cast<FdLine*>(line), data, count);
}
void TakeFailure(void* line) noexcept {
  LineLoseCarrier(static_cast<FdLine*>(line));
}

const TelnetHostRecord kProgramTelnetHost = {kTelnetModuleVersion, TakeData, TakeWire, TakeFailure};

TelnetModuleRecord TelnetModule = {};     // the telnet code's operations, once ready
TelnetModuleEntry LinkedEntry = nullptr;  // the entry point of a program that carries the code

const LineFilterOps kTelnetFilterOps = {
    [](void* f, const uint8_t* data, int count) {
      TelnetReceive(static_cast<TelnetFilter*>(f), data, count);
    },
    [](void* f, const uint8_t* data, int count) { TelnetSend(static_cast<TelnetFilter*>(f), data, count); },
    [](void* f) { FreeTelnetFilter(static_cast<TelnetFilter*>(f)); },
};

}  // namespace

const TelnetHostRecord* ProgramTelnetHost() {
  return &kProgramTelnetHost;
}

std::string TelnetModulePath() {
  return ModulePath(kTelnetModuleFile);
}

bool LoadTelnetModule(const std::string& path, TelnetModuleRecord* module, std::string* error) {
  return LoadModule(path, kTelnetModuleEntryName, ProgramTelnetHost(), module, error);
}

void UseLinkedTelnet(TelnetModuleEntry entry) {
  LinkedEntry = entry;
  TelnetModule = {};
}

bool TelnetReady(std::string* error) {
  if (TelnetModule.open) return true;
  if (LinkedEntry) {
    if (LinkedEntry(ProgramTelnetHost(), &TelnetModule)) return true;
    *error = "the linked telnet code was built for another version of the program";
  } else if (LoadTelnetModule(TelnetModulePath(), &TelnetModule, error)) {
    return true;
  }
  TelnetModule = {};
  return false;
}

TelnetFilter* NewTelnetFilter(FdLine* line) {
  return TelnetModule.open(line);
}

void FreeTelnetFilter(TelnetFilter* filter) {
  TelnetModule.close(filter);
}

void TelnetGreet(TelnetFilter* filter) {
  TelnetModule.greet(filter);
}

void TelnetReceive(TelnetFilter* filter, const uint8_t* data, int count) {
  TelnetModule.receive(filter, data, count);
}

void TelnetSend(TelnetFilter* filter, const uint8_t* data, int count) {
  TelnetModule.send(filter, data, count);
}

bool LineStartTelnet(FdLine* line, std::string* error) {
  if (line->filter) return true;
  if (!TelnetReady(error)) return false;
  TelnetFilter* filter = NewTelnetFilter(line);
  if (!filter) {
    *error = "out of memory for the telnet protocol";
    return false;
  }
  LineSetFilter(line, filter, &kTelnetFilterOps);
  TelnetGreet(filter);
  LineFlush(line);
  return true;
}
