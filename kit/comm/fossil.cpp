// FOSSIL calls: every call is built afresh with AH, AL and DX set and every other register 0;
// the answer is read from AX. The presence check ends the program on the local screen alone.
#include "kit/comm/fossil.h"

#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/control_chars.h"
#include "platform/registers.h"
#include "platform/serial/fossil_model.h"
#include "platform/video/video.h"

namespace {

constexpr uint8_t kColourTextMode = 3;  // 80-column colour text
constexpr int kBannerWidth = 76;
constexpr char kRuleChar = static_cast<char>(196);  // "─" in code page 437
constexpr char kBullet = static_cast<char>(254);    // "■" in code page 437

// One FOSSIL function on INT 14h for COM<port>, with its argument in AL; AX is its answer.
uint16_t CallFossilFunction(uint16_t port, uint8_t function, uint8_t argument) {
  Registers regs;
  regs.SetAh(function);
  regs.SetAl(argument);
  regs.dx = static_cast<uint16_t>(port - 1);
  Int14h(regs);
  return regs.ax;
}

// The rate sits in the top three bits. Rates not listed, such as 38400, share the 0x00 pattern
// with 19200.
uint8_t RateBits(uint32_t rate) {
  switch (rate) {
    case 150:
      return 0x20;
    case 300:
      return 0x40;
    case 600:
      return 0x60;
    case 1200:
      return 0x80;
    case 2400:
      return 0xA0;
    case 4800:
      return 0xC0;
    case 9600:
      return 0xE0;
    default:
      return 0x00;  // the FOSSIL's 19200 bit/s
  }
}

uint8_t WordBits(uint8_t dataBits) {
  switch (dataBits) {
    case 6:
      return 0x01;
    case 7:
      return 0x02;
    case 8:
      return 0x03;
    default:
      return 0x00;  // 5 data bits, and any value the table does not know
  }
}

uint8_t ParityBits(char parity) {
  switch (parity) {
    case 'O':
    case 'o':
      return kFossilParityOdd;
    case 'E':
    case 'e':
      return kFossilParityEven;
    default:
      return 0x00;  // none
  }
}

}  // namespace

// The parts occupy separate bits, so OR joins them: 9600 with 8 data bits, no parity and one stop
// bit gives 0xE0 | 0x03 = 0xE3. A stopBits value other than 2 means one stop bit.
uint8_t FossilLinePattern(uint32_t rate, uint8_t dataBits, char parity, uint8_t stopBits) {
  uint8_t pattern = static_cast<uint8_t>(RateBits(rate) | WordBits(dataBits) | ParityBits(parity));
  if (stopBits == 2) pattern |= kFossilTwoStopBits;
  return pattern;
}

void FossilCheck(uint16_t port) {
  if (CallFossilFunction(port, kFossilInitDriver, 0) == kFossilSignature) return;
  BiosSetTextMode(kColourTextMode, false);
  Str banner("QUORIN BBS System v1.0");
  banner.SetLength(kBannerWidth);
  DosReportLine(banner.View());
  DosReportLine(Str::Repeat(kRuleChar, kBannerWidth).View());
  DosReportLine((Str::Of(kBullet) + " BBS closed with errors.").View());
  DosReportLine((Str::Of(kBullet) + " Fossil driver is not loaded.").View());
  DosExit(1);
}

void FossilInit(uint16_t port, uint32_t rate, uint8_t dataBits, char parity, uint8_t stopBits) {
  if (rate == 0) return;
  CallFossilFunction(port, kFossilInitPort, FossilLinePattern(rate, dataBits, parity, stopBits));
}

void FossilSetDtr(uint16_t port, uint8_t on) {
  CallFossilFunction(port, kFossilDtr, on == 1 ? kFossilDtrOn : 0);
}

bool FossilCarrier(uint16_t port) {
  return (CallFossilFunction(port, kFossilStatus, 0) & kFossilStatusDcd) != 0;
}

void FossilFlushOutput(uint16_t port) {
  CallFossilFunction(port, kFossilFlushOutput, 0);
}

bool FossilCharReady(uint16_t port) {
  return CallFossilFunction(port, kFossilPeek, 0) != kFossilNothingWaiting;
}

bool FossilRingCheck(uint16_t port) {
  uint16_t answer = CallFossilFunction(port, kFossilPeek, 0);
  return answer != kFossilNothingWaiting && static_cast<uint8_t>(answer) == kCr;
}

void FossilSendByte(uint16_t port, uint8_t byte) {
  CallFossilFunction(port, kFossilTransmit, byte);
}

void FossilSendText(uint16_t port, const Str& text) {
  Str copy = text;
  for (int i = 1; i <= copy.Length(); ++i) FossilSendByte(port, copy.ByteAt(i));
}

// CR goes before LF here, the reverse of CommPort's UART branch.
void FossilSendLine(uint16_t port, const Str& text) {
  FossilSendText(port, text);
  FossilSendByte(port, kCr);
  FossilSendByte(port, kLf);
}

uint8_t FossilReadChar(uint16_t port) {
  return static_cast<uint8_t>(CallFossilFunction(port, kFossilReceive, 0));
}

// Drops DTR first and turns to modem commands only if the carrier survives. It blocks throughout:
// 600 ms at least, and 600 + 3 * 6000 = 18600 ms when all three attempts run.
bool FossilHangUp(uint16_t port) {
  FossilSetDtr(port, 0);
  Delay(kFossilDtrDropMs);
  FossilSetDtr(port, 1);
  if (FossilCarrier(port)) {
    for (int attempt = 0; attempt < kFossilHangUpAttempts; ++attempt) {
      // Sent without a line end, because the modem takes "+++" as its escape only when silence
      // follows.
      FossilSendText(port, "+++");
      Delay(kFossilCommandWaitMs);
      FossilSendLine(port, "ATH0");
      Delay(kFossilCommandWaitMs);
      if (!FossilCarrier(port)) break;
    }
  }
  return !FossilCarrier(port);
}
