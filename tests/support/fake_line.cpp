// The fake caller line: a HostLine over plain containers, with no host and no clock behind it.
// Reads hand out one queued byte after another; writes append to the record of what was sent.
#include "tests/support/fake_line.h"

#include "kit/comm/comm_port.h"
#include "kit/comm/uart.h"
#include "kit/frame/records.h"
#include "platform/serial/fossil_model.h"
#include "platform/serial/uart_model.h"

namespace {

// The context is the pointer that Host() stored, so the cast holds only for callbacks reached
// through a HostLine made there.
FakeLine& Of(void* ctx) {
  return *static_cast<FakeLine*>(ctx);
}

// Never waits: an empty queue gives 0. With three bytes queued and max 2, it returns 2 and leaves
// the third for the next call.
int Read(void* ctx, uint8_t* buffer, int max) {
  FakeLine& line = Of(ctx);
  int n = 0;
  while (n < max && !line.incoming.empty()) {
    buffer[n++] = line.incoming.front();
    line.incoming.pop_front();
  }
  line.bytesRead += static_cast<uint64_t>(n);
  return n;
}

void Write(void* ctx, const uint8_t* buffer, int count) {
  FakeLine& line = Of(ctx);
  line.written.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count));
  // Runs after the append, so the hook already finds these bytes in written.
  if (line.onWrite) line.onWrite(line);
}

void Flush(void* ctx) {
  ++Of(ctx).flushes;
}

uint8_t Status(void* ctx) {
  FakeLine& line = Of(ctx);
  ++line.statusReads;
  // Each read uses up one scripted status, and the last one stays in force: a script of A, B reads
  // as A, B, B. A scripted value also replaces whatever SetCarrier set.
  if (!line.statusScript.empty()) {
    line.modemStatus = line.statusScript.front();
    line.statusScript.pop_front();
  }
  return line.modemStatus;
}

void SetControl(void* ctx, bool dtr, bool rts) {
  FakeLine& line = Of(ctx);
  line.controls.push_back(FakeLineControl{dtr, rts});
  // Raising DTR again does not restore the carrier bit; SetCarrier(true) does.
  if (!dtr && line.dropCarrierOnHangUp) line.modemStatus &= static_cast<uint8_t>(~kLineDcd);
}

void Configure(void* ctx, uint32_t bitsPerSecond, uint8_t lineControl) {
  Of(ctx).configs.push_back(FakeLineConfig{bitsPerSecond, lineControl});
}

int WaitFd(void*) {
  return -1;
}

// The fake line has no descriptor: bytes the caller typed count as waiting, as a readable
// descriptor would end an idle sleep at once.
bool InputWaiting(void* ctx) {
  return !Of(ctx).incoming.empty();
}

}  // namespace

HostLine FakeLine::Host() {
  HostLine h;
  h.ctx = this;
  h.read = Read;
  h.write = Write;
  h.flush = Flush;
  h.modemStatus = Status;
  h.setControl = SetControl;
  h.configure = Configure;
  h.waitFd = WaitFd;
  h.inputWaiting = InputWaiting;
  return h;
}

void FakeLine::Type(std::string_view bytes) {
  for (char c : bytes) incoming.push_back(static_cast<uint8_t>(c));
}

void FakeLine::TypeRepeated(uint8_t byte, size_t count) {
  incoming.insert(incoming.end(), count, byte);
}

// The swap leaves written empty, so each call returns only what was sent since the one before.
std::string FakeLine::TakeWritten() {
  std::string out;
  out.swap(written);
  return out;
}

void FakeLine::SetCarrier(bool on) {
  if (on) {
    modemStatus |= kLineDcd;
  } else {
    modemStatus &= static_cast<uint8_t>(~kLineDcd);
  }
}

void ConnectFakeCaller(FakeLine& line, uint8_t commDriver) {
  ConnectCallerLine(line.Host(), commDriver);
}

void ConnectCallerLine(const HostLine& line, uint8_t commDriver) {
  SerialMachineReset();
  AttachComLine(1, line);
  FossilSetResident(true);
  UartReset();
  NodeConfig.commDriver = commDriver;
  NodeConfig.commPort = 1;
  NodeConfig.portSpeed = 38400;
  NodeConfig.parity = 'N';
  NodeConfig.dataBits = 8;
  NodeConfig.stopBits = 1;
  NodeConfig.uartIrqOverride = 0;
  OpenLine();
}
