// The TLS client on OpenSSL. Its bytes go through the platform's socket
// calls (a BIO of our own, not OpenSSL's socket BIO), so that every receive
// arms the socket's next notification as a plain receive does.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "../tls.h"

namespace plat::net {

namespace {

// Settings shared by the connections of one session: the data connections
// resume the control connection's session only within the same context.
struct Context {
  SSL_CTX* ctx = nullptr;
  ~Context() { SSL_CTX_free(ctx); }
};

Socket SocketOf(BIO* bio) { return static_cast<Socket>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

int BioWrite(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  const int n = Send(SocketOf(bio), data, length);
  if (n < 0 && LastError() == WSAEWOULDBLOCK) BIO_set_retry_write(bio);
  return n;
}

int BioRead(BIO* bio, char* buffer, int length) {
  BIO_clear_retry_flags(bio);
  const int n = Recv(SocketOf(bio), buffer, length);
  if (n < 0 && LastError() == WSAEWOULDBLOCK) BIO_set_retry_read(bio);
  return n;
}

long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "platform socket");
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_ctrl(m, BioControl);
    BIO_meth_set_create(m, BioCreate);
    return m;
  }();
  return method;
}

std::string FirstLibraryError() {
  const unsigned long code = ERR_peek_error();
  ERR_clear_error();
  if (code == 0) return {};
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

TlsFailure FailureOfVerification(long result) {
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return TlsFailure::Expired;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return TlsFailure::WrongName;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return TlsFailure::UnknownAuthority;
    default:
      return TlsFailure::BadCertificate;
  }
}

class OpenSslClient : public TlsClient {
 public:
  OpenSslClient(Socket s, const TlsOptions& options, const OpenSslClient* resumeFrom)
      : serverName_(options.serverName) {
    context_ = resumeFrom ? resumeFrom->context_ : NewContext(options.caFile);
    if (!context_) return;
    ssl_ = SSL_new(context_->ctx);
    BIO* bio = BIO_new(SocketBioMethod());
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(s)));
    SSL_set_bio(ssl_, bio, bio);
    SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    std::uint32_t address = 0;
    if (ParseIpv4(serverName_, &address)) {
      // An address is checked against the certificate's IP entries and
      // never sent as SNI, which carries host names only.
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), serverName_.c_str());
    } else {
      SSL_set1_host(ssl_, serverName_.c_str());
      SSL_set_tlsext_host_name(ssl_, serverName_.c_str());
    }
    if (resumeFrom && resumeFrom->ssl_) {
      SSL_SESSION* session = SSL_get1_session(resumeFrom->ssl_);
      if (session) SSL_set_session(ssl_, session);
      SSL_SESSION_free(session);
    }
  }

  ~OpenSslClient() override { SSL_free(ssl_); }

  Step Handshake() override {
    if (!ssl_) return Step::Failed;
    ERR_clear_error();
    const int result = SSL_connect(ssl_);
    if (result == 1) return Step::Done;
    const int error = SSL_get_error(ssl_, result);
    if (error == SSL_ERROR_WANT_READ) return Step::WantRead;
    if (error == SSL_ERROR_WANT_WRITE) return Step::WantWrite;
    const long verified = SSL_get_verify_result(ssl_);
    const bool cut = ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
    const std::string library = FirstLibraryError();
    if (verified != X509_V_OK) {
      failure_ = FailureOfVerification(verified);
      detail_ = failure_ == TlsFailure::WrongName ? serverName_ : X509_verify_cert_error_string(verified);
    } else if (cut || error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN) {
      failure_ = TlsFailure::Closed;
    } else {
      failure_ = TlsFailure::Protocol;
      detail_ = library;
    }
    return Step::Failed;
  }

  TlsFailure Failure() const override { return failure_; }
  std::string FailureText() const override { return TlsFailureText(failure_, detail_); }
  bool SessionReused() const override { return ssl_ && SSL_session_reused(ssl_); }

  int Send(const void* data, int length) override {
    ERR_clear_error();
    const int n = SSL_write(ssl_, data, length);
    return n > 0 ? n : Failed(n);
  }

  // A read takes every record that has arrived, up to `length`, as a plain
  // receive takes everything the socket holds; what stops it is reported
  // by the next call.
  int Recv(void* buffer, int length, bool peek) override {
    ERR_clear_error();
    if (peek) return Outcome(SSL_peek(ssl_, buffer, length));
    int total = 0;
    while (total < length) {
      const int n = Outcome(SSL_read(ssl_, static_cast<char*>(buffer) + total, length - total));
      if (n <= 0) return total > 0 ? total : n;
      total += n;
    }
    return total;
  }

  bool Pending() const override { return SSL_pending(ssl_) > 0; }

  void Shutdown() override {
    if (ssl_ && SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
    ERR_clear_error();
  }

 private:
  std::shared_ptr<Context> NewContext(const std::string& caFile) {
    auto context = std::make_shared<Context>();
    context->ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context->ctx, TLS1_2_VERSION);
    SSL_CTX_set_mode(context->ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_verify(context->ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context->ctx);
    if (!caFile.empty() && SSL_CTX_load_verify_locations(context->ctx, caFile.c_str(), nullptr) != 1) {
      failure_ = TlsFailure::CaFileUnreadable;
      detail_ = caFile;
      ERR_clear_error();
      return nullptr;
    }
    return context;
  }

  // The result of SSL_read or SSL_peek as the socket's receive gives it.
  int Outcome(int n) {
    if (n > 0) return n;
    if (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN) return 0;  // the server's TLS close
    return Failed(n);
  }

  // The socket's would-block, or the end of the connection for anything
  // else: a TLS fault, or a stream cut without the TLS close (which could be
  // an attacker cutting a file short).
  int Failed(int result) {
    const int error = SSL_get_error(ssl_, result);
    ERR_clear_error();
    const bool wait = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
    SetLastError(wait ? WSAEWOULDBLOCK : WSAECONNABORTED);
    return -1;
  }

  std::string serverName_;
  std::shared_ptr<Context> context_;
  SSL* ssl_ = nullptr;
  TlsFailure failure_ = TlsFailure::None;
  std::string detail_;
};

}  // namespace

std::unique_ptr<TlsClient> TlsClient::Create(Socket s, const TlsOptions& options, const TlsClient* resumeFrom) {
  return std::make_unique<OpenSslClient>(s, options, static_cast<const OpenSslClient*>(resumeFrom));
}

}  // namespace plat::net
