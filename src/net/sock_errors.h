// The socket layer's exceptions and the texts of the socket service's error
// numbers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/exception.h"

namespace net {

class ESockError : public plat::Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "ESockError"; }
};

// A wait that ended because it was cancelled or timed out.
class EAbortError : public ESockError {
 public:
  using ESockError::ESockError;
  const char* ClassName() const override { return "EAbortError"; }
};

// A stream that brought more bytes than the exact size announced: not a
// broken line, and not worth resuming.
class ETransferTooLong : public ESockError {
 public:
  using ESockError::ESockError;
  const char* ClassName() const override { return "ETransferTooLong"; }
};

// A TLS connection that could not be made: the server could not be
// verified, or the handshake failed. The message names the reason.
class ETlsError : public ESockError {
 public:
  using ESockError::ESockError;
  const char* ClassName() const override { return "ETlsError"; }
};

// What a wait for data reports when the connection ends under it.
inline constexpr const char* kConnectionClosedText = "Connection closed by peer";

// "10061:Connection refused"; "Unknown Error No. 12345" for a number the
// table does not know (and for 0).
std::string SocketErrorMessage(std::uint16_t error);

}  // namespace net
