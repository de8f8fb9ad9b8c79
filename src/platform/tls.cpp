/*
 * Builds the user's message for a TLS failure, adding the library's detail in brackets when there
 * is one.
 */
#include "tls.h"

namespace plat::net {

std::string TlsFailureText(TlsFailure failure, const std::string& detail) {
  const std::string more = detail.empty() ? "" : " (" + detail + ")";
  switch (failure) {
    case TlsFailure::None:
      return "TLS: no failure";
    case TlsFailure::UnknownAuthority:
      return "TLS: the server's certificate is not signed by a trusted authority" + more;
    case TlsFailure::Expired:
      return "TLS: the server's certificate has expired or is not valid yet" + more;
    case TlsFailure::WrongName:
      // Here detail is the host name itself, so it is appended bare and not in brackets.
      return "TLS: the server's certificate is not for " + detail;
    case TlsFailure::BadCertificate:
      return "TLS: the server's certificate was refused" + more;
    case TlsFailure::CaFileUnreadable:
      return "TLS: the file of trusted authorities cannot be read" + more;
    case TlsFailure::Closed:
      return "TLS: the server closed the connection during the handshake";
    case TlsFailure::Protocol:
      return "TLS: handshake failed" + more;
  }
  // Reached only for a value outside the named enumerators, such as one made by a cast.
  return "TLS: handshake failed";
}

}  // namespace plat::net
