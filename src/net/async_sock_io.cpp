// TAsyncSock: sending, reading lines and blocks, receiving a stream into a
// file.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "async_sock.h"
#include "net/ftp_reply.h"
#include "platform/exception.h"
#include "platform/file_stream.h"

namespace net {

namespace {

constexpr std::uint16_t kWouldBlock = plat::net::WSAEWOULDBLOCK;
constexpr std::size_t kMaxSendLength = 0xFFFF;
// A block read that has part of its bytes already: the rest is polled for.
constexpr auto kPartialReadDelay = std::chrono::milliseconds(1);
// The slowest stream a transfer accepts, measured over TimeOut: a server
// that drips a byte a second would pass every per-block wait.
constexpr std::int64_t kSpeedFloorBytesPerSecond = 1024;

// Checks a transfer's pace over windows of `window` milliseconds.
class SpeedFloor {
 public:
  SpeedFloor(int windowMs, std::int64_t received)
      : windowMs_(windowMs), start_(std::chrono::steady_clock::now()), startBytes_(received) {}

  // Raises when fewer bytes than the floor came in the last window.
  void Check(std::int64_t received) {
    if (windowMs_ <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::milliseconds(windowMs_)) return;
    const std::int64_t least = kSpeedFloorBytesPerSecond * windowMs_ / 1000;
    if (received - startBytes_ < least)
      throw ESockError("Transfer too slow: fewer than " + std::to_string(least) + " bytes in " +
                       std::to_string(windowMs_) + " ms");
    start_ = now;
    startBytes_ = received;
  }

 private:
  int windowMs_;
  std::chrono::steady_clock::time_point start_;
  std::int64_t startBytes_;
};

}  // namespace

int TAsyncSock::Peek(std::size_t offset, std::size_t length) {
  return Receive(ioBuffer_.data() + offset, static_cast<int>(length), true);
}

int TAsyncSock::Receive(void* buffer, int length, bool peek) {
  return tls_ ? tls_->Recv(buffer, length, peek) : plat::net::Recv(socket_, buffer, length, peek);
}

int TAsyncSock::SendSome(const void* data, int length) {
  return tls_ ? tls_->Send(data, length) : plat::net::Send(socket_, data, length);
}

void TAsyncSock::WaitForInput() {
  // Bytes already decrypted are not announced by the socket, which may
  // have nothing more to read.
  if (tls_ && tls_->Pending())
    plat::ProcessMessages();
  else
    WaitAndPump();
}

void TAsyncSock::SendBuffer(const void* data, std::uint16_t length) {
  ReportStatus(kStatusSocket, "Sending Buffer");
  TimerScope timer(*this);
  if (!cancelRequested_) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t total = length;
    if (total == 0) {
      total = std::strlen(bytes);
      if (total > kMaxSendLength) throw plat::ERangeError();
    }
    std::size_t remaining = total;
    while (remaining > 0 && !cancelRequested_) {
      const int n = SendSome(bytes + (total - remaining), static_cast<int>(remaining));
      if (n == 0) break;
      if (n > 0) {
        remaining -= static_cast<std::size_t>(n);
      } else {
        CheckSocketError(kWouldBlock);
        // Only this socket is waited for, and no longer than TimeOut: other
        // messages wait until the bytes are sent.
        if (!plat::net::WaitWritable(socket_, TimeOut > 0 ? TimeOut : -1)) throw ESockError("Send timed out");
      }
    }
  }
  ThrowIfCancelled("Socket send aborted");
}

void TAsyncSock::Write(const std::string& text) {
  ReportStatus(kStatusDetail, "Write");
  const std::size_t length = std::min(text.size(), kIoBufferSize);
  std::memcpy(ioBuffer_.data(), text.data(), length);
  ioBuffer_[length] = '\0';
  SendBuffer(ioBuffer_.data(), 0);
}

void TAsyncSock::Writeln(const std::string& text) {
  ReportStatus(kStatusDetail, "Writeln");
  Write(text + "\r\n");
}

std::string TAsyncSock::Read(std::uint16_t count) {
  ReportStatus(kStatusDetail, "Read( " + std::to_string(count) + " )");
  if (count == 0) {
    const int pending = Peek(0, kIoBufferSize);
    if (pending <= 0) {
      if (pending < 0) CheckSocketError(kWouldBlock);
      return "";
    }
    count = static_cast<std::uint16_t>(std::min<int>(pending, 0xFFFF));
  } else {
    for (;;) {
      const int pending = Peek(0, count);
      if (pending >= count) break;
      if (pending == 0) return "";
      if (pending < 0) {
        CheckSocketError(kWouldBlock);
        WaitForInput();
      } else {
        // The bytes already there keep the socket readable: sleeping in the
        // platform's wait would return at once.
        plat::ProcessMessages();
        std::this_thread::sleep_for(kPartialReadDelay);
      }
      if (cancelRequested_) break;
    }
  }
  ThrowIfCancelled("Socket send aborted");
  const int n = Receive(ioBuffer_.data(), count);
  return std::string(ioBuffer_.data(), static_cast<std::size_t>(std::max(n, 0)));
}

void TAsyncSock::ReceiveExactly(std::string& into, std::size_t count) {
  while (count > 0) {
    const int n = Receive(ioBuffer_.data(), static_cast<int>(std::min(count, kIoBufferSize)));
    if (n <= 0) {
      if (n < 0) CheckSocketError(kWouldBlock);
      throw ESockError(kConnectionClosedText);
    }
    into.append(ioBuffer_.data(), static_cast<std::size_t>(n));
    count -= static_cast<std::size_t>(n);
  }
}

void TAsyncSock::CheckLineRoom(std::size_t consumed) {
  if (consumed >= kIoBufferSize) throw ESockError("Line too long (more than 65536 bytes without a line end)");
}

std::string TAsyncSock::ReadLn() {
  ReportStatus(kStatusDetail, "ReadLn");
  TimerScope timer(*this);
  // The line is found by peeking, so that no byte after its end is taken
  // out of the socket.
  std::string line;
  std::size_t consumed = 0;
  std::size_t lineEnd = 0;
  for (;;) {
    // A cancel asked for meanwhile wins, also over a line already there.
    if (cancelRequested_ || timeoutExpired_) {
      cancelRequested_ = false;
      throw EAbortError("Socket readln aborted");
    }
    CheckLineRoom(consumed);
    const int n = Peek(consumed, kIoBufferSize - consumed);
    if (n == 0) return "";
    if (n > 0) {
      const char* from = ioBuffer_.data() + consumed;
      const char* found = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(n)));
      if (found) {
        lineEnd = consumed + static_cast<std::size_t>(found - from);
        break;
      }
      ReceiveExactly(line, static_cast<std::size_t>(n));
      consumed += static_cast<std::size_t>(n);
    } else {
      lastSocketError_ = plat::net::LastError();
      // The socket was replaced after the peer closed: nothing more comes.
      if (lastSocketError_ == plat::net::WSAENOTCONN) return "";
      CheckSocketError(kWouldBlock);
    }
    WaitForInput();
  }
  ReceiveExactly(line, lineEnd + 1 - consumed);
  return line;
}

void TAsyncSock::SetReplyFromLine(const std::string& line) {
  const std::int32_t code = LeadingNumber(line);
  if (code > INT16_MAX || code < INT16_MIN) throw plat::ERangeError();
  replyCode_ = static_cast<std::int16_t>(code);
}

std::string TAsyncSock::Transaction(const std::string& command) {
  ReportStatus(kStatusDetail, "Transaction");
  replyCode_ = 0;
  Writeln(command);
  lastReplyLine_ = ReadLn();
  if (!lastReplyLine_.empty()) {
    ReportStatus(kStatusProtocol, lastReplyLine_);
    SetReplyFromLine(lastReplyLine_);
  }
  return lastReplyLine_;
}

void TAsyncSock::CaptureFile(const std::string& fileName, std::int64_t startAt) {
  ReportStatus(kStatusDetail, "CaptureFile");
  receivedBytes_ = startAt;
  {
    plat::TFileStream file(fileName, startAt > 0 ? plat::fmOpenReadWrite | plat::fmShareDenyWrite : plat::fmCreate);
    if (startAt > 0) {
      file.SetSize(startAt);  // anything after the resumed part is the server's to send again
      file.Seek(0, plat::SeekOrigin::End);
    }
    ReceiveInto([&file](const char* data, std::size_t size) { file.WriteBuffer(data, static_cast<std::int64_t>(size)); },
                0);
  }
  ThrowIfCancelled("Socket send aborted");
}

void TAsyncSock::CaptureBytes(std::int64_t count, const TByteSink& sink) {
  ReportStatus(kStatusDetail, "CaptureBytes");
  receivedBytes_ = 0;
  if (count > 0) ReceiveInto(sink, count);
  ThrowIfCancelled("Socket send aborted");
}

void TAsyncSock::ReceiveInto(const TByteSink& store, std::int64_t limit) {
  TimerScope timer(*this);
  // Blocks of a file are taken in pieces larger than IoBuffer: a socket
  // drained in 64 KiB reads made the whole download a third slower.
  std::vector<char> block(kCaptureBlockSize);
  SpeedFloor floor(TimeOut, receivedBytes_);
  while (!cancelRequested_ && (limit <= 0 || receivedBytes_ < limit)) {
    floor.Check(receivedBytes_);
    const std::int64_t room = limit > 0 ? std::min<std::int64_t>(limit - receivedBytes_, kCaptureBlockSize)
                                        : static_cast<std::int64_t>(kCaptureBlockSize);
    const int n = Receive(block.data(), static_cast<int>(room));
    if (n == 0) break;
    if (n > 0) {
      if (TotalBytes > 0 && receivedBytes_ + n > TotalBytes)
        throw ETransferTooLong("Received more than the " + std::to_string(TotalBytes) + " bytes announced");
      store(block.data(), static_cast<std::size_t>(n));
      receivedBytes_ += n;
      if (OnDataReceived) OnDataReceived(this, block.data(), static_cast<std::size_t>(n));
      if (OnPacketRecvd) OnPacketRecvd(this);
      TimerOff();
      TimerOn();
      plat::ProcessMessages();
      continue;
    }
    lastSocketError_ = plat::net::LastError();
    if (lastSocketError_ == plat::net::WSAENOTCONN) break;
    CheckSocketError(kWouldBlock);
    WaitForInput();
  }
}

void TAsyncSock::SendStream(plat::TStream& source) {
  ReportStatus(kStatusDetail, "SendStream");
  sentBytes_ = 0;
  std::vector<char> block(kSendBlockSize);
  while (!cancelRequested_) {
    const std::int64_t n = source.Read(block.data(), static_cast<std::int64_t>(block.size()));
    if (n <= 0) break;
    SendBuffer(block.data(), static_cast<std::uint16_t>(n));
    sentBytes_ += n;
    if (OnPacketSent) OnPacketSent(this);
    plat::ProcessMessages();
  }
  ThrowIfCancelled("Socket send aborted");
  // Over TLS the end of the file is the TLS close: a bare end of the stream
  // is what a cut connection looks like.
  if (tls_) tls_->Shutdown();
  if (plat::net::ShutdownSend(socket_) != 0) throw ESockError(SocketErrorMessage(static_cast<std::uint16_t>(plat::net::LastError())));
}

bool TAsyncSock::DataAvailable() {
  ReportStatus(kStatusDetail, "Data Available");
  return Peek(0, 1) > 0;
}

bool TAsyncSock::PeerHasClosed() {
  const int n = Peek(0, 1);
  return n == 0 || (n < 0 && plat::net::LastError() != kWouldBlock);
}

void TAsyncSock::ClearInput() {
  ReportStatus(kStatusDetail, "Clearing Input");
  Receive(ioBuffer_.data(), static_cast<int>(kIoBufferSize));
}

}  // namespace net
