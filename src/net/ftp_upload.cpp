// TFTPClient's operations that change the server's files: an upload (STOR)
// over a data connection of its own, a rename (RNFR, RNTO) and a delete
// (DELE). They share the download's events, failure handling and TimeOut.

#include "ftp_client.h"
#include "net/ftp_reply.h"
#include "net/ftp_reply_codes.h"
#include "platform/file_stream.h"

namespace net {

void TFTPClient::UploadFile(const std::string& LocalPath, const std::string& RemotePath) {
  RunTransfer(ctUpload, [&] { SendUpload(LocalPath, RemotePath); });
}

void TFTPClient::SendUpload(const std::string& localPath, const std::string& remotePath) {
  // A local file that cannot be read fails before the server is asked for anything.
  plat::TFileStream file(localPath, plat::fmOpenRead | plat::fmShareDenyWrite);
  NewDataChannel();
  if (OnPacketSent) dataChannel_->OnPacketSent = OnPacketSent;
  Transaction("TYPE I");  // the bytes as they are
  if (IsNegativeReply(ReplyCode())) FailWithReply(LastReplyLine());
  OpenDataConnection();
  ReadReplyTail(RequestTransfer("STOR " + remotePath));
  if (!Passive) dataChannel_->AcceptConnection();
  if (RequireTls) SecureDataConnection();
  if (OnTransactionStart) OnTransactionStart(this);
  dataChannel_->SendStream(file);
  if (OnTransactionStop) OnTransactionStop(this);
  ReportStatus(kStatusProtocol, "Sent " + std::to_string(dataChannel_->SentBytes()) + " Bytes");
  // The server answers once it has read the end of the file; the data
  // connection is closed only then, so that no byte is lost to a reset.
  const std::string line = ReadTransferReply();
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
