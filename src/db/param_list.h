// The parameter lines of a connection ("name=value", in order). The owner
// can refuse a change by throwing from OnChanging.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace db {

class TParamList {
 public:
  std::function<void()> OnChanging;

  void Add(const std::string& line) {
    Changing();
    lines_.push_back(line);
  }
  // Clearing an empty list changes nothing and asks nobody.
  void Clear() {
    if (lines_.empty()) return;
    Changing();
    lines_.clear();
  }
  const std::vector<std::string>& Lines() const { return lines_; }
  std::size_t Count() const { return lines_.size(); }

 private:
  void Changing() {
    if (OnChanging) OnChanging();
  }

  std::vector<std::string> lines_;
};

}  // namespace db
