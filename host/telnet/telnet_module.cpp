// The telnet module graffo-telnet.so: libtelnet parses and answers negotiation (RFC 1143 rules from
// the option table below); its events go to the program's line through the host record. The entry
// point is the one export, and nothing here throws or hands a C++ runtime object across.
#include "host/telnet_module.h"

// libtelnet.h uses size_t without including its header.
// clang-format off
#include <cstddef>
#include <libtelnet.h>
// clang-format on

#include <cstdlib>

// Plain data from the C allocator, so that the module needs no C++ runtime of its own at all.
struct TelnetFilter {
  telnet_t* telnet;  // libtelnet's state for this connection
  void* line;        // the program's line, handed back with every event
  bool failed;       // libtelnet gave up on the stream: nothing more is taken from it
};

namespace {

const TelnetHostRecord* Host = nullptr;  // the program's record, kept from the entry point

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
  switch (event->type) {
    case TELNET_EV_DATA:
      if (filter->failed) break;
      Host->data(filter->line, reinterpret_cast<const uint8_t*>(event->data.buffer),
                 static_cast<int>(event->data.size));
      break;
    case TELNET_EV_SEND:
      Host->wire(filter->line, reinterpret_cast<const uint8_t*>(event->data.buffer),
                 static_cast<int>(event->data.size));
      break;
    case TELNET_EV_ERROR:
      // libtelnet cannot go on with this stream; nothing sensible can reach the door any more.
      filter->failed = true;
      Host->failed(filter->line);
      break;
    default:
      break;  // negotiation results, IAC commands, sub-negotiation and warnings: nothing for the door
  }
}

TelnetFilter* Open(void* line) noexcept {
  auto* filter = static_cast<TelnetFilter*>(std::calloc(1, sizeof(TelnetFilter)));
  if (!filter) return nullptr;
  filter->line = line;
  filter->telnet = telnet_init(kOptions, OnEvent, 0, filter);
  if (!filter->telnet) {
    std::free(filter);
    return nullptr;
  }
  return filter;
}

void Greet(TelnetFilter* filter) noexcept {
  telnet_negotiate(filter->telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(filter->telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(filter->telnet, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(filter->telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(filter->telnet, TELNET_DO, TELNET_TELOPT_BINARY);
}

void Receive(TelnetFilter* filter, const uint8_t* data, int count) noexcept {
  if (filter->failed) return;
  telnet_recv(filter->telnet, reinterpret_cast<const char*>(data), static_cast<size_t>(count));
}

void Send(TelnetFilter* filter, const uint8_t* data, int count) noexcept {
  telnet_send(filter->telnet, reinterpret_cast<const char*>(data), static_cast<size_t>(count));
}

void Close(TelnetFilter* filter) noexcept {
  telnet_free(filter->telnet);
  std::free(filter);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int GraffoTelnetModule(const TelnetHostRecord* host,
                                                                         TelnetModuleRecord* module) {
  if (!host || host->version != kTelnetModuleVersion) return 0;
  Host = host;
  module->version = kTelnetModuleVersion;
  module->open = Open;
  module->greet = Greet;
  module->receive = Receive;
  module->send = Send;
  module->close = Close;
  return 1;
}
