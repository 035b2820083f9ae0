// The vector table, the interrupt flag and the master 8259 model: fixed priority (IRQ 0 highest),
// fully nested: an IRQ is not delivered while it or a higher one is in service, until its EOI.
// Delivery is synchronous: the handler is called like an interrupt, with IF clear, and IF restored.
#include "platform/serial/interrupts.h"

#include "platform/serial/uart_regs.h"

namespace {
constexpr uint8_t kPcBootMask = 0xB8;  // timer, keyboard, cascade and floppy open; the rest masked
}  // namespace

Pic8259Record Pic = {kPcBootMask, 0, 0, kPicReadIrr};

namespace {

constexpr int kVectorCount = 256;

InterruptHandler vectorTable[kVectorCount] = {};
bool interruptFlag = true;  // IF of the processor's flags register
int dispatchDepth = 0;      // nesting of PicDispatch (a handler's STI dispatches again)

// The highest-priority IRQ that may be served now, or -1.
int DeliverableIrq() {
  if (!interruptFlag) return -1;
  for (int irq = 0; irq < kPicIrqCount; ++irq) {
    uint8_t bit = static_cast<uint8_t>(1u << irq);
    // In-service at this or a higher level blocks it and everything below (fully nested mode).
    if (Pic.isr & bit) return -1;
    if ((Pic.irr & bit) && !(Pic.imr & bit) && vectorTable[kPicFirstVector + irq] != nullptr) {
      return irq;
    }
  }
  return -1;
}

}  // namespace

InterruptHandler GetIntVec(uint8_t vector) {
  return vectorTable[vector];
}

void SetIntVec(uint8_t vector, InterruptHandler handler) {
  vectorTable[vector] = handler;
}

void DisableInterrupts() {
  interruptFlag = false;
}

void EnableInterrupts() {
  interruptFlag = true;
  PicDispatch();
}

bool InterruptsEnabled() {
  return interruptFlag;
}

void PicRequest(int irq) {
  if (irq < 0 || irq >= kPicIrqCount) return;  // lines of a slave 8259 are not modelled
  Pic.irr = static_cast<uint8_t>(Pic.irr | (1u << irq));
  PicDispatch();
}

void PicDispatch() {
  // A device whose byte stream never ends must not keep one service point busy for ever; what is
  // left stays pending for the next one.
  constexpr int kMaxDeliveriesPerDispatch = 65536;
  // Every port access and every STI comes here; nearly always nothing is requested.
  if (!interruptFlag || (Pic.irr & static_cast<uint8_t>(~Pic.imr)) == 0) return;
  if (dispatchDepth > kPicIrqCount) return;
  ++dispatchDepth;
  for (int served = 0; served < kMaxDeliveriesPerDispatch; ++served) {
    int irq = DeliverableIrq();
    if (irq < 0) break;
    uint8_t bit = static_cast<uint8_t>(1u << irq);
    Pic.irr = static_cast<uint8_t>(Pic.irr & ~bit);
    Pic.isr = static_cast<uint8_t>(Pic.isr | bit);
    // INT: flags pushed, IF cleared; IRET pops them again.
    bool savedFlag = interruptFlag;
    interruptFlag = false;
    vectorTable[kPicFirstVector + irq]();
    interruptFlag = savedFlag;
  }
  --dispatchDepth;
}

uint8_t PicRead(uint16_t port) {
  if (port == kPicMaskPort) return Pic.imr;
  return Pic.readSelect == kPicReadIsr ? Pic.isr : Pic.irr;
}

void PicWrite(uint16_t port, uint8_t value) {
  if (port == kPicMaskPort) {
    Pic.imr = value;
    PicDispatch();
    return;
  }
  if (value & kPicIcw1) return;  // re-initialisation is not modelled: the BIOS set-up stays
  if (value == kPicReadIrr || value == kPicReadIsr) {
    Pic.readSelect = value;
    return;
  }
  if (value == kPicNonSpecificEoi) {
    // Ends the highest-priority IRQ in service.
    for (int irq = 0; irq < kPicIrqCount; ++irq) {
      uint8_t bit = static_cast<uint8_t>(1u << irq);
      if (Pic.isr & bit) {
        Pic.isr = static_cast<uint8_t>(Pic.isr & ~bit);
        break;
      }
    }
    PicDispatch();
    return;
  }
  if ((value & kPicEoiCommandMask) == kPicSpecificEoi) {
    Pic.isr = static_cast<uint8_t>(Pic.isr & ~(1u << (value & kPicEoiLevelMask)));
    PicDispatch();
  }
}

void InterruptsReset() {
  for (auto& handler : vectorTable) handler = nullptr;
  interruptFlag = true;
  dispatchDepth = 0;
  Pic = {};
  Pic.imr = kPcBootMask;
  Pic.readSelect = kPicReadIrr;
}
