// The telnet filter of a descriptor line: libtelnet parses and answers negotiation (RFC 1143 rules
// from the option table below); this file routes the events to the line's queues.
#include "host/line_telnet.h"

// libtelnet.h uses size_t without including its header.
// clang-format off
#include <cstddef>
#include <libtelnet.h>
// clang-format on

#include "host/line_fd.h"

struct TelnetFilter {
  telnet_t* telnet = nullptr;  // libtelnet's state for this connection
  FdLine* line = nullptr;      // the line whose queues the events feed
  bool failed = false;         // libtelnet gave up on the stream: nothing more is taken from it
};

namespace {

// What we agree to: we echo and suppress go-ahead; both sides may send binary. Everything else
// (terminal type, window size, linemode, compression) is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

void OnEvent(telnet_t*, telnet_event_t* event, void* userData) {
  auto* filter = static_cast<TelnetFilter*>(userData);
  FdLine* line = filter->line;
  switch (event->type) {
    case TELNET_EV_DATA:
      if (filter->failed) break;
      LineAcceptData(line, reinterpret_cast<const uint8_t*>(event->data.buffer),
                     static_cast<int>(event->data.size));
      break;
    case TELNET_EV_SEND:
      LineQueueOutput(line, reinterpret_cast<const uint8_t*>(event->data.buffer),
                      static_cast<int>(event->data.size));
      break;
    case TELNET_EV_ERROR:
      // libtelnet cannot go on with this stream; nothing sensible can reach the door any more.
      filter->failed = true;
      LineLoseCarrier(line);
      break;
    default:
      break;  // negotiation results, IAC commands, sub-negotiation and warnings: nothing for the door
  }
}

}  // namespace

TelnetFilter* NewTelnetFilter(FdLine* line) {
  auto* filter = new TelnetFilter;
  filter->line = line;
  filter->telnet = telnet_init(kOptions, OnEvent, 0, filter);
  return filter;
}

void FreeTelnetFilter(TelnetFilter* filter) {
  if (filter->telnet) telnet_free(filter->telnet);
  delete filter;
}

void TelnetGreet(TelnetFilter* filter) {
  telnet_negotiate(filter->telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(filter->telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(filter->telnet, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(filter->telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(filter->telnet, TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetReceive(TelnetFilter* filter, const uint8_t* data, int count) {
  if (filter->failed) return;
  telnet_recv(filter->telnet, reinterpret_cast<const char*>(data), static_cast<size_t>(count));
}

void TelnetSend(TelnetFilter* filter, const uint8_t* data, int count) {
  telnet_send(filter->telnet, reinterpret_cast<const char*>(data), static_cast<size_t>(count));
}

namespace {

const LineFilterOps kTelnetFilterOps = {
    [](void* f, const uint8_t* data, int count) {
      TelnetReceive(static_cast<TelnetFilter*>(f), data, count);
    },
    [](void* f, const uint8_t* data, int count) { TelnetSend(static_cast<TelnetFilter*>(f), data, count); },
    [](void* f) { FreeTelnetFilter(static_cast<TelnetFilter*>(f)); },
};

}  // namespace

void LineStartTelnet(FdLine* line) {
  if (line->filter) return;
  TelnetFilter* filter = NewTelnetFilter(line);
  LineSetFilter(line, filter, &kTelnetFilterOps);
  TelnetGreet(filter);
  LineFlush(line);
}
