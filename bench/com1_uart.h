// For the in-process benchmarks with a caller: the node configuration of a remote line on COM1
// through the UART driver at 38400 8N1, the same everywhere so their figures compare.
#pragma once

#include "kit/frame/records.h"

inline void ConfigureCom1Uart38400() {
  NodeConfig.commDriver = 2;
  NodeConfig.commPort = 1;
  NodeConfig.portSpeed = 38400;
  NodeConfig.parity = 'N';
  NodeConfig.dataBits = 8;
  NodeConfig.stopBits = 1;
}
