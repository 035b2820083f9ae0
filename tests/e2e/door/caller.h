// A caller for end-to-end tests: the real graffo binary started as a BBS starts it, its line on a
// pty or a telnet socket, and the caller's screen rendered by libvterm so tests assert what a
// terminal would show. Waits are bounded polls of real time, never fixed sleeps.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

// A BBS tree for one or more nodes in a temporary directory; the door's own files (graffo.dat,
// GRAFFO.INI) live in its "door" subdirectory, the process's current directory.
struct BbsTree {
  std::string root;     // QUORIN
  std::string doorDir;  // current directory of the door
  explicit BbsTree(const std::string& tag);
  ~BbsTree();
  // Writes CONFIG.<node> and QUODOOR.<node>; extra lines override the defaults (name = value).
  void WriteNode(int node, const std::string& extraConfig = "", const std::string& extraDrop = "");
  std::string ReadDoorFile(const std::string& name) const;
  void WriteDoorFile(const std::string& name, const std::string& bytes) const;
};

struct DoorProcess {
  pid_t pid = -1;
  int stderrFd = -1;
  std::string stderrText;
  // Starts graffo <node> with QUORIN and the given DOOR_* settings, in the tree's door directory.
  void Start(const BbsTree& tree, int node, const std::map<std::string, std::string>& env);
  // Waits at most timeoutMs for the process to end; returns its exit code, or -1 on a time-out.
  int Wait(int timeoutMs);
  ~DoorProcess();
};

class Caller {
 public:
  // utf8: the caller's terminal shows UTF-8 (as most do today); otherwise one byte is one cell.
  // Either way the terminal answers what the door asks of it (a cursor position request).
  explicit Caller(bool utf8 = false);
  ~Caller();
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  // Connects to a door listening on 127.0.0.1:port (telnet), retrying until timeoutMs.
  bool ConnectTelnet(int port, int timeoutMs);
  // Opens the pty slave that the door linked at path, retrying until timeoutMs.
  bool OpenPty(const std::string& path, int timeoutMs);
  // Takes a descriptor the test opened itself (a pty's master, an accepted socket) as the line.
  void Adopt(int fd, bool telnet);
  void Send(const std::string& bytes);
  void Hangup();

  // Reads what arrives for up to ms milliseconds (returns early when the line closes).
  void Pump(int ms);
  // Pumps until the screen contains text (or the line closes); false after timeoutMs.
  bool WaitForText(const std::string& text, int timeoutMs);
  // Pumps until the bytes received so far hold bytes, whatever the screen shows now; false after
  // timeoutMs.
  bool WaitForBytes(const std::string& bytes, int timeoutMs);
  bool WaitForCursor(int row, int column, int timeoutMs);
  bool Closed() const { return closed_; }

  std::string Row(int row) const;                            // 1-based row as text, trailing blanks kept
  std::string RowUtf8(int row) const;                        // the same with every glyph as UTF-8
  std::string Screen() const;                                // every row, newline separated
  int CursorRow() const;                                     // 1-based
  int CursorColumn() const;                                  // 1-based
  const std::string& Received() const { return received_; }  // every data byte (telnet stripped)

 private:
  void Feed(const char* data, size_t n);
  int fd_ = -1;
  bool telnet_ = false;
  bool closed_ = false;
  int iacState_ = 0;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string received_;
};

// Answers the tag entry as a caller does: the tag, the alias (empty: Return keeps the handle), the
// two colour keys, each after its prompt; true once the door has said "done!" (which a door with no
// BBS to go back to may have cleared again).
bool EnterTag(Caller& caller, const std::string& tag, const std::string& alias, char tagKey, char nameKey,
              int stepMs);

// A tag as the wall stores it: two blanks, the tag's colour code and the tag padded or cut to its 58
// columns, a blank, the name's colour code and the name in its 16.
std::string StoredLine(const std::string& tagColour, const std::string& tag, const std::string& nameColour,
                       const std::string& alias);

// Milliseconds of a steady clock, for the bounded waits.
int64_t NowMs();

// A free TCP port on the loopback address.
int FreeLoopbackPort();
