// The engine's error: a native error code chosen where it is raised, the
// number of its message, and a text composed from both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace zip {

class EZAException : public plat::Exception {
 public:
  // The text is the code's message with `args` put into its "%s" / "%d"
  // places in order, prefixed with "<componentName>: " when a name is given,
  // followed by " - Native error: " and the code as five digits.
  explicit EZAException(std::int32_t nativeError, const std::string& componentName = {},
                        const std::vector<std::string>& args = {});

  std::int32_t NativeError() const { return nativeError_; }
  std::int32_t ErrorCode() const { return errorCode_; }
  const char* ClassName() const override { return "EZAException"; }

  static std::string ComposeMessage(std::int32_t nativeError, const std::string& componentName,
                                    const std::vector<std::string>& args);

 private:
  std::int32_t nativeError_;
  std::int32_t errorCode_;
};

}  // namespace zip
