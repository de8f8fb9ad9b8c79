// Checking a TLS server's certificate with the system's certificate services.
#include "server_certificate.h"

#include <vector>

#include "../file_stream.h"
#include "../sysutils.h"
#include "wide.h"

namespace plat::win32 {

using net::TlsFailure;

namespace {

constexpr DWORD kIgnoreNameCheck = 0x00001000;  // SECURITY_FLAG_IGNORE_CERT_CN_INVALID, from <wininet.h>
constexpr DWORD kEncodings = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr const char* kPemBegin = "-----BEGIN CERTIFICATE-----";
constexpr const char* kPemEnd = "-----END CERTIFICATE-----";

// Sorts the SSL policy's error into the program's failure kinds, and any code not listed counts as
// a bad certificate.
TlsFailure FailureOfPolicy(DWORD error) {
  switch (error) {
    case static_cast<DWORD>(CERT_E_EXPIRED):
    case static_cast<DWORD>(CERT_E_VALIDITYPERIODNESTING):
      return TlsFailure::Expired;
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
      return TlsFailure::WrongName;
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
    case static_cast<DWORD>(TRUST_E_CERT_SIGNATURE):
      return TlsFailure::UnknownAuthority;
    default:
      return TlsFailure::BadCertificate;
  }
}

// The chain's own faults, checked before the SSL policy: Wine's policy
// passes a chain that does not reach any authority at all.
TlsFailure FailureOfChain(DWORD status, bool endsAtExtraAuthority) {
  // Time validity is checked first, so an expired certificate in a chain that also lacks a root is
  // reported as expired.
  if (status & CERT_TRUST_IS_NOT_TIME_VALID) return TlsFailure::Expired;
  if (status & CERT_TRUST_IS_PARTIAL_CHAIN) return TlsFailure::UnknownAuthority;
  // An untrusted root is a fault only when that root is not found among the extra authorities.
  if ((status & CERT_TRUST_IS_UNTRUSTED_ROOT) && !endsAtExtraAuthority) return TlsFailure::UnknownAuthority;
  // Revocation is not asked about: its status is unknown by design.
  constexpr DWORD kNotFaults =
      CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  // For example, status UNTRUSTED_ROOT with REVOCATION_STATUS_UNKNOWN and an extra-authority root
  // passes all three checks and masks to zero, giving None. Any other bit left over gives
  // BadCertificate.
  return (status & ~kNotFaults) ? TlsFailure::BadCertificate : TlsFailure::None;
}

// Whether the certificate names the IPv4 address among its alternative
// names. The SSL policy of Wine matches host names only.
bool NamesAddress(PCCERT_CONTEXT certificate, std::uint32_t address) {
  const CERT_INFO& info = *certificate->pCertInfo;
  const CERT_EXTENSION* extension = CertFindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension);
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  // With no alternative-name extension the address cannot match. The decoded structure is
  // allocated by the call and freed with LocalFree below.
  if (!extension || !CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                         extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size))
    return false;
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    // Only four-byte IP entries are IPv4, so IPv6 entries and other kinds of name are skipped.
    if (entry.dwAltNameChoice != CERT_ALT_NAME_IP_ADDRESS || entry.IPAddress.cbData != 4) continue;
    const BYTE* b = entry.IPAddress.pbData;
    found = found || ((std::uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3]) == address;
  }
  LocalFree(names);
  return found;
}

bool EndsAtExtraAuthority(PCCERT_CHAIN_CONTEXT chain, HCERTSTORE extraAuthorities) {
  // Only the first simple chain is examined, and its last element is the root that the chain ended
  // at.
  if (!extraAuthorities || chain->cChain == 0) return false;
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  if (simple->cElement == 0) return false;
  PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
  // CERT_FIND_EXISTING matches that exact certificate. The context it returns holds a reference,
  // which is released at once.
  PCCERT_CONTEXT found = CertFindCertificateInStore(extraAuthorities, kEncodings, 0, CERT_FIND_EXISTING, root, nullptr);
  if (!found) return false;
  CertFreeCertificateContext(found);
  return true;
}

// The chain's own status first, then the SSL policy, which checks the name.
CertificateVerdict VerifyChain(PCCERT_CHAIN_CONTEXT chain, HCERTSTORE extraAuthorities,
                               const std::string& serverName) {
  // Worked out once and used twice: to excuse an untrusted root in FailureOfChain and to let the
  // policy accept an unknown authority.
  const bool extraAuthority = EndsAtExtraAuthority(chain, extraAuthorities);
  const DWORD status = chain->TrustStatus.dwErrorStatus;
  if (const TlsFailure failure = FailureOfChain(status, extraAuthority); failure != TlsFailure::None)
    return {failure, Format("chain status 0x%08lx", status)};
  // An address is checked here against the certificate's addresses; a
  // host name by the policy.
  std::uint32_t address = 0;
  const bool byAddress = net::ParseIpv4(serverName, &address);
  // Element 0 of the first chain is the server's own certificate. An address it does not name
  // gives WrongName, with the address as detail.
  if (byAddress && !NamesAddress(chain->rgpChain[0]->rgpElement[0]->pCertContext, address))
    return {TlsFailure::WrongName, serverName};
  std::wstring name = Widen(serverName);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  // For an address the policy's name check is turned off, since the address was already matched
  // above.
  ssl.fdwChecks = byAddress ? kIgnoreNameCheck : 0;
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  // A chain that ends at one of the extra authorities is as good as one
  // that ends at the system's.
  if (extraAuthority) policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  CERT_CHAIN_POLICY_STATUS result{};
  result.cbSize = sizeof result;
  // A failure of the call itself, as opposed to a policy verdict, is reported with the system's
  // error text.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &result))
    return {TlsFailure::BadCertificate, SystemErrorText(GetLastError())};
  if (result.dwError == 0) return {};
  const TlsFailure failure = FailureOfPolicy(result.dwError);
  // A wrong name reports the server name as its detail, and other failures give the system's text
  // for the policy error.
  return {failure, failure == TlsFailure::WrongName ? serverName : SystemErrorText(result.dwError)};
}

}  // namespace

HCERTSTORE LoadAuthorities(const std::string& path) {
  std::string text;
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    text.resize(static_cast<std::size_t>(file.Size()));
    // Shrinks text to the bytes actually read, in case the file gave fewer than its size. Any
    // exception while opening or reading yields nullptr.
    text.resize(static_cast<std::size_t>(file.Read(text.data(), static_cast<std::int64_t>(text.size()))));
  } catch (const std::exception&) {
    return nullptr;
  }
  // A memory store holds the parsed certificates. It goes to the caller when at least one was
  // added and is closed otherwise.
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  int loaded = 0;
  // Each search resumes one past the last BEGIN marker. A block without an END after it stops the
  // scan, and blocks that fail to decode are skipped.
  for (std::size_t at = text.find(kPemBegin); at != std::string::npos; at = text.find(kPemBegin, at + 1)) {
    const std::size_t end = text.find(kPemEnd, at);
    if (end == std::string::npos) break;
    const std::string block = text.substr(at, end + std::string(kPemEnd).size() - at);
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr))
      continue;
    std::vector<BYTE> der(size);
    if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                             &size, nullptr, nullptr) &&
        CertAddEncodedCertificateToStore(store, kEncodings, der.data(), size,
                                         CERT_STORE_ADD_ALWAYS, nullptr))
      ++loaded;
  }
  if (loaded > 0) return store;
  CertCloseStore(store, 0);
  return nullptr;
}

CertificateVerdict VerifyServerCertificate(PCCERT_CONTEXT certificate, HCERTSTORE extraAuthorities,
                                           const std::string& serverName) {
  // The chain may go through the certificates the server sent and the extra authorities.
  HCERTSTORE others = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
  CertAddStoreToCollection(others, certificate->hCertStore, 0, 0);
  if (extraAuthorities) CertAddStoreToCollection(others, extraAuthorities, 0, 0);
  LPSTR usage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  CertificateVerdict verdict;
  if (CertGetCertificateChain(nullptr, certificate, nullptr, others, &chainPara, 0, nullptr, &chain))
    verdict = VerifyChain(chain, extraAuthorities, serverName);
  else
    verdict = {TlsFailure::BadCertificate, SystemErrorText(GetLastError())};
  // The chain is freed on both paths. The verdict holds only its own values, so nothing refers to
  // the chain afterwards.
  if (chain) CertFreeCertificateChain(chain);
  CertCloseStore(others, 0);
  return verdict;
}

}  // namespace plat::win32
