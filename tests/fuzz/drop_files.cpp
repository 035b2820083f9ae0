// Fuzz target for the drop-file readers: any bytes read as a DOOR32.SYS, DOOR.SYS or DORINFOn.DEF
// (the first byte, mod 6, picks the name: '0' DOOR32.SYS, '1' door.sys, '2' DORINFO1.DEF, '3'
// dorinfo7.def, '4' DORINFO0.DEF, '5' DORINFO999.DEF; the rest is the file), then planned into a
// session and its records. A read either fills the record within its ranges, with names free of
// control characters, or refuses with one printable line that names the file.
#include "launch/drop_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/frame/record_layout.h"
#include "kit/frame/records.h"
#include "launch/session_plan.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char* const kNames[] = {"DOOR32.SYS",   "door.sys",     "DORINFO1.DEF",
                              "dorinfo7.def", "DORINFO0.DEF", "DORINFO999.DEF"};

// No byte a terminal would act on: what reaches a message, a record or the wall's one-line tags.
bool Printable(const std::string& s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

void CheckRefusal(const std::string& fileName, const std::string& error) {
  FUZZ_CHECK(error.rfind(fileName, 0) == 0);
  FUZZ_CHECK(Printable(error));
}

void CheckRead(DropKind kind, const DropInfo& info) {
  FUZZ_CHECK(info.kind == kind);
  FUZZ_CHECK(info.securityLevel >= 0 && info.securityLevel <= 255);
  FUZZ_CHECK(info.timeLeftSeconds >= 0);
  FUZZ_CHECK(info.pageLength >= 0 && info.pageLength <= 255);
  FUZZ_CHECK(info.baud >= 0 && info.commHandle >= -1 && info.comPort >= 0);
  FUZZ_CHECK(kind == DropKind::kDoor32 || info.commType != CommType::kTelnet);
  FUZZ_CHECK(Printable(info.userName) && Printable(info.realName));
  FUZZ_CHECK(Printable(info.sysopName) && Printable(info.boardName));
}

void CheckPlan(const DropInfo& info, const SessionPlan& plan) {
  FUZZ_CHECK(plan.node >= 1 && plan.node <= 225);
  FUZZ_CHECK(plan.local == (info.commType == CommType::kLocal));
  FUZZ_CHECK(plan.local || (!plan.line.empty() && plan.portSpeed >= 1 && plan.portSpeed <= 115200));
  FUZZ_CHECK(!plan.userName.empty());
  const std::vector<uint8_t> config = EncodeNodeConfig(PlanNodeConfig(plan));
  const std::vector<uint8_t> session = EncodeDropFile(PlanSessionRecord(plan, "10:00:00"));
  FUZZ_CHECK(config.size() == static_cast<size_t>(kNodeConfigLayout.size));
  FUZZ_CHECK(session.size() == static_cast<size_t>(kDropFileLayout.size));
  static DropFileRecord back;  // a large record; kept off the stack
  back = {};
  DecodeRecord(kDropFileLayout, session.data(), &back);
  FUZZ_CHECK(back.nodeNumber == plan.node && back.localMode == plan.local);
  FUZZ_CHECK(plan.userName.rfind(back.userName.ToStd(), 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = kNames[size > 0 ? data[0] % std::size(kNames) : 0];
  const std::string text(reinterpret_cast<const char*>(data) + (size > 0), size > 0 ? size - 1 : 0);
  const DropKind kind = DropKindOfName(name);
  FUZZ_CHECK(kind != DropKind::kNone);
  // Any text as a base name: only the three names (in any letter case) are drop files.
  const std::string asName = text.substr(0, 16);
  const DropKind kindOfText = DropKindOfName(asName);
  FUZZ_CHECK(kindOfText == DropKind::kNone || asName.find('.') != std::string::npos);

  const std::string fileName = "/bbs/node1/" + name;
  DropInfo info;
  std::string error;
  if (!ParseDropFile(kind, fileName, text, &info, &error)) {
    CheckRefusal(fileName, error);
    return 0;
  }
  CheckRead(kind, info);

  // The descriptor facts the launcher would find, from the last byte.
  const uint8_t facts = data[size - 1];
  HandleFacts handle;
  handle.open = facts & 1;
  if (facts & 2) handle.device = "/dev/ttyS0";
  SessionPlan plan;
  if (PlanDropSession(info, fileName, LaunchSettings{}, handle, &plan, &error))
    CheckPlan(info, plan);
  else
    CheckRefusal(fileName, error);
  return 0;
}
