// A TCP socket component with blocking-style operations (connect, send and
// read lines, receive a stream into a file, listen and accept) built on
// asynchronous notifications: the socket reports to a hidden target of its
// own, and every operation that waits keeps serving the GUI thread's message
// queue, sleeping in the platform's wait while there is nothing to do, until
// a notification, a cancel or the timeout ends the wait.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/sock_errors.h"
#include "net/thread_timer.h"
#include "platform/component.h"
#include "platform/file_stream.h"
#include "platform/messages.h"
#include "platform/sockets.h"
#include "platform/tls.h"

namespace net {

// Events get their sender first; answers come back by reference.
using THandlerEvent = std::function<void(plat::TComponent* sender, bool& handled)>;
using TOnHostResolved = std::function<void(plat::TComponent* sender)>;
using TOnStatus = std::function<void(plat::TComponent* sender, const std::string& status)>;
using TOnErrorEvent = std::function<void(plat::TComponent* sender, std::uint16_t error, const std::string& message)>;
// The bytes of one block as they arrive (a hash that follows the file).
using TDataEvent = std::function<void(plat::TComponent* sender, const char* data, std::size_t size)>;
// Where received bytes go, block by block.
using TByteSink = std::function<void(const char* data, std::size_t size)>;

// Notification messages of the hidden target.
constexpr std::uint32_t SocketEventMessage = plat::WM_USER + 101;  // 1125
constexpr std::uint32_t HostLookupMessage = plat::WM_USER + 102;   // 1126

// Status levels: protocol traffic, then the busier socket operations, then
// every other step.
constexpr int kStatusProtocol = 1;
constexpr int kStatusSocket = 4;
constexpr int kStatusDetail = 8;

class TAsyncSock : public plat::TComponent {
 public:
  static constexpr std::size_t kIoBufferSize = 65536;
  static constexpr std::size_t kCaptureBlockSize = 512 * 1024;  // largest block CaptureFile receives at once
  static constexpr std::size_t kSendBlockSize = 60 * 1024;      // a block SendStream reads and sends (SendBuffer's limit is 64 KiB)
  // Asynchronous mode with every notification a connection can have.
  static constexpr std::uint32_t kSocketEvents =
      plat::net::FD_READ | plat::net::FD_OOB | plat::net::FD_ACCEPT | plat::net::FD_CONNECT | plat::net::FD_CLOSE;

  explicit TAsyncSock(plat::TComponent* owner);
  ~TAsyncSock() override;

  std::string Host;
  int Port = 0;         // remote port for Connect (low 16 bits); local port for Listen
  int TimeOut = 0;      // milliseconds for each wait; 0 waits without limit
  int ReportLevel = 0;  // status texts up to this level are reported
  std::string Proxy;    // when set, Connect goes to Proxy:ProxyPort instead
  int ProxyPort = 0;
  std::int64_t TotalBytes = 0;  // the announced size of a transfer
  // When > 0, the receive buffer of the connection (made by Connect, or
  // accepted after Listen) is capped at this many bytes, and with it how
  // far the peer may send ahead of what is read (the system may round it).
  int ReceiveWindow = 0;

  plat::TNotifyEvent OnConnect;
  plat::TNotifyEvent OnDisconnect;
  THandlerEvent OnInvalidHost;
  TOnHostResolved OnHostResolved;
  TOnStatus OnStatus;
  plat::TNotifyEvent OnConnectionFailed;
  TOnErrorEvent OnError;
  THandlerEvent OnConnectionRequired;
  plat::TNotifyEvent OnPacketRecvd;
  // Raised by CaptureFile with each block once it is written, before
  // OnPacketRecvd; an exception from it ends the capture.
  TDataEvent OnDataReceived;
  plat::TNotifyEvent OnPacketSent;

  // What the socket service said about itself, filled by the component that
  // started it.
  std::vector<std::string> WinsockInfo;

  // Waits for the incoming connection of a socket set up by Listen(true),
  // accepts it and returns the new socket, already asynchronous.
  virtual plat::net::Socket Accept();
  // Accept, then the accepted connection replaces the listening socket.
  void AcceptConnection();
  virtual void Connect();
  virtual void Disconnect();
  // Sends `command` as a line and returns the reply line (line end kept).
  virtual std::string Transaction(const std::string& command);
  virtual void Abort();

  void Cancel();
  void CheckConnection();
  void SendBuffer(const void* data, std::uint16_t length);  // length 0: up to the first NUL
  void Write(const std::string& text);
  void Writeln(const std::string& text);
  std::string Read(std::uint16_t count);  // count 0: what is pending
  std::string ReadLn();                   // empty when the peer closed first
  // Receives the stream into the file until the peer closes it. From
  // `startAt` > 0 on, the bytes go after the first startAt bytes of the
  // existing file (a resumed transfer) and ReceivedBytes counts from there.
  // With TotalBytes known (> 0), a byte beyond it fails the transfer; with
  // TimeOut set, so does a stream slower than the speed floor.
  void CaptureFile(const std::string& fileName, std::int64_t startAt = 0);
  // Receives the next `count` bytes of the stream into `sink` and stops
  // there: a byte beyond them is never taken from the socket. Fewer arrive
  // when the peer closes first (ReceivedBytes tells how many). The speed
  // floor and the events are CaptureFile's.
  void CaptureBytes(std::int64_t count, const TByteSink& sink);
  // Sends the rest of the stream, raising OnPacketSent after each block
  // (SentBytes counts them), then ends the sending direction so that the
  // peer sees the end of the file. The connection stays open for the caller
  // to close.
  void SendStream(plat::TStream& source);
  void Listen(bool useLookupMessage);
  // Puts TLS on the connected socket: the handshake waits like any other
  // operation (TimeOut, cancel), and every read and write afterwards is
  // encrypted. With `resumeFrom`, the session of that component's TLS
  // connection is offered for resumption. Raises ETlsError with the reason
  // when the server cannot be verified or the handshake fails.
  void StartTls(const plat::net::TlsOptions& options, const TAsyncSock* resumeFrom = nullptr);
  bool IsSecure() const { return tls_ != nullptr; }
  bool TlsSessionReused() const { return tls_ && tls_->SessionReused(); }
  bool DataAvailable();
  void ClearInput();
  void RequestCloseSocket();
  std::string LocalAddressForPort();  // "192,168,0,5"
  std::string LocalPortForPort();     // ",19,137"
  void ResolveHost();
  void TimerOn();
  void TimerOff();
  void TimerTriggered(plat::TComponent* sender);
  std::string LookupErrorMessage(std::uint16_t error);
  // Raises ESockError (after OnError) for the last socket error unless it is
  // `expected` or not a socket error at all; returns "" otherwise.
  std::string CheckSocketError(std::uint16_t expected);
  void ReportStatus(int level, const std::string& text);

  bool IsConnected() const { return isConnected_; }
  bool CancelRequested() const { return cancelRequested_; }
  bool TimeoutExpired() const { return timeoutExpired_; }
  std::int64_t ReceivedBytes() const { return receivedBytes_; }
  std::int64_t SentBytes() const { return sentBytes_; }
  std::int16_t ReplyCode() const { return replyCode_; }
  const std::string& LastReplyLine() const { return lastReplyLine_; }
  const std::string& StatusText() const { return statusText_; }
  int LastSocketError() const { return lastSocketError_; }
  plat::net::Socket SocketHandle() const { return socket_; }
  TThreadTimer* TimeoutTimer() const { return timeoutTimer_; }

 protected:
  // Lets the GUI thread handle what is pending, then sleeps until there is
  // work again (a notification, a timer, a posted message).
  static void WaitAndPump();
  // The sleeping wait of connect, lookup and accept.
  static void WaitUntil(const std::function<bool()>& done);
  // True once the peer has closed (or reset) the connection and everything
  // it sent has been read.
  bool PeerHasClosed();
  void SetReplyFromLine(const std::string& line);
  void HandleSocketMessage(const plat::Message& message);

  std::function<void(TAsyncSock*)> DataReadHook;
  std::function<void(TAsyncSock*)> AcceptHook;

  bool cancelRequested_ = false;
  std::int16_t replyCode_ = 0;
  std::string lastReplyLine_;

 private:
  // Arms the timeout for the length of one wait.
  class TimerScope {
   public:
    explicit TimerScope(TAsyncSock& sock) : sock_(sock) { sock_.TimerOn(); }
    ~TimerScope() { sock_.TimerOff(); }
    TimerScope(const TimerScope&) = delete;
    TimerScope& operator=(const TimerScope&) = delete;

   private:
    TAsyncSock& sock_;
  };

  // The receiving loop of CaptureFile and CaptureBytes: blocks go to
  // `store` until the peer closes or, with `limit` > 0, until ReceivedBytes
  // reaches it.
  void ReceiveInto(const TByteSink& store, std::int64_t limit);
  void InitializeWinsock();
  void LimitReceiveWindow();
  void InstallFreshSocket(bool resetOnClose);
  int Peek(std::size_t offset, std::size_t length);
  // The socket's receive and send, through TLS once it is on.
  int Receive(void* buffer, int length, bool peek = false);
  int SendSome(const void* data, int length);
  // Waits for input unless the TLS layer holds some already.
  void WaitForInput();
  void ReceiveExactly(std::string& into, std::size_t count);
  // Throws ESockError "Line too long" when no line end fits the buffer.
  void CheckLineRoom(std::size_t consumed);
  void ConnectToResolvedAddress();
  void LookUpHostName(const std::string& name);
  void ThrowIfCancelled(const char* message);

  std::array<char, kIoBufferSize + 4> ioBuffer_{};
  bool closing_ = false;
  bool connectFailed_ = false;
  bool connectAnswered_ = false;  // FD_CONNECT of the running attempt handled
  bool destroying_ = false;
  int lastSocketError_ = 0;
  std::string statusText_;
  TThreadTimer* timeoutTimer_ = nullptr;
  bool lastEventOk_ = false;
  bool timeoutExpired_ = false;
  std::int64_t receivedBytes_ = 0;
  std::int64_t sentBytes_ = 0;
  bool asyncDone_ = false;
  plat::net::ServiceInfo serviceInfo_;
  plat::net::Ipv4Endpoint remoteSockAddr_;
  plat::net::LookupHandle pendingLookup_ = 0;
  std::uint32_t lookedUpAddress_ = 0;
  plat::net::Socket socket_ = plat::net::kInvalidSocket;
  std::unique_ptr<plat::net::TlsClient> tls_;
  plat::TargetId notifyWindow_ = plat::kNoTarget;
  bool isConnected_ = false;
};

}  // namespace net
