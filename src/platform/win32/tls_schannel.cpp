// The TLS client on SChannel (SSPI). SChannel works on buffers: the bytes
// received wait here until they make a whole TLS record, the records
// decrypted wait until they are read, and the records made wait until the
// socket has taken them. The server's certificate is checked by
// server_certificate.cpp, not by SChannel. Connections made with the same
// credentials and the same target name resume their session, as the data
// connections of an FTP session must.
#include "../sysutils.h"
#include "../tls.h"
#include "server_certificate.h"
#include "wide.h"
#include "windows_api.h"

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <algorithm>

namespace plat::net {

namespace {

constexpr std::size_t kReceiveChunk = 64 * 1024;  // a few records
constexpr std::size_t kRecordHeader = 5;
constexpr unsigned char kAlertRecord = 21;  // the content type of a TLS alert
constexpr DWORD kRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                           ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR;

std::string StatusText(long status) { return Format("SSPI status 0x%08lx", static_cast<unsigned long>(status)); }

// What the connections of one session share: the credentials handle (the
// key to SChannel's session cache) and the extra authorities.
struct Credentials {
  CredHandle handle{};
  bool acquired = false;
  HCERTSTORE authorities = nullptr;
  ~Credentials() {
    if (acquired) FreeCredentialsHandle(&handle);
    if (authorities) CertCloseStore(authorities, 0);
  }
};

class SChannelClient : public TlsClient {
 public:
  SChannelClient(Socket s, const TlsOptions& options, const SChannelClient* resumeFrom)
      : s_(s),
        serverName_(options.serverName),
        target_(win32::Widen(options.serverName)) {
    credentials_ = resumeFrom ? resumeFrom->credentials_ : NewCredentials(options.caFile);
  }

  ~SChannelClient() override {
    if (haveContext_) DeleteSecurityContext(&context_);
  }

  Step Handshake() override {
    if (!credentials_) return Step::Failed;
    if (!Flush()) return FlushFailed();
    if (handshakeDone_) return Step::Done;
    for (;;) {
      if (haveContext_ && incoming_.empty() && !ReceiveMore()) return ReceiveFailed();
      // A server that answers in clear would otherwise be waited for until
      // the bogus record length it seems to announce has arrived.
      if (!StartsLikeRecord()) return Fail(TlsFailure::Protocol, "the server's answer is not TLS");
      const SECURITY_STATUS status = Continue(true);
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        if (!ReceiveMore()) return ReceiveFailed();
        continue;
      }
      if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
        // The server asks for a client certificate: it gets none.
        request_ |= ISC_REQ_USE_SUPPLIED_CREDS;
        continue;
      }
      if (status == SEC_E_OK) return Finish();
      if (status != SEC_I_CONTINUE_NEEDED) return Fail(TlsFailure::Protocol, StatusText(status));
      if (!Flush()) return FlushFailed();
    }
  }

  TlsFailure Failure() const override { return failure_; }
  std::string FailureText() const override { return TlsFailureText(failure_, detail_); }
  // The shared credentials and target name are what make SChannel resume.
  bool SessionReused() const override {
    SecPkgContext_SessionInfo session{};
    auto* context = const_cast<CtxtHandle*>(&context_);
    return handshakeDone_ && QueryContextAttributesW(context, SECPKG_ATTR_SESSION_INFO, &session) == SEC_E_OK &&
           (session.dwFlags & SSL_SESSION_RECONNECT);
  }

  // A record made from the caller's bytes is accepted only once the socket
  // has taken it; until then the caller sends the same bytes again, as
  // after any would-block.
  int Send(const void* data, int length) override {
    if (accepted_ == 0) {
      accepted_ = std::min<int>(length, static_cast<int>(sizes_.cbMaximumMessage));
      if (!Encrypt(data, accepted_)) {
        accepted_ = 0;
        return Broken();
      }
    }
    if (!Flush()) return -1;
    const int n = accepted_;
    accepted_ = 0;
    return n;
  }

  // A read takes every whole record received, up to `length`, as a plain
  // receive takes everything the socket holds; the socket is read only when
  // there is nothing to give. What stops it is reported by the next call.
  int Recv(void* buffer, int length, bool peek) override {
    while (plain_.size() < static_cast<std::size_t>(length) && !closed_) {
      const SECURITY_STATUS status = Decrypt();
      if (status == SEC_E_OK) continue;
      if (!plain_.empty()) break;
      if (status != SEC_E_INCOMPLETE_MESSAGE) return Broken();
      if (!ReceiveMore()) return LastError() == WSAEWOULDBLOCK ? -1 : Broken();
    }
    if (plain_.empty()) return 0;  // the server's TLS close
    const std::size_t n = std::min(plain_.size(), static_cast<std::size_t>(length));
    std::copy_n(plain_.data(), n, static_cast<char*>(buffer));
    if (!peek) plain_.erase(0, n);
    return static_cast<int>(n);
  }

  bool Pending() const override {
    if (!plain_.empty()) return true;
    if (incoming_.size() < kRecordHeader) return false;
    const std::size_t record = (static_cast<unsigned char>(incoming_[3]) << 8) | static_cast<unsigned char>(incoming_[4]);
    return incoming_.size() >= kRecordHeader + record;
  }

  void Shutdown() override {
    if (!handshakeDone_) return;
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc desc{SECBUFFER_VERSION, 1, &token};
    if (ApplyControlToken(&context_, &desc) != SEC_E_OK) return;
    incoming_.clear();
    Continue(false);
    Flush();
  }

 private:
  std::shared_ptr<Credentials> NewCredentials(const std::string& caFile) {
    auto credentials = std::make_shared<Credentials>();
    if (!caFile.empty() && !(credentials->authorities = win32::LoadAuthorities(caFile))) {
      failure_ = TlsFailure::CaFileUnreadable;
      detail_ = caFile;
      return nullptr;
    }
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    wchar_t package[] = UNISP_NAME_W;
    const SECURITY_STATUS status =
        AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &settings, nullptr, nullptr,
                                  &credentials->handle, nullptr);
    if (status != SEC_E_OK) {
      failure_ = TlsFailure::Protocol;
      detail_ = StatusText(status);
      return nullptr;
    }
    credentials->acquired = true;
    return credentials;
  }

  // One step of InitializeSecurityContext on the bytes received so far
  // (none for the first step and for the TLS close); its token goes to the
  // outgoing bytes, what it left over stays.
  SECURITY_STATUS Continue(bool withInput) {
    SecBuffer in[2] = {{static_cast<unsigned long>(incoming_.size()), SECBUFFER_TOKEN, incoming_.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
    unsigned long attributes = 0;
    const SECURITY_STATUS status = InitializeSecurityContextW(
        &credentials_->handle, haveContext_ ? &context_ : nullptr, target_.data(), request_, 0, 0,
        haveContext_ && withInput ? &inDesc : nullptr, 0, &context_, &outDesc, &attributes, nullptr);
    if (!haveContext_ && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) haveContext_ = true;
    if (out[0].pvBuffer) {
      outgoing_.append(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
      FreeContextBuffer(out[0].pvBuffer);
    }
    if (status == SEC_E_INCOMPLETE_MESSAGE || status == SEC_I_INCOMPLETE_CREDENTIALS) return status;
    if (in[1].BufferType == SECBUFFER_EXTRA)
      incoming_.erase(0, incoming_.size() - in[1].cbBuffer);
    else
      incoming_.clear();
    return status;
  }

  // A TLS record begins with its content type (20 to 23) and the major
  // version 3.
  bool StartsLikeRecord() const {
    if (incoming_.size() < 2) return true;
    const auto type = static_cast<unsigned char>(incoming_[0]);
    return type >= 20 && type <= 23 && incoming_[1] == 3;
  }

  Step Finish() {
    if (!Verify()) return Step::Failed;
    QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
    handshakeDone_ = true;
    return Flush() ? Step::Done : FlushFailed();
  }

  bool Verify() {
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK ||
        !certificate) {
      Fail(TlsFailure::BadCertificate, "no certificate");
      return false;
    }
    const win32::CertificateVerdict verdict =
        win32::VerifyServerCertificate(certificate, credentials_->authorities, serverName_);
    CertFreeCertificateContext(certificate);
    if (verdict.failure == TlsFailure::None) return true;
    Fail(verdict.failure, verdict.detail);
    return false;
  }

  bool Encrypt(const void* data, int length) {
    std::string record(sizes_.cbHeader + length + sizes_.cbTrailer, '\0');
    std::copy_n(static_cast<const char*>(data), length, record.data() + sizes_.cbHeader);
    SecBuffer buffers[4] = {{sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                            {static_cast<unsigned long>(length), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
                            {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + length},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    if (EncryptMessage(&context_, 0, &desc, 0) != SEC_E_OK) return false;
    outgoing_.append(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    return true;
  }

  // Decrypts the first whole record received, in place.
  SECURITY_STATUS Decrypt() {
    if (incoming_.empty()) return SEC_E_INCOMPLETE_MESSAGE;
    const bool alert = static_cast<unsigned char>(incoming_[0]) == kAlertRecord;
    SecBuffer buffers[4] = {{static_cast<unsigned long>(incoming_.size()), SECBUFFER_DATA, incoming_.data()},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = DecryptMessage(&context_, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return status;
    if (status != SEC_E_OK && status != SEC_I_CONTEXT_EXPIRED) return status;
    std::size_t extra = 0;
    for (const SecBuffer& buffer : buffers) {
      if (buffer.BufferType == SECBUFFER_DATA) plain_.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      if (buffer.BufferType == SECBUFFER_EXTRA) extra = buffer.cbBuffer;
    }
    incoming_.erase(0, incoming_.size() - extra);
    // The server's TLS close. Wine's SChannel reports it as an empty record
    // where Windows' says the context has expired; an alert that is not
    // fatal can only be that close here.
    if (status == SEC_I_CONTEXT_EXPIRED || alert) closed_ = true;
    return SEC_E_OK;
  }

  // Appends what the socket has; false when it has nothing now (the socket
  // error says why) or the server closed it.
  bool ReceiveMore() {
    char chunk[kReceiveChunk];
    const int n = plat::net::Recv(s_, chunk, static_cast<int>(sizeof chunk));
    if (n <= 0) {
      if (n == 0) SetLastError(WSAECONNRESET);
      return false;
    }
    incoming_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  bool Flush() {
    while (!outgoing_.empty()) {
      const int n = plat::net::Send(s_, outgoing_.data(), static_cast<int>(outgoing_.size()));
      if (n <= 0) return false;
      outgoing_.erase(0, static_cast<std::size_t>(n));
    }
    return true;
  }

  Step FlushFailed() { return LastError() == WSAEWOULDBLOCK ? Step::WantWrite : Fail(TlsFailure::Closed, ""); }
  Step ReceiveFailed() { return LastError() == WSAEWOULDBLOCK ? Step::WantRead : Fail(TlsFailure::Closed, ""); }

  Step Fail(TlsFailure failure, const std::string& detail) {
    failure_ = failure;
    detail_ = detail;
    return Step::Failed;
  }

  // A TLS fault, or the stream cut without the TLS close (which could be an
  // attacker cutting a file short).
  int Broken() {
    SetLastError(WSAECONNABORTED);
    return -1;
  }

  Socket s_;
  std::string serverName_;
  std::wstring target_;
  std::shared_ptr<Credentials> credentials_;
  CtxtHandle context_{};
  bool haveContext_ = false;
  bool handshakeDone_ = false;
  bool closed_ = false;
  DWORD request_ = kRequest;
  SecPkgContext_StreamSizes sizes_{};
  std::string incoming_;  // received, not yet decrypted
  std::string plain_;     // decrypted, not yet read
  std::string outgoing_;  // made, not yet taken by the socket
  int accepted_ = 0;      // bytes of the caller's in the outgoing record
  TlsFailure failure_ = TlsFailure::None;
  std::string detail_;
};

}  // namespace

std::unique_ptr<TlsClient> TlsClient::Create(Socket s, const TlsOptions& options, const TlsClient* resumeFrom) {
  return std::make_unique<SChannelClient>(s, options, static_cast<const SChannelClient*>(resumeFrom));
}

}  // namespace plat::net
