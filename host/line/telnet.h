// The telnet protocol on a descriptor line: the door's bytes leave with 0FFh doubled, the caller's
// negotiation never reaches the door (its data then gets the line's CR LF fold). The protocol itself
// is the telnet module's (graffo-telnet.so, loaded by the first telnet line); this file routes its
// events to the line's queues and knows nothing of descriptors.
#pragma once

#include <cstdint>
#include <string>

#include "host/telnet_module.h"

struct FdLine;

// Makes the telnet code ready: a program that links it in has named its entry point; graffo loads
// the module (ModulePath: beside the program, else the installed folder) on first use. false with
// "cannot load PATH: reason" in *error; a later call tries again.
bool TelnetReady(std::string* error);
// For programs that carry the module's code themselves (tests, fuzz targets): no module is loaded.
void UseLinkedTelnet(TelnetModuleEntry entry);
// Where graffo looks for the module, and loading one from path (the module's own tests).
std::string TelnetModulePath();
const TelnetHostRecord* ProgramTelnetHost();
bool LoadTelnetModule(const std::string& path, TelnetModuleRecord* module, std::string* error);

// Speaks telnet on the line from now on; greets the caller with our negotiation at once. false with
// a message when the telnet code cannot be made ready or holds no more connections.
bool LineStartTelnet(FdLine* line, std::string* error);

// The filter's parts, for LineStartTelnet and the fuzz target; TelnetReady must have succeeded.
// NewTelnetFilter gives nullptr when out of memory.
TelnetFilter* NewTelnetFilter(FdLine* line);
void FreeTelnetFilter(TelnetFilter* filter);
// Offers what a door needs: the server echoes, no go-ahead, binary both ways (code page 437).
void TelnetGreet(TelnetFilter* filter);
// Wire bytes from the caller; data reaches line->in, answers to negotiation line->out.
void TelnetReceive(TelnetFilter* filter, const uint8_t* data, int count);
// The door's bytes to the caller, escaped, into line->out.
void TelnetSend(TelnetFilter* filter, const uint8_t* data, int count);
