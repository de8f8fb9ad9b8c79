#include "zip/masks.h"

#include <cstring>
#include <vector>

#include "platform/utf8.h"
#include "zip/collation.h"
#include "zip/names.h"

namespace zip {

namespace {

constexpr char kAnyRun = '*';
constexpr char kAnyChar = '?';
constexpr const char* kAllFiles = "*.*";

// The recursive definition, with failed (name, mask) positions remembered so
// that masks with many stars can't make it take exponential time.
class Matcher {
 public:
  Matcher(const char* name, const char* mask, bool ignoreCase)
      : name_(name), mask_(mask), nameLength_(std::strlen(name)), ignoreCase_(ignoreCase) {}

  // Each call, the first and every retry after a star, lets a rest that is
  // exactly "*.*" match anything: "**.*" matches "abc".
  bool Match(const char* s, const char* p) {
    if (std::strcmp(p, kAllFiles) == 0) return true;
    for (;;) {
      if (p[0] == kAnyRun && p[1] == '\0') return true;
      if (*s == '\0') return *p == '\0';
      if (*p == kAnyRun) return MatchRun(s, p + 1);
      if (*p == '\0') return false;
      const char32_t sc = plat::NextChar(s);
      if (*p == kAnyChar) {
        ++p;
      } else if (!SameChar(sc, plat::NextChar(p))) {
        return false;
      }
    }
  }

 private:
  // A star: the rest of the mask is tried at every character of the name.
  bool MatchRun(const char* s, const char* rest) {
    while (*s != '\0') {
      if (!KnownToFail(s, rest)) {
        if (Match(s, rest)) return true;
        RememberFailure(s, rest);
      }
      plat::NextChar(s);
    }
    return false;
  }

  bool SameChar(char32_t a, char32_t b) const {
    return a == b || (ignoreCase_ && CollationTables::Process().SameIgnoringCase(a, b));
  }

  std::size_t Slot(const char* s, const char* p) const {
    return static_cast<std::size_t>(p - mask_) * (nameLength_ + 1) + static_cast<std::size_t>(s - name_);
  }
  bool KnownToFail(const char* s, const char* p) const { return !failed_.empty() && failed_[Slot(s, p)]; }
  void RememberFailure(const char* s, const char* p) {
    if (failed_.empty()) failed_.resize((std::strlen(mask_) + 1) * (nameLength_ + 1));
    failed_[Slot(s, p)] = true;
  }

  const char* name_;
  const char* mask_;
  std::size_t nameLength_;
  bool ignoreCase_;
  std::vector<bool> failed_;
};

}  // namespace

bool WildcardMatch(const char* name, const char* mask, bool ignoreCase) {
  return Matcher(name, mask, ignoreCase).Match(name, mask);
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  if (mask.empty()) return false;
  std::string m = mask;
  if (const auto all = m.find(kAllFiles); all != std::string::npos) m.replace(all, std::strlen(kAllFiles), 1, kAnyRun);
  const bool noExtension = mask.back() == '.';
  if (noExtension) m.pop_back();
  const std::string n = !name.empty() && name.back() == '.' ? name.substr(0, name.size() - 1) : name;
  if (!WildcardMatch(n.c_str(), m.c_str(), true)) return false;
  if (!noExtension) return true;
  const std::string extension = WindowsFileExt(name);
  return extension.empty() || extension == ".";
}

}  // namespace zip
