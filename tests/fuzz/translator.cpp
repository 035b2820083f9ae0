// Fuzz target for the text translator: any text through TranslateText in both modes, both graphics
// modes, the capture pass and the live pass. The live pass runs its actions on a local node (no line)
// with keys queued for every pause and a clock that moves on each reading, so no wait can hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/comm/ansi.h"
#include "kit/frame/records.h"
#include "kit/frame/startup.h"
#include "kit/output/translate.h"
#include "platform/clock/clock.h"
#include "platform/keyboard/keyboard.h"
#include "platform/video/video.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint8_t kFlagLive = 0x01;     // the live pass instead of the capture pass
constexpr uint8_t kFlagCaller = 0x02;   // caller-text mode
constexpr uint8_t kFlagAnsi = 0x04;     // graphicsMode "ANS", else "ASC"
constexpr uint8_t kFlagFifty = 0x08;    // a 50-line local screen
constexpr uint8_t kFlagMciList = 0x10;  // two MCI texts to read
constexpr uint8_t kQueuedKey = 'x';

// The conference macros read the BBS's conference files, which a node always has; without them the
// program stops by design. Conference 0 lives in the scratch directory.
void WriteConferenceFiles() {
  static const bool written = [] {
    const std::string& dir = FuzzScratchDir();
    const std::string conf = "CONFERENCE     0   Main_Board " + dir + "\r\n";
    FuzzWriteFile(dir + "/CONFCFG.7", reinterpret_cast<const uint8_t*>(conf.data()), conf.size());
    const std::string data = "CONF_FILEPATH 3 " + dir + "\r\n";
    FuzzWriteFile(dir + "/CONFDATA.7", reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return true;
  }();
  (void)written;
}

void SetUpSession(uint8_t flags) {
  WriteConferenceFiles();
  StartupState.cmdNodeNumber = 7;
  NodeConfig.boardName = "Fuzz Board";
  NodeConfig.sysopName = "Sysop";
  NodeConfig.protocolName[1] = "Zmodem";
  NodeConfig.systemDir = Str(FuzzScratchDir() + "/");  // CONFCFG's name follows without a separator
  SessionRecord.userName = "JOHN";
  SessionRecord.realName = "John Smith";
  SessionRecord.nodeNumber = 7;
  SessionRecord.localMode = true;
  SessionRecord.pageLength = 24;
  SessionRecord.protocolNumber = 1;
  SessionRecord.graphicsMode = (flags & kFlagAnsi) ? "ANS" : "ASC";
  SessionRecord.timeBaseClock = "10:00:00";
  SetKitStartValues();
  KitState.timeLimitSeconds = 10 * 3600;  // far beyond what the clock can move in one text
  KitState.screenLines = (flags & kFlagFifty) ? 50 : 25;
  VideoReset(KitState.screenLines);
  CrtWindow(1, 3, 80, KitState.screenLines);
}

// Key waits a live text asks for: each Ctrl-A and each PAUSE macro reads one key.
int KeyWaits(std::string_view text) {
  int waits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 1) ++waits;
    if (text.size() - i >= 5) {
      std::string word(text.substr(i, 5));
      for (char& c : word) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      if (word == "PAUSE") ++waits;
    }
  }
  return waits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzResetMachine();
  const uint8_t flags = data[0];
  SetUpSession(flags);

  static MciEntry second = {"second text", nullptr};
  static MciEntry first = {"first", &second};
  mciListHead = (flags & kFlagMciList) ? &first : nullptr;

  const bool live = (flags & kFlagLive) != 0;
  const bool caller = (flags & kFlagCaller) != 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1 > 255 ? 255 : size - 1);
  // Every pause of a live text reads one key from the buffer; a text that asks for more keys than the
  // buffer holds would wait until the idle time-out ends the session, as it should.
  if (live && !caller && KeyWaits(body) > kKeyboardBufferSize) return 0;
  for (int i = 0; i < kKeyboardBufferSize; ++i) KeyboardPushChar(kQueuedKey);
  VirtualClock.stepPerReadMs = 1;

  const Str text(body);
  const TranslatedText out =
      TranslateText(text, live, caller ? TranslateMode::kCallerText : TranslateMode::kFull);
  for (const Str& piece : out.piece) FUZZ_CHECK(piece.len <= Str::kMaxLength);
  // A typed text takes no action: no pause may have read a key.
  if (caller) FUZZ_CHECK(KeyboardBuffer.count == kKeyboardBufferSize);

  mciListHead = nullptr;
  return 0;
}
