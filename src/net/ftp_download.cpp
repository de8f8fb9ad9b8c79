// TFTPClient::DownloadFile: one file over a data connection of its own; and
// the frame every operation runs in (failure handling, the success event),
// with the data connection's steps that uploads share.
#include <exception>

#include "ftp_client.h"
#include "net/ftp_reply.h"
#include "net/ftp_reply_codes.h"
#include "platform/sysutils.h"

namespace net {

namespace {

constexpr const char* kTruncatedTransfer = "Truncated transfer";
// The receive window of a range's data connection: wide enough for some
// 10 MB/s at 50 ms of round trip, narrow against the bytes sent in vain.
constexpr int kRangeReceiveWindow = 256 * 1024;

[[noreturn]] void FailTruncated(std::int64_t received, std::int64_t expected) {
  throw FTPException(plat::Format("%s: received %lld of %lld bytes", kTruncatedTransfer,
                                  static_cast<long long>(received), static_cast<long long>(expected)));
}

}  // namespace

bool IsBrokenTransfer(const std::exception& error) {
  if (dynamic_cast<const ETransferTooLong*>(&error)) return false;
  if (dynamic_cast<const ESockError*>(&error)) return true;
  const std::string text = error.what();
  return IsBrokenTransferReply(LeadingNumber(text)) || text.rfind(kTruncatedTransfer, 0) == 0;
}

void TFTPClient::DownloadFile(const std::string& RemotePath, const std::string& LocalPath) {
  RunTransfer(ctDownload, [&] { TransferFile(RemotePath, LocalPath); });
}

void TFTPClient::DownloadRange(const std::string& RemotePath, std::int64_t From, std::int64_t Count,
                               const TByteSink& Sink) {
  RunTransfer(ctDownload, [&] { TransferRange(RemotePath, From, Count, Sink); });
}

std::int64_t TFTPClient::RemoteFileSize(const std::string& RemotePath) {
  std::int64_t size = 0;
  RunCommand(ctDownload, [&] {
    SetBinaryType();
    const std::string reply = Transaction("SIZE " + RemotePath);
    const auto parsed = ParseSizeReply(reply);
    if (!parsed) FailWithReply(reply);
    size = *parsed;
  });
  return size;
}

void TFTPClient::RunCommand(TCmdType type, const std::function<void()>& body) {
  cancelRequested_ = false;
  runningCommand_ = type;
  try {
    CheckConnection();
    std::unique_lock lock(lock_);
    body();
  } catch (const HandledFailure&) {
    return;
  } catch (const std::exception&) {
    if (!FailureHandled()) throw;
    return;
  }
  if (OnSuccess) OnSuccess(this, type);
}

void TFTPClient::RunTransfer(TCmdType type, const std::function<void()>& transfer) {
  RunCommand(type, [&] {
    std::exception_ptr failure;
    try {
      transfer();
    } catch (...) {
      failure = std::current_exception();
    }
    EndTransfer();  // the data connection goes, an ABOR follows a cancel
    if (failure) std::rethrow_exception(failure);
  });
}

bool TFTPClient::FailureHandled() {
  if (!OnFailure) return false;
  bool handled = false;
  OnFailure(this, handled, runningCommand_);
  return handled;
}

void TFTPClient::FailWithReply(const std::string& line) {
  if (FailureHandled()) throw HandledFailure{};
  throw FTPException(line);
}

void TFTPClient::NewDataChannel() {
  if (DataAvailable()) Read(0);  // a reply a failed transfer left unread
  dataChannel_ = new TAsyncSock(this);
  dataChannel_->TimeOut = TimeOut;
}

void TFTPClient::TransferFile(const std::string& remotePath, const std::string& localPath) {
  NewDataChannel();
  if (OnPacketRecvd) dataChannel_->OnPacketRecvd = OnPacketRecvd;
  if (OnDataReceived) dataChannel_->OnDataReceived = OnDataReceived;

  bool sizeKnown = false;
  SetBinaryTypeAndSize(remotePath, sizeKnown);
  RestartTransfer(RestartAt);
  OpenDataConnection();
  const bool sizeExact = RequestFile(remotePath, sizeKnown);
  if (RequireTls) SecureDataConnection();
  if (OnTransactionStart) OnTransactionStart(this);

  // The data connection stops at an exact size: more is not the file.
  dataChannel_->TotalBytes = sizeExact ? TotalBytes : 0;
  if (!CancelRequested() && !TimeoutExpired())
    dataChannel_->CaptureFile(localPath.empty() ? remotePath : localPath, RestartAt);
  if (OnTransactionStop) OnTransactionStop(this);
  const std::int64_t announced = TotalBytes;
  dataChannel_->RequestCloseSocket();
  TotalBytes = dataChannel_->ReceivedBytes();
  ReportStatus(kStatusProtocol, "Received " + std::to_string(TotalBytes) + " Bytes");
  // A cancelled transfer is not a finished one, however many bytes came.
  if (CancelRequested() || TimeoutExpired()) throw EAbortError("Socket send aborted");
  ReadCompletion(announced);
}

void TFTPClient::TransferRange(const std::string& remotePath, std::int64_t from, std::int64_t count,
                               const TByteSink& sink) {
  NewDataChannel();
  // What the server sends beyond the range crosses the network until it
  // sees the close: at most about one receive window.
  dataChannel_->ReceiveWindow = kRangeReceiveWindow;
  if (OnPacketRecvd) dataChannel_->OnPacketRecvd = OnPacketRecvd;
  if (OnDataReceived) dataChannel_->OnDataReceived = OnDataReceived;
  SetBinaryType();
  RestartTransfer(from);
  OpenDataConnection();
  ReadReplyTail(RequestTransfer("RETR " + remotePath));
  if (!Passive) dataChannel_->AcceptConnection();
  if (RequireTls) SecureDataConnection();
  if (OnTransactionStart) OnTransactionStart(this);
  dataChannel_->TotalBytes = 0;
  if (!CancelRequested() && !TimeoutExpired()) dataChannel_->CaptureBytes(count, sink);
  const std::int64_t received = dataChannel_->ReceivedBytes();
  // The rest of the file is not wanted: closing the data connection is how
  // a client says so without a second command on the control connection.
  dataChannel_->RequestCloseSocket();
  ReportStatus(kStatusProtocol, "Received " + std::to_string(received) + " Bytes");
  if (CancelRequested() || TimeoutExpired()) throw EAbortError("Socket send aborted");
  ReadTransferReply();
  if (OnTransactionStop) OnTransactionStop(this);
  if (received < count) FailTruncated(received, count);
}

// Most servers start in ASCII mode, which would turn every LF of the
// archive into CR LF.
void TFTPClient::SetBinaryType() {
  Transaction("TYPE I");
  if (IsNegativeReply(ReplyCode())) FailWithReply(LastReplyLine());
}

void TFTPClient::SetBinaryTypeAndSize(const std::string& remotePath, bool& sizeKnown) {
  SetBinaryType();
  // RFC 3659: the exact size, where the transfer reply's wording varies.
  const auto size = ParseSizeReply(Transaction("SIZE " + remotePath));
  if (!size) return;
  TotalBytes = *size;
  sizeKnown = true;
}

void TFTPClient::RestartTransfer(std::int64_t from) {
  if (from <= 0) return;
  const std::string reply = Transaction("REST " + std::to_string(from));
  if (ReplyCode() == kReplyPendingFurtherInformation) return;
  if (FailureHandled()) throw HandledFailure{};
  throw ERestartRefused(reply);
}

void TFTPClient::OpenDataConnection() {
  if (Passive) {
    const std::string reply = Transaction("PASV");
    if (IsPassiveRefusal(ReplyCode())) FailWithReply(reply);
    // The address in the reply is not used: a server behind NAT often
    // names one the client cannot reach.
    dataChannel_->Port = ParsePassivePort(reply);
    dataChannel_->Host = Host;
    dataChannel_->Connect();
  } else {
    dataChannel_->Port = 0;
    dataChannel_->Listen(true);
    const std::string reply = Transaction("PORT " + LocalAddressForPort() + dataChannel_->LocalPortForPort());
    if (IsRefusal(ReplyCode())) FailWithReply(reply);
  }
}

std::string TFTPClient::RequestTransfer(const std::string& command) {
  ReportStatus(kStatusProtocol, command);
  const std::string reply = TAsyncSock::Transaction(CommandLine(command));
  RequireReply(reply);
  if (IsRefusal(ReplyCode())) FailWithReply(reply);
  return reply;
}

bool TFTPClient::RequestFile(const std::string& remotePath, bool sizeKnown) {
  if (!sizeKnown) TotalBytes = 0;
  const std::string reply = RequestTransfer("RETR " + remotePath);
  std::int64_t announced = ParseByteCount(reply);
  bool exact = StatesExactByteCount(reply);
  for (const std::string& line : ReadReplyTail(reply)) {
    if (announced != 0) continue;
    announced = ParseByteCount(line);
    exact = StatesExactByteCount(line);
  }
  // After REST the count in the reply may be the whole file's or the rest's.
  if (!sizeKnown) TotalBytes = RestartAt > 0 ? 0 : announced;
  if (!Passive) dataChannel_->AcceptConnection();
  return sizeKnown || (exact && RestartAt == 0);
}

std::string TFTPClient::ReadTransferReply() {
  const std::string line = ReadLn();
  RequireReply(line);
  ReportStatus(kStatusProtocol, line);
  ReadReplyTail(line);
  return line;
}

void TFTPClient::ReadCompletion(std::int64_t expectedBytes) {
  const std::string line = ReadTransferReply();
  if (OnTransactionStop) OnTransactionStop(this);
  // A download succeeds only when it is complete.
  if (IsNegativeReply(LeadingNumber(line))) throw FTPException(line);
  if (expectedBytes > 0 && TotalBytes < expectedBytes) FailTruncated(TotalBytes, expectedBytes);
}

void TFTPClient::EndTransfer() {
  delete dataChannel_;
  dataChannel_ = nullptr;
  if (!cancelRequested_) return;
  cancelRequested_ = false;
  // The answer to ABOR is not examined: the transfer is over either way.
  ReadReplyTail(TAsyncSock::Transaction(CommandLine("ABOR")));
}

}  // namespace net
