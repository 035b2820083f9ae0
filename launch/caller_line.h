// Where a drop file's caller really is: what the launcher's standard input and output are, and
// whether the COMn device a DOOR.SYS or DORINFOn.DEF names opens as a serial port. Host side; the
// choice itself is the session plan's, and keeping messages off that line is KeepMessagesOffTheLine's.
#pragma once

#include <string>

#include "launch/session_plan.h"

// The facts for COMn's device. The device is not touched when a caller is plainly on standard input
// and output, since that caller wins anyway. With lookAtStdio false, standard input and output are
// not taken for a caller's line whatever they are (--check's are the sysop's).
ComPortFacts InspectComPort(const std::string& device, bool lookAtStdio = true);

// The rows of the terminal on fd (its window size, as ssh and terminal programs set it); 0 when fd is
// no terminal or its size is not known.
int TerminalRows(int fd);
