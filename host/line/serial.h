// The serial device backend: a real port (/dev/ttyS0, /dev/ttyUSB0) in raw mode through termios.
// The machine's divisor and line control register become the port's speed and framing; its DTR and
// RTS are the port's; DCD, RI, CTS and DSR come from the port.
#pragma once

#include <cstdint>
#include <string>

#include "host/line/fd.h"

// Opens the device, raw, 38400 8N1 until the machine programs it; nullptr with a message on failure.
// noCarrier: the cable carries no DCD, so the carrier is up while the device is open and readable
// (as it is on a device with no modem lines at all, whose CTS and DSR are then up as well).
FdLine* OpenSerialLine(const std::string& path, std::string* error, bool noCarrier = false);

// The nearest standard termios speed to a rate in bit/s (115200 / divisor), as a B* constant.
speed_t NearestSerialSpeed(uint32_t bitsPerSecond);
// Applies an 8250 line control value (word length, stop bits, parity) to termios control flags.
tcflag_t SerialFraming(tcflag_t controlFlags, uint8_t lineControl);

// Parts of the serial backend's record (kSerialLineOps).
void SerialRefreshStatus(FdLine* line);
void SerialSetControl(FdLine* line, bool dtr, bool rts);
void SerialConfigure(FdLine* line, uint32_t bitsPerSecond, uint8_t lineControl);
