// The processor's interrupt machinery as the kit sees it: the interrupt vector table (INT 21h
// AH=35h get vector, AH=25h set vector), the interrupt flag (CLI/STI) and the master 8259 PIC.
// Devices raise an IRQ only through PicRequest; handlers run synchronously at the service points.
#pragma once

#include <cstdint>

using InterruptHandler = void (*)();

InterruptHandler GetIntVec(uint8_t vector);                // INT 21h AH=35h
void SetIntVec(uint8_t vector, InterruptHandler handler);  // INT 21h AH=25h

void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI: a pending, unmasked IRQ is delivered at once
bool InterruptsEnabled();

struct Pic8259Record {
  uint8_t imr;         // interrupt mask register (port 21h): bit n set = IRQ n masked
  uint8_t irr;         // interrupt request register: IRQs raised and not yet served
  uint8_t isr;         // in-service register: IRQs whose handler runs until its EOI
  uint8_t readSelect;  // what a read of port 20h returns: kPicReadIrr or kPicReadIsr
};
extern Pic8259Record Pic;

// A device asserts its interrupt line; the PIC serves it as soon as mask, priority and the
// interrupt flag allow (perhaps at once, by calling the handler at vector 08h + irq).
void PicRequest(int irq);
// Serves every pending IRQ that may run now; called after any change that could unblock one.
void PicDispatch();
uint8_t PicRead(uint16_t port);
void PicWrite(uint16_t port, uint8_t value);

// Start state: every vector empty, interrupts enabled, the PC's usual mask B8h (IRQ 3, 4, 5 and 7
// masked), nothing pending or in service.
void InterruptsReset();
