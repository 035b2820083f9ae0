// The 8250 model and the COM port wiring (AttachComLine). The model reaches its host only through
// the HostLine record and raises its interrupt only through PicRequest; reception is one byte at a
// time: the next byte is taken from the line only when the receive buffer register is empty.
#include "platform/serial/uart_model.h"

#include <cstdint>

#include "platform/serial/fossil_model.h"
#include "platform/serial/interrupts.h"
#include "platform/serial/ports.h"
#include "platform/serial/uart_regs.h"
#include "platform/service.h"

Uart8250Record ComUart[kComPortCount + 1] = {};

namespace {

constexpr uint16_t kComBase[kComPortCount + 1] = {0,      0x3F8,  0x2F8,  0x3E8, 0x2E8,
                                                  0x4220, 0x4228, 0x5220, 0x5228};
constexpr int kComIrq[kComPortCount + 1] = {0, 4, 3, 4, 3, 3, 3, 3, 3};

struct ComWiringRecord {
  HostLine line;  // what the port is connected to
  bool attached;  // line is valid
};
ComWiringRecord Wiring[kComPortCount + 1] = {};
int lastDecodedCom = 0;        // COM port of the previous address decode, 0 = none
uint16_t lastDecodedBase = 0;  // its base address (bases change only at a machine reset)

bool ValidPort(int port) {
  return port >= 1 && port <= kComPortCount;
}

void ResetUart(int com);

// The machine powers up with the UARTs at their table addresses, before anyone resets it.
bool machineReady = false;
void EnsureMachine() {
  if (machineReady) return;
  machineReady = true;
  for (int com = 1; com <= kComPortCount; ++com) ResetUart(com);
}

const HostLine* LineOf(int com) {
  return Wiring[com].attached ? &Wiring[com].line : nullptr;
}

uint8_t CurrentLines(int com) {
  const Uart8250Record& u = ComUart[com];
  if (u.mcr & kMcrLoop) {
    // Loopback: the outputs come back on the inputs (RTS->CTS, DTR->DSR, OUT1->RI, OUT2->DCD).
    uint8_t lines = 0;
    if (u.mcr & kMcrRts) lines |= kMsrCts;
    if (u.mcr & kMcrDtr) lines |= kMsrDsr;
    if (u.mcr & kMcrOut1) lines |= kMsrRi;
    if (u.mcr & kMcrOut2) lines |= kMsrDcd;
    return lines;
  }
  const HostLine* line = LineOf(com);
  if (!line || !line->modemStatus) return 0;
  return static_cast<uint8_t>(line->modemStatus(line->ctx) & kMsrLines);
}

void RefreshModemStatus(int com) {
  Uart8250Record& u = ComUart[com];
  uint8_t before = u.msr & kMsrLines;
  uint8_t now = CurrentLines(com);
  if (now == before) return;  // nearly every read: the deltas stand as they are
  ServiceNoteInput();         // a carrier or ring change is news for a waiting program, like a byte
  uint8_t changed = before ^ now;
  uint8_t deltas = u.msr & static_cast<uint8_t>(~kMsrLines);
  if (changed & kMsrCts) deltas |= kMsrDeltaCts;
  if (changed & kMsrDsr) deltas |= kMsrDeltaDsr;
  if (changed & kMsrDcd) deltas |= kMsrDeltaDcd;
  if ((before & kMsrRi) && !(now & kMsrRi)) deltas |= kMsrTrailingRi;
  u.msr = static_cast<uint8_t>(now | deltas);
}

// What IIR reports now, by the 8250's priorities.
uint8_t PendingInterrupt(const Uart8250Record& u) {
  if ((u.ier & kIerLineStatus) && u.lsrErrors) return kIirLineStatus;
  if ((u.ier & kIerReceivedData) && u.dataReady) return kIirReceivedData;
  if ((u.ier & kIerTransmitEmpty) && u.thrEmptyPending) return kIirTransmitEmpty;
  if ((u.ier & kIerModemStatus) && (u.msr & static_cast<uint8_t>(~kMsrLines))) return kIirModemStatus;
  return kIirNoInterrupt;
}

void DriveInterruptLine(int com) {
  Uart8250Record& u = ComUart[com];
  bool high = PendingInterrupt(u) != kIirNoInterrupt && (u.mcr & kMcrOut2);
  bool rising = high && !u.interruptLine;
  u.interruptLine = high;
  // The PC's 8259 is edge triggered: only a rising edge makes a request.
  if (rising) PicRequest(u.irq);
}

// True when a byte came from the line into the receive buffer.
bool PullByte(int com) {
  Uart8250Record& u = ComUart[com];
  if (u.dataReady || !(u.ier & kIerReceivedData) || (u.mcr & kMcrLoop)) return false;
  // Only a port whose received-data interrupt is on takes bytes from the line: a line shared with
  // the FOSSIL must not lose input to a UART that nobody programmed.
  const HostLine* line = LineOf(com);
  if (!line || !line->read) return false;
  uint8_t byte = 0;
  if (line->read(line->ctx, &byte, 1) != 1) return false;
  u.rbr = byte;
  u.dataReady = true;
  ++u.bytesReceived;
  ServiceNoteInput();
  return true;
}

// The interrupt line follows the chip's state, and an empty receive buffer takes the next byte.
void SettlePort(int com) {
  // The line is driven before the pull as well: an access that just emptied the receive buffer
  // lowers it, so that the next byte makes the fresh rising edge the 8259 needs. A pull that
  // finds nothing changes nothing, so the line needs no second look then.
  DriveInterruptLine(com);
  if (PullByte(com)) DriveInterruptLine(com);
}

// The COM port whose registers cover ioPort, 0 for none.
int DecodePort(uint16_t ioPort) {
  // A driver talks to one UART access after access; the last port that answered is tried first.
  // A machine reset forgets it, so it never outlives the bases it was decoded against.
  if (lastDecodedCom != 0 && static_cast<uint16_t>(ioPort - lastDecodedBase) < kUartRegisterCount) {
    return lastDecodedCom;
  }
  for (int com = 1; com <= kComPortCount; ++com) {
    uint16_t base = ComUart[com].base;
    if (base != 0 && ioPort >= base && ioPort < base + kUartRegisterCount) {
      lastDecodedCom = com;
      lastDecodedBase = base;
      return com;
    }
  }
  return 0;
}

void TellControl(int com) {
  Uart8250Record& u = ComUart[com];
  // In loopback the chip holds its modem outputs inactive.
  bool loop = (u.mcr & kMcrLoop) != 0;
  bool dtr = !loop && (u.mcr & kMcrDtr);
  bool rts = !loop && (u.mcr & kMcrRts);
  if (dtr == u.lineDtr && rts == u.lineRts) return;
  u.lineDtr = dtr;
  u.lineRts = rts;
  const HostLine* line = LineOf(com);
  if (line && line->setControl) line->setControl(line->ctx, dtr, rts);
}

void TellConfiguration(int com) {
  Uart8250Record& u = ComUart[com];
  uint16_t divisor = static_cast<uint16_t>(u.divisorLow | (u.divisorHigh << 8));
  if (divisor == 0) return;  // an unprogrammed latch gives no line rate
  uint32_t rate = kUartBaseRate / divisor;
  uint8_t control = static_cast<uint8_t>(u.lcr & static_cast<uint8_t>(~kLcrDlab));
  if (rate == u.configuredRate && control == u.configuredControl) return;
  u.configuredRate = rate;
  u.configuredControl = control;
  const HostLine* line = LineOf(com);
  if (line && line->configure) line->configure(line->ctx, rate, control);
}

void Transmit(int com, uint8_t value) {
  Uart8250Record& u = ComUart[com];
  u.thr = value;
  ++u.bytesSent;
  if (u.mcr & kMcrLoop) {
    if (u.dataReady) u.lsrErrors |= kLsrOverrun;
    u.rbr = value;
    u.dataReady = true;
  } else {
    const HostLine* line = LineOf(com);
    if (line && line->write) line->write(line->ctx, &value, 1);
  }
  // The host takes the byte at once, so the holding register is empty again straight away.
  u.thrEmptyPending = true;
}

void ResetUart(int com) {
  Uart8250Record& u = ComUart[com];
  int irq = u.irq;
  u = {};
  u.base = kComBase[com];
  u.irq = irq ? irq : kComIrq[com];
  // The BBS hands the door a connected line: DTR and RTS are up when the door starts.
  u.mcr = kMcrDtr | kMcrRts;
  u.lineDtr = true;
  u.lineRts = true;
}

void PollHook(void* ctx) {
  int com = static_cast<int>(reinterpret_cast<intptr_t>(ctx));
  if (Wiring[com].attached) UartModelService(com);
}

void FlushHook(void* ctx) {
  const HostLine* line = LineOf(static_cast<int>(reinterpret_cast<intptr_t>(ctx)));
  if (line && line->flush) line->flush(line->ctx);
}

int WaitFdHook(void* ctx) {
  const HostLine* line = LineOf(static_cast<int>(reinterpret_cast<intptr_t>(ctx)));
  return (line && line->waitFd) ? line->waitFd(line->ctx) : -1;
}

int PollEveryHook(void* ctx) {
  const HostLine* line = LineOf(static_cast<int>(reinterpret_cast<intptr_t>(ctx)));
  return line ? line->pollEveryMs : -1;
}

// Input of the port that no descriptor shows: a byte in the receive buffer register, a byte the
// FOSSIL holds, or bytes in the line's own buffers while the chip takes them (received-data
// interrupt on) or the FOSSIL reads the port. A line nobody reads keeps nobody awake.
bool InputWaitingHook(void* ctx) {
  const int com = static_cast<int>(reinterpret_cast<intptr_t>(ctx));
  const Uart8250Record& u = ComUart[com];
  if (FossilInputWaiting(com)) return true;
  if (!(u.ier & kIerReceivedData)) return false;
  if (u.dataReady) return true;
  const HostLine* line = LineOf(com);
  if (!line || !line->inputWaiting || (u.mcr & kMcrLoop)) return false;
  return line->inputWaiting(line->ctx);
}

bool hookRegistered[kComPortCount + 1] = {};  // the port's service hook is in the table

void RegisterPortHook(int port) {
  RegisterService(ServiceHooks{reinterpret_cast<void*>(static_cast<intptr_t>(port)), PollHook, FlushHook,
                               WaitFdHook, PollEveryHook, InputWaitingHook, false});
  hookRegistered[port] = true;
}

}  // namespace

uint16_t ComBaseAddress(int port) {
  return ValidPort(port) ? kComBase[port] : 0;
}

int ComIrq(int port) {
  EnsureMachine();
  return ValidPort(port) ? ComUart[port].irq : 0;
}

void SetComIrq(int port, int irq) {
  EnsureMachine();
  if (ValidPort(port)) ComUart[port].irq = irq;
}

int UartModelAt(uint16_t ioPort) {
  EnsureMachine();
  return DecodePort(ioPort);
}

namespace {

// The register file itself; the bus accesses below inline it.
uint8_t ReadRegister(int com, uint16_t reg) {
  Uart8250Record& u = ComUart[com];
  bool dlab = (u.lcr & kLcrDlab) != 0;
  switch (reg) {
    case kUartData:
      if (dlab) return u.divisorLow;
      u.dataReady = false;
      return u.rbr;
    case kUartInterruptEnable:
      return dlab ? u.divisorHigh : u.ier;
    case kUartInterruptId: {
      uint8_t id = PendingInterrupt(u);
      // Identifying a transmitter-empty interrupt is what clears it.
      if (id == kIirTransmitEmpty) u.thrEmptyPending = false;
      return id;
    }
    case kUartLineControl:
      return u.lcr;
    case kUartModemControl:
      return u.mcr;
    case kUartLineStatus: {
      uint8_t lsr = static_cast<uint8_t>(kLsrThrEmpty | kLsrTransmitterEmpty | u.lsrErrors);
      if (u.dataReady) lsr |= kLsrDataReady;
      u.lsrErrors = 0;
      return lsr;
    }
    case kUartModemStatus: {
      uint8_t msr = u.msr;
      u.msr &= kMsrLines;  // reading clears the delta bits
      return msr;
    }
    default:
      return u.scratch;
  }
}

void WriteRegister(int com, uint16_t reg, uint8_t value) {
  Uart8250Record& u = ComUart[com];
  bool dlab = (u.lcr & kLcrDlab) != 0;
  switch (reg) {
    case kUartData:
      if (dlab) {
        u.divisorLow = value;
      } else {
        Transmit(com, value);
      }
      break;
    case kUartInterruptEnable:
      if (dlab) {
        u.divisorHigh = value;
      } else {
        // Enabling the transmitter interrupt with THR empty makes it pending at once.
        if ((value & kIerTransmitEmpty) && !(u.ier & kIerTransmitEmpty)) u.thrEmptyPending = true;
        u.ier = value & kIerWritable;
      }
      break;
    case kUartInterruptId:
      break;  // FIFO control on a 16550; an 8250 has nothing here
    case kUartLineControl:
      u.lcr = value;
      if (!(value & kLcrDlab)) TellConfiguration(com);
      break;
    case kUartModemControl:
      u.mcr = value & kMcrWritable;
      TellControl(com);
      break;
    case kUartLineStatus:
    case kUartModemStatus:
      break;  // read only (factory test registers)
    default:
      u.scratch = value;
      break;
  }
}

}  // namespace

uint8_t UartModelRead(int com, uint16_t reg) {
  return ReadRegister(com, reg);
}

void UartModelWrite(int com, uint16_t reg, uint8_t value) {
  WriteRegister(com, reg, value);
}

void UartModelService(int com) {
  if (com < 1 || com > kComPortCount) return;
  RefreshModemStatus(com);
  UartModelSettle(com);
  // Requests left over when an earlier service point hit its delivery limit are served here.
  PicDispatch();
}

void UartModelSettle(int com) {
  if (com < 1 || com > kComPortCount) return;
  SettlePort(com);
}

bool UartModelIn(uint16_t ioPort, uint8_t& value) {
  EnsureMachine();
  int com = DecodePort(ioPort);
  if (com == 0) return false;
  Uart8250Record& u = ComUart[com];
  uint16_t reg = static_cast<uint16_t>(ioPort - u.base);
  // Only MSR shows the lines; the modem-status interrupt and loopback need them on every access.
  if (reg == kUartModemStatus || (u.ier & kIerModemStatus) || (u.mcr & kMcrLoop)) RefreshModemStatus(com);
  SettlePort(com);
  // Requests left over when an earlier service point hit its delivery limit are served here.
  if (Pic.irr & static_cast<uint8_t>(~Pic.imr)) PicDispatch();
  value = ReadRegister(com, reg);
  PortLogAccess(ioPort, value, false);
  // The interrupt line is looked at again only when the read cleared something it depends on.
  switch (reg) {
    case kUartData:
      // A latch read changes nothing; an RBR read empties the buffer for the next byte.
      if (!(u.lcr & kLcrDlab)) SettlePort(com);
      break;
    case kUartInterruptId:
      if (value == kIirTransmitEmpty) DriveInterruptLine(com);
      break;
    case kUartLineStatus:
      if (value & (kLsrOverrun | kLsrParityError | kLsrFramingError | kLsrBreak)) DriveInterruptLine(com);
      break;
    case kUartModemStatus:
      if (value & static_cast<uint8_t>(~kMsrLines)) DriveInterruptLine(com);
      break;
    default:
      break;  // IER, LCR, MCR and scratch reads change no state
  }
  return true;
}

bool UartModelOut(uint16_t ioPort, uint8_t value) {
  EnsureMachine();
  int com = DecodePort(ioPort);
  if (com == 0) return false;
  Uart8250Record& u = ComUart[com];
  uint16_t reg = static_cast<uint16_t>(ioPort - u.base);
  PortLogAccess(ioPort, value, true);
  // The two writes of every byte sent come first: the data byte and the MCR rewrite.
  if (reg == kUartData && !(u.lcr & kLcrDlab)) {
    Transmit(com, value);
    // A sent byte makes the transmitter-empty interrupt pending, which counts only while it is
    // enabled, and in loopback fills RBR.
    if ((u.ier & kIerTransmitEmpty) || (u.mcr & kMcrLoop)) DriveInterruptLine(com);
    return true;
  }
  // The driver rewrites MCR with the same value before every byte: DTR and RTS stay as the line
  // was told, and nothing else changes.
  if (reg == kUartModemControl && (value & kMcrWritable) == u.mcr) return true;
  uint8_t ierBefore = u.ier;
  uint8_t mcrBefore = u.mcr;
  WriteRegister(com, reg, value);
  if (u.ier == ierBefore && u.mcr == mcrBefore) return true;
  if ((u.ier & kIerModemStatus) || ((u.mcr | mcrBefore) & kMcrLoop)) RefreshModemStatus(com);
  SettlePort(com);
  return true;
}

void AttachComLine(int port, const HostLine& line) {
  if (!ValidPort(port)) return;
  EnsureMachine();
  Wiring[port].line = line;
  Wiring[port].attached = true;
  // One service hook per port for the life of the process: its context is the port number and
  // it serves whatever line is wired there now, so re-wiring (tests do it for every case) never
  // fills the service table.
  if (!hookRegistered[port]) RegisterPortHook(port);
  ComUart[port].msr = CurrentLines(port);
}

void SerialRegisterServices() {
  for (int port = 1; port <= kComPortCount; ++port) {
    hookRegistered[port] = false;
    if (Wiring[port].attached) RegisterPortHook(port);
  }
}

void DetachComLines() {
  for (int port = 1; port <= kComPortCount; ++port) Wiring[port] = {};
}

const HostLine* ComLine(int port) {
  return ValidPort(port) ? LineOf(port) : nullptr;
}

void SerialMachineReset() {
  machineReady = true;
  lastDecodedCom = 0;
  lastDecodedBase = 0;
  DetachComLines();
  for (int com = 1; com <= kComPortCount; ++com) {
    ComUart[com].irq = kComIrq[com];
    ResetUart(com);
  }
  InterruptsReset();
  PortLog.entries.clear();
  PortLog.enabled = false;
  FossilModelReset();
}
