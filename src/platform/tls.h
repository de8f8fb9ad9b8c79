// A TLS client on a connected asynchronous socket of sockets.h: the system's
// TLS library (OpenSSL on POSIX, SChannel on Windows) with the server's
// certificate chain verified against the system's trusted authorities (plus
// those of an optional PEM file) and the host name checked against it.
// Sending and receiving follow the socket calls' conventions, so that the
// callers wait for a TLS connection exactly as for a plain one.
#pragma once

#include <memory>
#include <string>

#include "sockets.h"

namespace plat::net {

// Why a TLS connection could not be made.
enum class TlsFailure {
  None,
  UnknownAuthority,  // the chain ends at an authority nobody trusts here
  Expired,           // a certificate of the chain has expired or is not valid yet
  WrongName,         // the certificate is for another host
  BadCertificate,    // any other fault of the certificate
  CaFileUnreadable,  // the extra authorities' file cannot be read or holds none
  Closed,            // the server closed the connection during the handshake
  Protocol,          // no common version or cipher, a malformed message...
};

// "TLS: ..." naming the failure; `detail` adds what the library said, or
// the host for WrongName.
std::string TlsFailureText(TlsFailure failure, const std::string& detail);

// The oldest version accepted: TLS 1.2.
struct TlsOptions {
  std::string serverName;  // sent as SNI (unless an IP address) and checked against the certificate
  std::string caFile;      // PEM file of extra trusted authorities; empty: the system's only
};

class TlsClient {
 public:
  enum class Step { Done, WantRead, WantWrite, Failed };

  // A client for the connected socket `s`. With `resumeFrom`, the
  // connection offers to resume that client's session (as the data
  // connections of an FTP session must) and shares its settings.
  static std::unique_ptr<TlsClient> Create(Socket s, const TlsOptions& options, const TlsClient* resumeFrom);
  virtual ~TlsClient() = default;

  // Advances the handshake as far as the socket allows without waiting.
  virtual Step Handshake() = 0;
  virtual TlsFailure Failure() const = 0;
  virtual std::string FailureText() const = 0;
  virtual bool SessionReused() const = 0;

  // As Send and Recv of sockets.h: -1 with WSAEWOULDBLOCK when the socket
  // cannot go on now; Recv gives 0 once the server has ended the stream.
  // A TLS fault or a stream cut without the TLS close fails with
  // WSAECONNABORTED.
  virtual int Send(const void* data, int length) = 0;
  virtual int Recv(void* buffer, int length, bool peek) = 0;
  // True when received bytes are ready inside the TLS layer: the socket
  // itself may have nothing to read and will not report them.
  virtual bool Pending() const = 0;
  // Sends the TLS close, as far as the socket takes it at once.
  virtual void Shutdown() = 0;
};

}  // namespace plat::net
