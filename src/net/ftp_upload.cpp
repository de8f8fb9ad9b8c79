// TFTPClient's operations that change the server's files: an upload (STOR)
// over a data connection of its own, a rename (RNFR, RNTO) and a delete
// (DELE). They share the download's events, failure handling and TimeOut.
#include <exception>

#include "ftp_client.h"
#include "net/ftp_reply.h"
#include "net/ftp_reply_codes.h"
#include "platform/file_stream.h"

namespace net {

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

void TFTPClient::UploadFile(const std::string& LocalPath, const std::string& RemotePath) {
  RunCommand(ctUpload, [&] {
    std::exception_ptr failure;
    try {
      SendUpload(LocalPath, RemotePath);
    } catch (...) {
      failure = std::current_exception();
    }
    EndDownload();  // the data connection goes, an ABOR follows a cancel
    if (failure) std::rethrow_exception(failure);
  });
}

void TFTPClient::SendUpload(const std::string& localPath, const std::string& remotePath) {
  // A local file that cannot be read fails before the server is asked for anything.
  plat::TFileStream file(localPath, plat::fmOpenRead | plat::fmShareDenyWrite);
  if (DataAvailable()) Read(0);  // a reply a failed transfer left unread
  dataChannel_ = new TAsyncSock(this);
  dataChannel_->TimeOut = TimeOut;
  if (OnPacketSent) dataChannel_->OnPacketSent = OnPacketSent;
  Transaction("TYPE I");  // the bytes as they are
  if (IsNegativeReply(ReplyCode())) FailWithReply(LastReplyLine());
  OpenDataConnection();
  ReportStatus(kStatusProtocol, "STOR " + remotePath);
  const std::string reply = TAsyncSock::Transaction(CommandLine("STOR " + remotePath));
  RequireReply(reply);
  if (IsRefusal(ReplyCode())) FailWithReply(reply);
  ReadReplyTail(reply);
  if (!Passive) dataChannel_->AcceptConnection();
  if (RequireTls) SecureDataConnection();
  if (OnTransactionStart) OnTransactionStart(this);
  dataChannel_->SendStream(file);
  if (OnTransactionStop) OnTransactionStop(this);
  ReportStatus(kStatusProtocol, "Sent " + std::to_string(dataChannel_->SentBytes()) + " Bytes");
  // The server answers once it has read the end of the file; the data
  // connection is closed only then, so that no byte is lost to a reset.
  const std::string line = ReadLn();
  RequireReply(line);
  ReportStatus(kStatusProtocol, line);
  ReadReplyTail(line);
  if (IsNegativeReply(LeadingNumber(line))) throw FTPException(line);
}

void TFTPClient::Rename(const std::string& FromPath, const std::string& ToPath) {
  RunCommand(ctRename, [&] {
    Expect("RNFR " + FromPath, kReplyPendingFurtherInformation);
    Expect("RNTO " + ToPath, kReplyFileActionDone);
  });
}

void TFTPClient::Delete(const std::string& RemotePath) {
  RunCommand(ctDelete, [&] { Expect("DELE " + RemotePath, kReplyFileActionDone); });
}

void TFTPClient::Expect(const std::string& command, std::int32_t expected) {
  const std::string reply = Transaction(command);
  if (ReplyCode() != expected) FailWithReply(reply);
}

}  // namespace net
