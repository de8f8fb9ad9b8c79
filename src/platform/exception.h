// The common base of every failure, and the run-time library's own errors.
#pragma once

#include <exception>
#include <string>

namespace plat {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  // The class name shown by the last-resort error report.
  virtual const char* ClassName() const { return "Exception"; }

 private:
  std::string message_;
};

// A text that is not a valid number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EConvertError"; }
};

// A value that does not fit where it must go (a port in 16 bits, ...).
class ERangeError : public Exception {
 public:
  ERangeError() : Exception("Range check error") {}
  const char* ClassName() const override { return "ERangeError"; }
};

}  // namespace plat
