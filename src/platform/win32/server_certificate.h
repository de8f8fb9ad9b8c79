// Checking a TLS server's certificate with the system's certificate
// services: the chain against the system's trusted authorities and those of
// a PEM file, then the name, as the SSL policy checks it for a server.
// SChannel is told not to check it itself, so that the extra authorities
// count too.
#pragma once

#include <string>

#include "../tls.h"
#include "windows_api.h"

#include <wincrypt.h>

namespace plat::win32 {

// The certificates of a PEM file in a store of their own; nullptr when the
// file cannot be read or holds none.
HCERTSTORE LoadAuthorities(const std::string& path);

struct CertificateVerdict {
  net::TlsFailure failure = net::TlsFailure::None;
  std::string detail;
};

// `serverName`: the host name or IPv4 address the certificate must name.
CertificateVerdict VerifyServerCertificate(PCCERT_CONTEXT certificate, HCERTSTORE extraAuthorities,
                                           const std::string& serverName);

}  // namespace plat::win32
