// TFTPClient over explicit TLS (RFC 4217): securing the control connection
// before the login, and each data connection once the server has answered
// the transfer command.
#include "ftp_client.h"
#include "net/ftp_reply.h"
#include "net/ftp_reply_codes.h"

namespace net {

plat::net::TlsOptions TFTPClient::ServerTlsOptions() const {
  // The certificate must name the server this client was told to reach.
  return {Proxy.empty() ? Host : Proxy, TlsCaFile};
}

void TFTPClient::SecureControlConnection() {
  const std::string reply = Transaction("AUTH TLS");
  if (ReplyCode() != kReplyTlsAccepted)
    throw ETlsError("TLS: the server does not offer it (AUTH TLS answered \"" + WithoutLineEnd(reply) + "\")");
  StartTls(ServerTlsOptions());
  // TLS has records of its own: no protection buffer; and the data
  // connections are private.
  for (const char* command : {"PBSZ 0", "PROT P"}) {
    Transaction(command);
    if (ReplyCode() != kReplyCommandOkay) throw FTPException(LastReplyLine());
  }
}

void TFTPClient::SecureDataConnection() {
  // The server starts its side only after its reply to the transfer
  // command; it may insist on the control connection's session (vsftpd's
  // require_ssl_reuse), which proves the same client is at both ends.
  DataChannel()->StartTls(ServerTlsOptions(), this);
}

}  // namespace net
