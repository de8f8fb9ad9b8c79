// An environment variable set for one test and restored afterwards.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace testing_support {

class ScopedEnvironment {
 public:
  // `value` nullopt removes the variable.
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* previous = ::getenv(name)) previous_ = previous;
    Set(value);
  }
  ~ScopedEnvironment() { Set(previous_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Set(const std::optional<std::string>& value) const {
#ifdef _WIN32
    // An empty value removes a variable there.
    ::_putenv_s(name_, value ? value->c_str() : "");
#else
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
#endif
  }

  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace testing_support
