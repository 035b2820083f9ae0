// The telnet protocol on a descriptor line, through libtelnet: the door's bytes leave with 0FFh
// doubled, the caller's negotiation never reaches the door (its data then gets the line's CR LF fold).
// Sits between the descriptor line's queues and the wire; knows nothing of descriptors.
#pragma once

#include <cstdint>

struct FdLine;
struct TelnetFilter;

// Speaks telnet on the line from now on; greets the caller with our negotiation at once.
void LineStartTelnet(FdLine* line);

// The filter's parts, for LineStartTelnet and the fuzz target.
TelnetFilter* NewTelnetFilter(FdLine* line);
void FreeTelnetFilter(TelnetFilter* filter);
// Offers what a door needs: the server echoes, no go-ahead, binary both ways (code page 437).
void TelnetGreet(TelnetFilter* filter);
// Wire bytes from the caller; data reaches line->in, answers to negotiation line->out.
void TelnetReceive(TelnetFilter* filter, const uint8_t* data, int count);
// The door's bytes to the caller, escaped, into line->out.
void TelnetSend(TelnetFilter* filter, const uint8_t* data, int count);
