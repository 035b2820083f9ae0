// CommPort: every call looks at NodeConfig afresh and goes to the FOSSIL layer (commDriver 1) or
// the UART driver (commDriver 2); a local node (portSpeed 0) or an unknown driver answers "no
// line": sends dropped, queries false, ReadChar 0. The interface keeps no state of its own.
#include "kit/comm/comm_port.h"

#include "kit/comm/fossil.h"
#include "kit/comm/uart.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "platform/keyboard/control_chars.h"
#include "platform/service.h"

namespace {

constexpr uint8_t kDriverFossil = 1;
constexpr uint8_t kDriverUart = 2;

enum class Driver { kNone, kFossil, kUart };

Driver InUse() {
  if (NodeConfig.portSpeed == 0) return Driver::kNone;
  if (NodeConfig.commDriver == kDriverFossil) return Driver::kFossil;
  if (NodeConfig.commDriver == kDriverUart) return Driver::kUart;
  return Driver::kNone;
}

uint16_t Port() {
  return NodeConfig.commPort;
}

void UartSendText(const Str& text) {
  for (int i = 1; i <= text.Length(); ++i) UartSendByte(text.ByteAt(i));
}

// The UART driver's receive ring, which its interrupt handler fills: bytes there are the machine's
// no longer, and only this probe tells the idle sleep that they wait. (The FOSSIL keeps its bytes
// below, where the machine's own probe sees them.)
bool RingInputWaiting() {
  return InUse() == Driver::kUart && UartByteWaiting();
}

}  // namespace

void OpenLine() {
  switch (InUse()) {
    case Driver::kFossil:
      FossilCheck(Port());
      FossilInit(Port(), static_cast<uint32_t>(NodeConfig.portSpeed), NodeConfig.dataBits, NodeConfig.parity,
                 NodeConfig.stopBits);
      break;
    case Driver::kUart: {
      SetProgramInputProbe(RingInputWaiting);
      // Both texts always go over converted; the driver alone decides that they count only with
      // an IRQ override, so this dispatch need not know how it chooses.
      uint16_t base = static_cast<uint16_t>(TextToInt(NodeConfig.uartBaseText));
      uint16_t vector = static_cast<uint16_t>(TextToInt(NodeConfig.uartVectorText));
      UartOpen(Port(), static_cast<uint32_t>(NodeConfig.portSpeed), base, NodeConfig.uartIrqOverride, vector,
               NodeConfig.dataBits, NodeConfig.parity, NodeConfig.stopBits);
      break;
    }
    case Driver::kNone:
      break;
  }
}

bool CharReady() {
  switch (InUse()) {
    case Driver::kFossil:
      return FossilCharReady(Port());
    case Driver::kUart:
      return UartByteWaiting();
    case Driver::kNone:
      break;
  }
  return false;
}

bool RingDetected() {
  switch (InUse()) {
    case Driver::kFossil:
      return FossilRingCheck(Port());
    case Driver::kUart:
      return UartRing();
    case Driver::kNone:
      break;
  }
  return false;
}

bool CarrierDetected() {
  switch (InUse()) {
    case Driver::kFossil:
      return FossilCarrier(Port());
    case Driver::kUart:
      return UartCarrier();
    case Driver::kNone:
      break;
  }
  return false;
}

void SendText(const Str& text) {
  Str copy = text;
  switch (InUse()) {
    case Driver::kFossil:
      FossilSendText(Port(), copy);
      break;
    case Driver::kUart:
      UartSendText(copy);
      break;
    case Driver::kNone:
      break;
  }
}

void SendLine(const Str& text) {
  Str copy = text;
  switch (InUse()) {
    case Driver::kFossil:
      FossilSendLine(Port(), copy);
      break;
    case Driver::kUart:
      // This driver has always ended its lines LF first; callers' terminals are used to it.
      UartSendText(copy);
      UartSendByte(kLf);
      UartSendByte(kCr);
      break;
    case Driver::kNone:
      break;
  }
}

uint8_t ReadChar() {
  switch (InUse()) {
    case Driver::kFossil:
      return FossilReadChar(Port());
    case Driver::kUart:
      // Reading an empty ring would take a slot that holds nothing; answer 0 as a line-less port.
      return UartByteWaiting() ? UartReceiveByte() : 0;
    case Driver::kNone:
      break;
  }
  return 0;
}

void FlushLine() {
  switch (InUse()) {
    case Driver::kFossil:
      FossilFlushOutput(Port());
      break;
    case Driver::kUart:
      UartPurgeInput();
      break;
    case Driver::kNone:
      break;
  }
}

void CloseLine() {
  if (InUse() == Driver::kUart) UartClose();
}

void HangUp() {
  switch (InUse()) {
    case Driver::kFossil:
      FossilHangUp(Port());
      break;
    case Driver::kUart:
      UartHangUp();
      break;
    case Driver::kNone:
      break;
  }
}
