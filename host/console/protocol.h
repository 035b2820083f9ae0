// The attachable console's wire format between the door and a client on its Unix socket. Every
// frame is a type byte, a 16-bit little-endian payload length and the payload.
//   door -> client  'S' snapshot: columns, rows, cursor column, cursor row, flags, border colour
//                   (one byte each), tone count (32-bit little-endian), then rows x columns cells
//                   of character and attribute bytes. Sent on connect, after each change, on request.
//   client -> door  'K' keys: pairs of character and scan code bytes (character 0: extended key).
//                   'R' snapshot request, empty payload.
#pragma once

#include <cstdint>
#include <string>

#include "host/console/screen.h"

inline constexpr uint8_t kFrameSnapshot = 'S';
inline constexpr uint8_t kFrameKeys = 'K';
inline constexpr uint8_t kFrameSnapshotRequest = 'R';
inline constexpr int kFrameHeaderBytes = 3;
inline constexpr int kSnapshotHeaderBytes = 10;
inline constexpr int kMaxFramePayload = kSnapshotHeaderBytes + kScreenImageCellBytes;

// Snapshot flag bits.
inline constexpr uint8_t kSnapCursorVisible = 0x01;
inline constexpr uint8_t kSnapBlinkMode = 0x02;
inline constexpr uint8_t kSnapRefreshOn = 0x04;

void AppendFrame(std::string& out, uint8_t type, const void* payload, int length);
void AppendSnapshotFrame(std::string& out, const ScreenImage& image);
// Decodes a snapshot payload; false when it is malformed (the image is then left unspecified).
bool DecodeSnapshot(const uint8_t* payload, int length, ScreenImage* image);

// Takes the next whole frame from the front of buffer. Returns 1 with a frame, 0 when more bytes
// are needed, -1 when the buffer holds a frame longer than kMaxFramePayload (a broken peer).
int TakeFrame(std::string& buffer, uint8_t* type, std::string* payload);
