// The charset filter around a HostLine: code page 437 out as UTF-8 (the glyphs a PC shows for the
// bytes it prints, controls and ANSI sequences left alone), UTF-8 in folded back through the same
// table as the local screen's, and the terminal probe behind DOOR_CHARSET=auto.
#include "host/line/charset.h"

#include <poll.h>

#include <chrono>
#include <memory>
#include <vector>

#include "host/cp437_utf8.h"
#include "host/line/buffer.h"
#include "host/syscalls.h"
#include "platform/keyboard/control_chars.h"
#include "platform/video/video.h"

namespace {

constexpr uint8_t kNoForm = '?';  // what a character without a code page 437 form becomes

enum : uint8_t { kText, kAfterEsc, kInCsi };

// The bytes a PC's screen acts on instead of showing a glyph (as the local screen's emulator does).
bool IsControl(uint8_t b) {
  return b == 0x00 || (b >= 0x07 && b <= 0x0D) || b == kEsc;
}

// A terminal's cursor position report, ESC [ row ; column R, picked out of what the caller sends.
struct PositionReport {
  int state = 0;     // 0 none, 1 ESC, 2 row digits, 3 column digits
  int column = 0;    // the column so far
  std::string held;  // the bytes of a report begun but not finished
  bool done = false;
};

// Takes one byte; a byte that turns out not to belong to a report goes to *typed.
void TakeReportByte(PositionReport& r, uint8_t b, std::string* typed) {
  bool fits = (r.state == 0 && b == kEsc) || (r.state == 1 && b == '[') ||
              (r.state == 2 && ((b >= '0' && b <= '9') || b == ';')) ||
              (r.state == 3 && ((b >= '0' && b <= '9') || b == 'R'));
  if (!fits) {
    typed->append(r.held);
    r = PositionReport();
    if (b == kEsc) {
      TakeReportByte(r, b, typed);
    } else {
      typed->push_back(static_cast<char>(b));
    }
    return;
  }
  r.held.push_back(static_cast<char>(b));
  if (r.state == 0 || r.state == 1) {
    ++r.state;
  } else if (r.state == 2 && b == ';') {
    r.state = 3;
  } else if (r.state == 3 && b == 'R') {
    r.done = true;
  } else if (r.state == 3) {
    r.column = r.column * 10 + (b - '0');
    if (r.column > 9999) r.column = 9999;
  }
}

struct CharsetLine {
  HostLine inner;          // the line under the filter
  bool utf8 = false;       // convert; false: bytes pass as they are (auto that found cp437)
  Cp437ToUtf8State out;    // state of the machine's bytes
  Utf8ToCp437State in;     // state of the caller's bytes
  LineInputQueue decoded;  // the caller's bytes as code page 437, not yet taken
  bool reportDue = false;  // auto gave up waiting: the terminal's answer may still come, and goes
  PositionReport late;     // that answer so far
};

// Every filter made; they live as long as the lines under them.
std::vector<std::unique_ptr<CharsetLine>> Filters;

// At most this many bytes of a late answer are held back from the door before they count as typed.
constexpr size_t kLateReportBytes = 16;

void Decode(CharsetLine* f, const uint8_t* data, int count) {
  std::string kept;
  if (f->reportDue) {
    // The answer to the probe, come after it gave up, is no key of the caller's.
    for (int i = 0; i < count; ++i) {
      if (!f->reportDue) {
        kept.push_back(static_cast<char>(data[i]));
        continue;
      }
      TakeReportByte(f->late, data[i], &kept);
      if (f->late.done) {
        f->reportDue = false;
      } else if (f->late.held.size() >= kLateReportBytes) {
        kept.append(f->late.held);
        f->late = PositionReport();
      }
    }
    data = reinterpret_cast<const uint8_t*>(kept.data());
    count = static_cast<int>(kept.size());
  }
  if (!f->utf8) {
    for (int i = 0; i < count; ++i) f->decoded.Push(data[i]);
    return;
  }
  std::string cp437;
  ConvertUtf8ToCp437(f->in, data, count, &cp437);
  for (char c : cp437) f->decoded.Push(static_cast<uint8_t>(c));
}

int FilterRead(void* ctx, uint8_t* buffer, int max) {
  auto* f = static_cast<CharsetLine*>(ctx);
  if (f->decoded.count == 0) {
    // Decoding makes no more bytes than it takes, and the few of a late answer it lets go, so what
    // is read always fits.
    uint8_t raw[256];
    int room = f->decoded.FreeBytes() < static_cast<int>(sizeof raw) ? f->decoded.FreeBytes()
                                                                     : static_cast<int>(sizeof raw);
    int n = f->inner.read(f->inner.ctx, raw, room);
    if (n > 0) Decode(f, raw, n);
  }
  return f->decoded.Take(buffer, max);
}

void FilterWrite(void* ctx, const uint8_t* buffer, int count) {
  auto* f = static_cast<CharsetLine*>(ctx);
  if (!f->utf8) {
    f->inner.write(f->inner.ctx, buffer, count);
    return;
  }
  std::string utf8;
  ConvertCp437ToUtf8(f->out, buffer, count, &utf8);
  f->inner.write(f->inner.ctx, reinterpret_cast<const uint8_t*>(utf8.data()), static_cast<int>(utf8.size()));
}

void FilterFlush(void* ctx) {
  auto* f = static_cast<CharsetLine*>(ctx);
  f->inner.flush(f->inner.ctx);
}

uint8_t FilterModemStatus(void* ctx) {
  auto* f = static_cast<CharsetLine*>(ctx);
  return f->inner.modemStatus(f->inner.ctx);
}

void FilterSetControl(void* ctx, bool dtr, bool rts) {
  auto* f = static_cast<CharsetLine*>(ctx);
  f->inner.setControl(f->inner.ctx, dtr, rts);
}

void FilterConfigure(void* ctx, uint32_t bitsPerSecond, uint8_t lineControl) {
  auto* f = static_cast<CharsetLine*>(ctx);
  f->inner.configure(f->inner.ctx, bitsPerSecond, lineControl);
}

int FilterWaitFd(void* ctx) {
  auto* f = static_cast<CharsetLine*>(ctx);
  return f->inner.waitFd(f->inner.ctx);
}

bool FilterInputWaiting(void* ctx) {
  auto* f = static_cast<CharsetLine*>(ctx);
  return f->decoded.count > 0 || (f->inner.inputWaiting && f->inner.inputWaiting(f->inner.ctx));
}

HostLine FilterHostLine(CharsetLine* f) {
  HostLine h;
  h.ctx = f;
  h.read = FilterRead;
  h.write = FilterWrite;
  h.flush = FilterFlush;
  h.modemStatus = FilterModemStatus;
  h.setControl = FilterSetControl;
  h.configure = FilterConfigure;
  h.waitFd = FilterWaitFd;
  h.pollEveryMs = f->inner.pollEveryMs;
  h.inputWaiting = FilterInputWaiting;
  return h;
}

void Send(const HostLine& line, const char* text) {
  line.write(line.ctx, reinterpret_cast<const uint8_t*>(text),
             static_cast<int>(std::char_traits<char>::length(text)));
  line.flush(line.ctx);
}

}  // namespace

void ConvertCp437ToUtf8(Cp437ToUtf8State& s, const uint8_t* data, int count, std::string* out) {
  for (int i = 0; i < count; ++i) {
    uint8_t b = data[i];
    if (s.state == kAfterEsc) {
      out->push_back(static_cast<char>(b));
      if (b == '[') {
        s.state = kInCsi;
        s.paramCount = 0;
      } else if (b != kEsc) {
        s.state = kText;
      }
      continue;
    }
    if (s.state == kInCsi) {
      if (b >= 0x20 && b <= 0x3F) {
        out->push_back(static_cast<char>(b));
        if (s.paramCount < sizeof s.params) s.params[s.paramCount++] = static_cast<char>(b);
        continue;
      }
      s.state = kText;
      if (b >= 0x40 && b <= 0x7E) {
        out->push_back(static_cast<char>(b));
        // A PC's ANSI driver homes the cursor on a clear screen; today's terminals leave it.
        if (b == 'J' && s.paramCount == 1 && s.params[0] == '2') out->append("\x1b[H");
        continue;
      }
      // Anything else ends the sequence and stands for itself.
    }
    if (b == kEsc) {
      s.state = kAfterEsc;
      out->push_back(static_cast<char>(b));
    } else if (IsControl(b) || (b >= 0x20 && b < 0x7F)) {
      out->push_back(static_cast<char>(b));
    } else {
      AppendUtf8(*out, Cp437ToUnicode(b));
    }
  }
}

void ConvertUtf8ToCp437(Utf8ToCp437State& s, const uint8_t* data, int count, std::string* out) {
  for (int i = 0; i < count; ++i) {
    uint8_t b = data[i];
    if (s.need > 0) {
      if ((b & 0xC0) == 0x80) {
        s.codePoint = s.codePoint << 6 | (b & 0x3F);
        if (--s.need == 0) {
          // A long form of an ASCII character is no character; the code page's 80h-FFh are all
          // UnicodeToCp437 finds, so a glyph whose byte would act as a control key is none either.
          int c = s.codePoint < 0x80 ? -1 : UnicodeToCp437(s.codePoint);
          out->push_back(static_cast<char>(c < 0 ? kNoForm : c));
        }
        continue;
      }
      out->push_back(static_cast<char>(kNoForm));  // the character was cut short
      s.need = 0;
    }
    if (b < 0x80) {
      out->push_back(static_cast<char>(b));
    } else if (b >= 0xC2 && b <= 0xDF) {
      s.codePoint = b & 0x1F;
      s.need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      s.codePoint = b & 0x0F;
      s.need = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      s.codePoint = b & 0x07;
      s.need = 3;
    } else {
      out->push_back(static_cast<char>(kNoForm));
    }
  }
}

LineCharset ProbeCallerCharset(const HostLine& line, int timeoutMs, std::string* typed, bool* answered) {
  // é: two bytes in UTF-8, one column on a UTF-8 terminal and two on any other.
  Send(line, "\r\xc3\xa9\x1b[6n");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (answered) *answered = false;
  PositionReport report;
  while (!report.done) {
    line.flush(line.ctx);  // the next read looks at the descriptor for real
    uint8_t b[256];
    int n = line.read(line.ctx, b, sizeof b);
    for (int i = 0; i < n; ++i) {
      if (report.done) {
        typed->push_back(static_cast<char>(b[i]));
      } else {
        TakeReportByte(report, b[i], typed);
      }
    }
    auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (report.done || leftMs <= 0) break;  // answered, or no answer in time
    if (n > 0) continue;
    int fd = line.waitFd(line.ctx);
    if (fd < 0) break;  // no caller to answer
    struct pollfd p = {fd, POLLIN, 0};
    Syscalls.poll(&p, 1, static_cast<int>(leftMs));
  }
  if (!report.done) typed->append(report.held);
  if (answered) *answered = report.done;
  // The probe's cells blank again, the cursor where the probe began. Not flushed: the blanking
  // leaves with the first screen, since a small write on its own would hold that screen back on a
  // socket (Nagle) until the caller's delayed acknowledgement.
  const char kBlank[] = "\r  \r";
  line.write(line.ctx, reinterpret_cast<const uint8_t*>(kBlank), static_cast<int>(sizeof kBlank - 1));
  return report.done && report.column == 2 ? LineCharset::kUtf8 : LineCharset::kCp437;
}

HostLine CharsetHostLine(const HostLine& inner, LineCharset charset) {
  if (charset == LineCharset::kCp437) return inner;
  auto f = std::make_unique<CharsetLine>();
  f->inner = inner;
  std::string typed;
  if (charset == LineCharset::kAuto) {
    bool answered = false;
    charset = ProbeCallerCharset(inner, kCharsetProbeMs, &typed, &answered);
    f->reportDue = !answered;
  }
  f->utf8 = charset == LineCharset::kUtf8;
  // Keys typed while the terminal was asked are the caller's first keys.
  Decode(f.get(), reinterpret_cast<const uint8_t*>(typed.data()), static_cast<int>(typed.size()));
  HostLine h = FilterHostLine(f.get());
  Filters.push_back(std::move(f));
  return h;
}
