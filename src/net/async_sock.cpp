// TAsyncSock: life cycle, notifications, waiting, connecting, listening.
// The reading and writing operations are in async_sock_io.cpp.
#include "async_sock.h"

#include "platform/exception.h"
#include "platform/sysutils.h"

namespace net {

namespace {

// Components holding the socket service started; the first starts it, the
// last cleans it up.
int winsockUsers = 0;

constexpr std::uint16_t kRequestedVersion = 0x0101;
// Every end of a wait is announced by a message or a timer; the bound is a
// safety net so that a lost wake-up costs a fraction of a second, not a hang.
constexpr int kWaitBoundMs = 250;

std::string VersionText(std::uint16_t version) {
  return std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
}

}  // namespace

TAsyncSock::TAsyncSock(plat::TComponent* owner) : TComponent(owner) {
  ReportStatus(kStatusDetail, "Create");
  notifyWindow_ = plat::CreateTarget([this](const plat::Message& message) {
    if (message.number >= SocketEventMessage) HandleSocketMessage(message);
  });
  timeoutTimer_ = new TThreadTimer(this);
  timeoutTimer_->SetEnabled(false);
  timeoutTimer_->SetOnTimer([this](plat::TComponent* sender) { TimerTriggered(sender); });
  try {
    InitializeWinsock();
  } catch (...) {
    plat::DestroyTarget(notifyWindow_);
    throw;
  }
}

TAsyncSock::~TAsyncSock() {
  destroying_ = true;
  ReportStatus(kStatusDetail, "Destroy");
  try {
    TAsyncSock::Abort();
    Cancel();
    delete timeoutTimer_;
    timeoutTimer_ = nullptr;
    plat::DestroyTarget(notifyWindow_);
    if (pendingLookup_) plat::net::CancelLookup(pendingLookup_);
    closing_ = true;
    RequestCloseSocket();
  } catch (...) {
    // A destructor has nobody to report to.
  }
  if (--winsockUsers == 0) plat::net::Cleanup();
}

void TAsyncSock::InitializeWinsock() {
  ReportStatus(kStatusDetail, "Initializing Winsock");
  try {
    if (++winsockUsers == 1) {
      plat::net::Startup(kRequestedVersion, &serviceInfo_);
      WinsockInfo = {
          "Version= " + VersionText(serviceInfo_.version),
          "High Version= " + VersionText(serviceInfo_.highVersion),
          "Description= " + serviceInfo_.description.substr(0, 257),
          "System= " + serviceInfo_.systemStatus.substr(0, 129),
          "Max Sockets= " + std::to_string(serviceInfo_.maxSockets),
          "Max Udp pack size= " + std::to_string(serviceInfo_.maxUdpDatagram),
      };
    }
    try {
      // Without its target no notification could ever end a wait.
      if (notifyWindow_ == plat::kNoTarget) throw ESockError("No notification target");
      InstallFreshSocket(true);
    } catch (...) {
      if (--winsockUsers == 0) plat::net::Cleanup();
      throw;
    }
  } catch (const std::exception&) {
    throw ESockError("Initializaton of windows sockets failed");
  }
}

void TAsyncSock::InstallFreshSocket(bool resetOnClose) {
  socket_ = plat::net::CreateTcpSocket();
  if (socket_ == plat::net::kInvalidSocket) {
    CheckSocketError(plat::net::WSAEWOULDBLOCK);
    throw ESockError(SocketErrorMessage(static_cast<std::uint16_t>(lastSocketError_)));
  }
  // The first socket of a component resets its connection when closed, so
  // that an abandoned transfer ends at once.
  if (resetOnClose) plat::net::SetLingerReset(socket_);
  plat::net::AsyncSelect(socket_, notifyWindow_, SocketEventMessage, kSocketEvents);
}

void TAsyncSock::HandleSocketMessage(const plat::Message& message) {
  using namespace plat::net;
  const std::uint32_t event = SelectEvent(message.lParam);
  // A notification may still be queued for a socket closed since; it is
  // not news about the current one.
  const bool lookupDone = message.number == HostLookupMessage && event != FD_ACCEPT;
  if (lookupDone ? message.wParam != pendingLookup_ : static_cast<Socket>(message.wParam) != socket_) return;
  lastEventOk_ = SelectError(message.lParam) == 0;
  try {
    if (lookupDone) {
      asyncDone_ = true;
      TakeLookupResult(pendingLookup_, &lookedUpAddress_);
      pendingLookup_ = 0;
    } else if (message.number == HostLookupMessage) {
      asyncDone_ = true;
      isConnected_ = true;
    } else if (event == FD_READ) {
      if (DataReadHook) DataReadHook(this);
    } else if (event == FD_ACCEPT) {
      isConnected_ = true;
      if (AcceptHook) AcceptHook(this);
    } else if (event == FD_CONNECT) {
      connectAnswered_ = true;
      if (lastEventOk_) {
        isConnected_ = true;
        if (OnConnect) OnConnect(this);
      }
    } else if (event == FD_CLOSE) {
      // Acted on only once everything received has been read; until then
      // the reading operation meets the end of the stream itself.
      if (!DataAvailable()) RequestCloseSocket();
    }
  } catch (...) {
    // Nobody waits for a notification's outcome but the flags set above.
  }
}

void TAsyncSock::WaitAndPump() {
  plat::WaitForWork(kWaitBoundMs);
  plat::ProcessMessages();
}

void TAsyncSock::WaitUntil(const std::function<bool()>& done) {
  plat::ProcessMessages();
  while (!done()) WaitAndPump();
}

void TAsyncSock::ReportStatus(int level, const std::string& text) {
  if (level > ReportLevel) return;
  statusText_ = text;
  if (destroying_ || !OnStatus) return;
  try {
    OnStatus(this, text);
  } catch (...) {
    // Status reporting must never change what the operation does.
  }
}

void TAsyncSock::TimerOn() {
  ReportStatus(kStatusDetail, "Timer On");
  timeoutExpired_ = false;
  if (TimeOut < 0) throw plat::ERangeError();
  timeoutTimer_->SetInterval(static_cast<std::uint32_t>(TimeOut));
  timeoutTimer_->SetEnabled(true);
}

void TAsyncSock::TimerOff() {
  ReportStatus(kStatusDetail, "Timer Off");
  timeoutTimer_->SetEnabled(false);
}

void TAsyncSock::TimerTriggered(plat::TComponent*) {
  ReportStatus(kStatusDetail, "Timer Triggered");
  TimerOff();
  timeoutExpired_ = true;
  asyncDone_ = true;
  Abort();
}

std::string TAsyncSock::LookupErrorMessage(std::uint16_t error) {
  ReportStatus(kStatusDetail, "Looking Up Error Message");
  return SocketErrorMessage(error);
}

std::string TAsyncSock::CheckSocketError(std::uint16_t expected) {
  const int error = plat::net::LastError();
  lastSocketError_ = error;
  if (error == expected || error <= 10000) return "";
  const std::string text = LookupErrorMessage(static_cast<std::uint16_t>(error));
  if (OnError) OnError(this, static_cast<std::uint16_t>(error), text);
  throw ESockError(text);
}

void TAsyncSock::Cancel() {
  ReportStatus(kStatusDetail, "Canceling");
  cancelRequested_ = true;
}

void TAsyncSock::Abort() {
  ReportStatus(kStatusDetail, "Abort");
  Cancel();
}

void TAsyncSock::Disconnect() {
  ReportStatus(kStatusDetail, "Disconnecting");
  RequestCloseSocket();
}

void TAsyncSock::CheckConnection() {
  ReportStatus(kStatusDetail, "Checking Connection");
  for (int attempts = 0; !isConnected_; ++attempts) {
    if (attempts > 0 || !OnConnectionRequired) throw plat::Exception("Not Connected");
    bool handled = false;
    OnConnectionRequired(this, handled);
    if (!handled) throw plat::Exception("Not Connected");
  }
}

void TAsyncSock::RequestCloseSocket() {
  ReportStatus(kStatusSocket, "Request Close Socket");
  isConnected_ = false;
  if (socket_ == plat::net::kInvalidSocket) return;
  if (tls_) tls_->Shutdown();
  tls_.reset();
  if (plat::net::CloseSocket(socket_) != 0) {
    CheckSocketError(plat::net::WSAEWOULDBLOCK);
    return;
  }
  socket_ = plat::net::kInvalidSocket;
  connectFailed_ = false;
  if (OnDisconnect && !destroying_) OnDisconnect(this);
  if (!closing_) InstallFreshSocket(false);
}

void TAsyncSock::ResolveHost() {
  ReportStatus(kStatusDetail, "Resolve Host");
  const std::string name = Proxy.empty() ? Host : Proxy;
  std::uint32_t address = 0;
  if (plat::net::ParseIpv4(name, &address)) {
    remoteSockAddr_.address = address;
    return;
  }
  remoteSockAddr_.address = 0;
  LookUpHostName(name);
}

void TAsyncSock::LookUpHostName(const std::string& name) {
  {
    TimerScope timer(*this);
    asyncDone_ = false;
    lookedUpAddress_ = 0;
    pendingLookup_ = plat::net::AsyncGetHostByName(notifyWindow_, HostLookupMessage, name);
    if (pendingLookup_ == 0)
      lastEventOk_ = false;
    else
      WaitUntil([this] { return asyncDone_ || timeoutExpired_ || cancelRequested_; });
  }
  // A late answer must not end some later wait.
  if (pendingLookup_) plat::net::CancelLookup(pendingLookup_);
  pendingLookup_ = 0;
  if (timeoutExpired_) throw ESockError("Host Lookup Timed Out");
  if (cancelRequested_) throw ESockError("Host Lookup Canceled");
  if (!lastEventOk_ || lookedUpAddress_ == 0) throw ESockError("Host Lookup Failed");
  remoteSockAddr_.address = lookedUpAddress_;
  if (OnHostResolved) OnHostResolved(this);
}

void TAsyncSock::Connect() {
  ReportStatus(kStatusDetail, "Connecting");
  cancelRequested_ = false;
  if (isConnected_) throw ESockError("Already connected");
  for (int attempts = 0;; ++attempts) {
    try {
      ResolveHost();
    } catch (const ESockError& error) {
      if (error.Message() == "Host Lookup Timed Out" || error.Message() == "Host Lookup Canceled") throw;
    }
    if (remoteSockAddr_.address != 0) break;
    if (attempts > 0 || !OnInvalidHost) throw ESockError("Null Remote Address");
    bool handled = false;
    OnInvalidHost(this, handled);
    if (!handled) throw ESockError("Null Remote Address");
  }
  ConnectToResolvedAddress();
}

void TAsyncSock::ConnectToResolvedAddress() {
  // A socket whose connection attempt failed or was abandoned cannot try
  // again; the next attempt (the fallback server) gets a fresh one.
  if (connectFailed_) {
    plat::net::CloseSocket(socket_);
    connectFailed_ = false;
    InstallFreshSocket(false);
  }
  remoteSockAddr_.port = static_cast<std::uint16_t>(Proxy.empty() ? Port : ProxyPort);
  LimitReceiveWindow();
  asyncDone_ = false;
  lastEventOk_ = true;
  connectAnswered_ = false;
  if (plat::net::Connect(socket_, remoteSockAddr_) == -1) CheckSocketError(plat::net::WSAEWOULDBLOCK);
  {
    // A peer that accepts and closes at once may have its close handled in
    // the same turn as the connection, which leaves the component no longer
    // connected; the reads that follow meet the closed connection.
    TimerScope timer(*this);
    WaitUntil(
        [this] { return isConnected_ || connectAnswered_ || timeoutExpired_ || cancelRequested_ || !lastEventOk_; });
  }
  if (!timeoutExpired_ && !cancelRequested_ && lastEventOk_) return;
  connectFailed_ = true;
  if (OnConnectionFailed) OnConnectionFailed(this);
  if (timeoutExpired_) throw ESockError("Connection Timed out");
  if (cancelRequested_) throw ESockError("Connection Canceled");
  throw ESockError("Connection Failed");
}

void TAsyncSock::StartTls(const plat::net::TlsOptions& options, const TAsyncSock* resumeFrom) {
  ReportStatus(kStatusDetail, "Starting TLS");
  using Step = plat::net::TlsClient::Step;
  const plat::net::Socket handshakeSocket = socket_;
  auto client = plat::net::TlsClient::Create(socket_, options, resumeFrom ? resumeFrom->tls_.get() : nullptr);
  std::string failure;
  {
    TimerScope timer(*this);
    for (Step step = client->Handshake(); step != Step::Done; step = client->Handshake()) {
      if (step == Step::Failed) {
        failure = client->FailureText();
        break;
      }
      if (step == Step::WantWrite)
        plat::net::WaitWritable(socket_, kWaitBoundMs);
      else
        WaitAndPump();
      if (timeoutExpired_ || cancelRequested_) {
        failure = timeoutExpired_ ? "TLS: handshake timed out" : "TLS: handshake canceled";
        break;
      }
      // A close noticed meanwhile has put a fresh socket in its place.
      if (socket_ != handshakeSocket) throw ETlsError(plat::net::TlsFailureText(plat::net::TlsFailure::Closed, ""));
    }
  }
  if (failure.empty()) {
    tls_ = std::move(client);
    return;
  }
  // Half a handshake leaves nothing to talk over: not even a plain QUIT
  // may follow.
  RequestCloseSocket();
  throw ETlsError(failure);
}

void TAsyncSock::Listen(bool useLookupMessage) {
  ReportStatus(kStatusDetail, "Listening");
  if (Port < 0 || Port > 0xFFFF) throw plat::ERangeError();
  remoteSockAddr_ = {0, static_cast<std::uint16_t>(Port)};  // any local address
  asyncDone_ = false;
  LimitReceiveWindow();  // connections accepted take it over
  plat::net::Bind(socket_, remoteSockAddr_);
  plat::net::AsyncSelect(socket_, notifyWindow_, useLookupMessage ? HostLookupMessage : SocketEventMessage,
                         plat::net::FD_ACCEPT);
  plat::net::Listen(socket_, 1);
}

// Set before the connection exists: the window scale is agreed on then.
void TAsyncSock::LimitReceiveWindow() {
  if (ReceiveWindow > 0) plat::net::SetReceiveBuffer(socket_, ReceiveWindow);
}

plat::net::Socket TAsyncSock::Accept() {
  ReportStatus(kStatusSocket, "Accepting");
  {
    // A server that never connects must not keep the caller waiting
    // forever when a timeout is set.
    TimerScope timer(*this);
    WaitUntil([this] { return asyncDone_ || cancelRequested_; });
  }
  if (cancelRequested_) throw ESockError("Accepting Canceled");
  if (!lastEventOk_) throw ESockError("Error creating Data Connection");
  plat::net::Ipv4Endpoint peer;
  const plat::net::Socket accepted = plat::net::Accept(socket_, &peer);
  if (accepted == plat::net::kInvalidSocket) throw ESockError("Error creating Data Connection");
  plat::net::AsyncSelect(accepted, notifyWindow_, SocketEventMessage, kSocketEvents);
  remoteSockAddr_ = peer;
  ThrowIfCancelled("Socket send aborted");
  return accepted;
}

void TAsyncSock::AcceptConnection() {
  const plat::net::Socket listener = socket_;
  socket_ = Accept();
  plat::net::CloseSocket(listener);
}

std::string TAsyncSock::LocalAddressForPort() {
  plat::net::Ipv4Endpoint local;
  plat::net::GetLocalEndpoint(socket_, &local);
  std::string text = plat::net::FormatIpv4(local.address);
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

std::string TAsyncSock::LocalPortForPort() {
  plat::net::Ipv4Endpoint local;
  plat::net::GetLocalEndpoint(socket_, &local);
  return plat::Format(",%d,%d", local.port / 256, local.port % 256);
}

void TAsyncSock::ThrowIfCancelled(const char* message) {
  if (!cancelRequested_) return;
  cancelRequested_ = false;
  throw EAbortError(message);
}

}  // namespace net
