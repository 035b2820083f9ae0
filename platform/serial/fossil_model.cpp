// The FOSSIL model: each INT 14h call is served at once from the port's HostLine; a one-byte
// look-ahead lets function 0Ch peek without taking. Buffering and flow control belong to the host
// line, so "waiting for room" never waits; receive waits only while the carrier holds.
#include "platform/serial/fossil_model.h"

#include "platform/serial/host_line.h"
#include "platform/serial/uart_model.h"
#include "platform/service.h"

FossilLogRecord FossilLog = {};

namespace {

struct FossilPortRecord {
  bool aheadValid;   // ahead holds a byte taken from the line but not yet received
  uint8_t ahead;     // the peeked byte
  bool dtr;          // DTR as last set (up while the BBS's call is on)
  bool initialised;  // function 00h set the port up: a program reads it
};

struct FossilStateRecord {
  bool resident;                          // answers the signature call
  FossilPortRecord ports[kComPortCount];  // FOSSIL port 0 = COM1
};

FossilStateRecord Fossil = {true, {}};
bool portsReady = false;

constexpr uint32_t kPatternRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
constexpr int kIdleWaitMs = 10;  // sleep between polls while function 02h waits for a byte

void EnsurePorts() {
  if (portsReady) return;
  portsReady = true;
  for (FossilPortRecord& p : Fossil.ports) p = FossilPortRecord{false, 0, true, false};
}

uint8_t ModemLines(const HostLine* line) {
  return (line && line->modemStatus) ? line->modemStatus(line->ctx) : 0;
}

bool FillAhead(FossilPortRecord& p, const HostLine* line) {
  if (p.aheadValid) return true;
  if (!line || !line->read) return false;
  uint8_t byte = 0;
  if (line->read(line->ctx, &byte, 1) != 1) return false;
  p.ahead = byte;
  p.aheadValid = true;
  ServiceNoteInput();
  return true;
}

uint16_t StatusWord(FossilPortRecord& p, const HostLine* line) {
  uint16_t status = kFossilStatusRoom | kFossilStatusOutputEmpty | kFossilStatusAlwaysSet;
  if (FillAhead(p, line)) status |= kFossilStatusDataReady;
  status |= static_cast<uint16_t>(ModemLines(line) & kLineDcd ? kFossilStatusDcd : 0);
  status |= static_cast<uint16_t>(ModemLines(line) & (kLineCts | kLineDsr | kLineRi));
  return status;
}

uint16_t Serve(Registers& regs, FossilPortRecord& p, const HostLine* line) {
  uint8_t al = regs.al();
  switch (regs.ah()) {
    case kFossilInitPort: {
      p.initialised = true;
      if (line && line->configure) {
        // The pattern's low five bits are laid out as the 8250's line control register.
        uint8_t control =
            static_cast<uint8_t>(al & (kFossilParityMask | kFossilTwoStopBits | kFossilWordLengthMask));
        line->configure(line->ctx, FossilPatternRate(al), control);
      }
      return StatusWord(p, line);
    }
    case kFossilTransmit:
      if (line && line->write) line->write(line->ctx, &al, 1);
      return StatusWord(p, line);
    case kFossilReceive:
      while (!FillAhead(p, line)) {
        if (!(ModemLines(line) & kLineDcd)) return kFossilTimeout;
        ServiceIdle(kIdleWaitMs);
        ServicePoll();
      }
      p.aheadValid = false;
      return p.ahead;
    case kFossilStatus:
      return StatusWord(p, line);
    case kFossilInitDriver:
      regs.bx = static_cast<uint16_t>((kFossilRevision << 8) | kFossilMaxFunction);
      return kFossilSignature;
    case kFossilDtr:
      p.dtr = (al & kFossilDtrOn) != 0;
      if (line && line->setControl) line->setControl(line->ctx, p.dtr, true);
      return regs.ax;
    case kFossilFlushOutput:
      if (line && line->flush) line->flush(line->ctx);
      return regs.ax;
    case kFossilPeek:
      return FillAhead(p, line) ? p.ahead : kFossilNothingWaiting;
    default:
      return regs.ax;  // functions the kit never calls are not answered
  }
}

}  // namespace

uint32_t FossilPatternRate(uint8_t pattern) {
  return kPatternRates[(pattern & kFossilRateMask) >> kFossilRateShift];
}

void Int14h(Registers& regs) {
  EnsurePorts();
  FossilCall call{regs.ah(), regs.al(), regs.dx, regs.bx, regs.cx, regs.ax};
  // Without a resident FOSSIL nothing answers; a port number it does not drive is ignored too.
  if (Fossil.resident && regs.dx < kComPortCount) {
    FossilPortRecord& p = Fossil.ports[regs.dx];
    regs.ax = Serve(regs, p, ComLine(regs.dx + 1));
  }
  call.result = regs.ax;
  if (FossilLog.enabled) FossilLog.calls.push_back(call);
}

bool FossilInputWaiting(int com) {
  if (com < 1 || com > kComPortCount) return false;
  EnsurePorts();
  const FossilPortRecord& p = Fossil.ports[com - 1];
  if (p.aheadValid) return true;
  // A line nobody set up through the FOSSIL is not read through it: its bytes are no input here.
  const HostLine* line = ComLine(com);
  return Fossil.resident && p.initialised && line && line->inputWaiting && line->inputWaiting(line->ctx);
}

void FossilSetResident(bool resident) {
  Fossil.resident = resident;
}

bool FossilResident() {
  return Fossil.resident;
}

void FossilLogStart() {
  FossilLog.calls.clear();
  FossilLog.enabled = true;
}

void FossilLogStop() {
  FossilLog.enabled = false;
}

void FossilModelReset() {
  Fossil.resident = true;
  portsReady = false;
  EnsurePorts();
  FossilLog.calls.clear();
  FossilLog.enabled = false;
}
