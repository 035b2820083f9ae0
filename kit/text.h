// The kit's text type: a counted string of at most 255 characters (a length byte and a slot).
// Copies, appends and concatenations cut silently at 255, as the BBS's own strings do.
// Positions in the algorithms are 1-based (At, Copy, Delete, Insert, Pos); View() is for host edges.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

struct Str {
  static constexpr int kMaxLength = 255;

  uint8_t len = 0;  // characters in use, 0..255
  char ch[kMaxLength] = {};

  Str() = default;
  Str(const char* s) { Assign(std::string_view(s ? s : "")); }  // NOLINT: implicit like a literal
  Str(std::string_view s) { Assign(s); }                        // NOLINT
  static Str Of(char c) {
    Str r;
    r.ch[0] = c;
    r.len = 1;
    return r;
  }
  static Str Repeat(char c, int n) {
    Str r;
    if (n < 0) n = 0;
    if (n > kMaxLength) n = kMaxLength;
    std::memset(r.ch, static_cast<unsigned char>(c), static_cast<size_t>(n));
    r.len = static_cast<uint8_t>(n);
    return r;
  }

  int Length() const { return len; }
  bool Empty() const { return len == 0; }
  const char* Data() const { return ch; }
  char* Data() { return ch; }
  std::string_view View() const { return std::string_view(ch, len); }
  std::string ToStd() const { return std::string(ch, len); }

  // Character at 1-based position i; 0 when i is outside the text.
  char At(int i) const { return (i >= 1 && i <= len) ? ch[i - 1] : '\0'; }
  uint8_t ByteAt(int i) const { return static_cast<uint8_t>(At(i)); }
  void Set(int i, char c) {
    if (i >= 1 && i <= len) ch[i - 1] = c;
  }
  char Last() const { return len ? ch[len - 1] : '\0'; }

  void Assign(std::string_view s) {
    size_t n = s.size() > static_cast<size_t>(kMaxLength) ? kMaxLength : s.size();
    if (n) std::memmove(ch, s.data(), n);
    len = static_cast<uint8_t>(n);
  }
  // New length, cut or extended; characters added by extension are blanks.
  void SetLength(int n) {
    if (n < 0) n = 0;
    if (n > kMaxLength) n = kMaxLength;
    if (n > len) std::memset(ch + len, ' ', static_cast<size_t>(n - len));
    len = static_cast<uint8_t>(n);
  }
  void Truncate(int n) {
    if (n >= 0 && n < len) len = static_cast<uint8_t>(n);
  }
  // Appends whatever fits; returns false when something was cut.
  bool Append(char c) {
    if (len >= kMaxLength) return false;
    ch[len++] = c;
    return true;
  }
  bool Append(std::string_view s) {
    size_t room = static_cast<size_t>(kMaxLength - len);
    size_t n = s.size() < room ? s.size() : room;
    if (n) std::memcpy(ch + len, s.data(), n);
    len = static_cast<uint8_t>(len + n);
    return n == s.size();
  }
  bool Append(const Str& s) { return Append(s.View()); }
  bool Append(const char* s) { return Append(std::string_view(s)); }
  Str& operator+=(const Str& s) {
    Append(s.View());
    return *this;
  }
  Str& operator+=(const char* s) {
    Append(std::string_view(s));
    return *this;
  }
  Str& operator+=(char c) {
    Append(c);
    return *this;
  }

  // Pascal Copy: count characters from 1-based position pos; out-of-range parts give less.
  Str Copy(int pos, int count) const {
    Str r;
    if (pos < 1) pos = 1;
    if (count <= 0 || pos > len) return r;
    int n = len - pos + 1;
    if (count < n) n = count;
    std::memcpy(r.ch, ch + pos - 1, static_cast<size_t>(n));
    r.len = static_cast<uint8_t>(n);
    return r;
  }
  // Pascal Delete: removes count characters from 1-based position pos.
  void Delete(int pos, int count) {
    if (pos < 1 || pos > len || count <= 0) return;
    int n = len - pos + 1;
    if (count > n) count = n;
    std::memmove(ch + pos - 1, ch + pos - 1 + count, static_cast<size_t>(len - (pos - 1) - count));
    len = static_cast<uint8_t>(len - count);
  }
  // Pascal Insert: puts s before 1-based position pos; the result is cut at 255.
  void Insert(const Str& s, int pos) {
    if (pos < 1) pos = 1;
    if (pos > len + 1) pos = len + 1;
    Str r = Copy(1, pos - 1);
    r.Append(s);
    r.Append(Copy(pos, len));
    *this = r;
  }
  // Pascal Pos: 1-based position of the first occurrence of sub, 0 when absent.
  int Pos(std::string_view sub) const {
    if (sub.empty()) return 0;
    size_t p = View().find(sub);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
  }

  friend bool operator==(const Str& a, const Str& b) { return a.View() == b.View(); }
  friend bool operator==(const Str& a, const char* b) { return a.View() == std::string_view(b); }
  friend bool operator!=(const Str& a, const Str& b) { return !(a == b); }
  friend bool operator!=(const Str& a, const char* b) { return !(a == b); }
  friend Str operator+(Str a, const Str& b) {
    a.Append(b.View());
    return a;
  }
  friend Str operator+(Str a, const char* b) {
    a.Append(std::string_view(b));
    return a;
  }
  friend Str operator+(Str a, char c) {
    a.Append(c);
    return a;
  }
};

inline Str operator+(const char* a, const Str& b) {
  return Str(a) + b;
}
