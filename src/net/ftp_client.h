// The FTP client component: its socket is the control connection; it logs in
// (directly or through an FTP proxy), reads multi-line replies, downloads one
// file at a time over a data connection of its own, and logs out with QUIT.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/async_sock.h"
#include "platform/exception.h"

namespace net {

// A reply of the server that ends an operation; the message is the reply
// line exactly as read, line end included.
class FTPException : public plat::Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "FTPException"; }
};

// A REST the server refused (500, 502, 504...): the download can only start
// over from the first byte.
class ERestartRefused : public FTPException {
 public:
  using FTPException::FTPException;
  const char* ClassName() const override { return "ERestartRefused"; }
};

// Whether a failed download is worth resuming: the data connection broke or
// stalled, the file came short, or the server aborted the transfer (426,
// 451). A refusal (550...) or more bytes than announced is not.
bool IsBrokenTransfer(const std::exception& error);
// The pause before the n-th resume (from 0): 1 s, doubled each time.
constexpr int ResumePauseMs(int resume) { return 1000 << resume; }

// How a proxy is told the real server: USER user@host, OPEN host, SITE host.
enum TFirewallType { FTUser = 0, FtOpen = 1, FtSite = 2 };

// Kinds of transaction named in the success and failure events. The
// ordinals are part of the events' contract: a download is 9.
enum TCmdType {
  ctChangeDir = 0,
  ctMakeDir = 1,
  ctDelete = 2,
  ctRemoveDir = 3,
  ctList = 4,
  ctRename = 5,
  ctUpload = 6,
  ctAppend = 7,
  ctCurrentDir = 8,
  ctDownload = 9,
};

using TSuccessEvent = std::function<void(plat::TComponent* sender, TCmdType transType)>;
using TFailureEvent = std::function<void(plat::TComponent* sender, bool& handled, TCmdType transType)>;
using TUnsupportedEvent = std::function<void(plat::TComponent* sender, TCmdType transType)>;
using TNMListItem = std::function<void(plat::TComponent* sender, const std::string& listing)>;

class TFTPClient : public TAsyncSock {
 public:
  static constexpr int kDefaultVendor = 2411;

  explicit TFTPClient(plat::TComponent* owner);
  ~TFTPClient() override;

  std::string UserID;
  std::string Password;
  bool Passive = false;
  TFirewallType FirewallType = FTUser;
  bool FWAuthenticate = false;
  std::string FWUserID;
  std::string FWPassword;
  int Vendor = kDefaultVendor;
  bool ParseList = false;
  // Where the next download starts in the remote file: 0 fetches it whole
  // into a new local file; n > 0 sends "REST n" and, once the server agrees
  // (350), puts the bytes after the first n of the existing local file, with
  // ReceivedBytes and the progress counting from n. A refused REST fails the
  // download with the server's reply.
  std::int64_t RestartAt = 0;
  // Explicit TLS (RFC 4217), required: right after the greeting AUTH TLS,
  // the server's certificate verified against the system's authorities and
  // those of TlsCaFile (PEM, optional) and its name against Host, then
  // PBSZ 0 and PROT P; every data connection is TLS too, resuming the
  // control connection's session. A server that refuses any step fails the
  // login before USER is sent; there is no way back to plain FTP.
  bool RequireTls = false;
  std::string TlsCaFile;

  plat::TNotifyEvent OnConnect;  // after a successful login (not the socket's OnConnect)
  THandlerEvent OnAuthenticationNeeded;
  THandlerEvent OnAuthenticationFailed;
  plat::TNotifyEvent OnTransactionStart;
  plat::TNotifyEvent OnTransactionStop;
  TSuccessEvent OnSuccess;
  TFailureEvent OnFailure;
  TUnsupportedEvent OnUnSupportedFunction;
  TNMListItem OnListItem;

  // Connects and logs in; nothing happens when already connected. Raises
  // ESockError, EAbortError or FTPException; after a failed login the
  // connection is closed again (QUIT first).
  void Connect() override;
  // QUIT and close; nothing happens when not connected.
  void Disconnect() override;
  // The command, its reply's first line (returned, and its ReplyCode), and
  // the rest of a multi-line reply.
  std::string Transaction(const std::string& command) override;
  // Cancels the data connection of a running download.
  void Abort() override;

  // Reads the remaining lines of a multi-line reply whose first line has
  // been read, reports them and returns them.
  std::vector<std::string> ReadReplyTail(const std::string& firstLine);

  // Downloads RemotePath (sent unchanged after "RETR ") into LocalPath
  // (RemotePath itself when LocalPath is empty).
  void DownloadFile(const std::string& RemotePath, const std::string& LocalPath);

  // Fetches `Count` bytes of RemotePath from byte `From` on (REST From, then
  // RETR) into `Sink`, as they arrive, and closes the data connection as
  // soon as they are there. The server's reply to the transfer is read
  // whatever it is: a server that sees the client close the data connection
  // answers 426 or 451, one that had sent everything already 226. Fewer
  // bytes than `Count` fail as a truncated transfer (IsBrokenTransfer); a
  // refused REST with ERestartRefused. The events and TimeOut are those of
  // DownloadFile (ctDownload); ReceivedBytes counts from 0.
  void DownloadRange(const std::string& RemotePath, std::int64_t From, std::int64_t Count, const TByteSink& Sink);
  // The size of RemotePath in bytes (TYPE I, then SIZE): the server's
  // refusal or a reply that is not a size fails with the reply.
  std::int64_t RemoteFileSize(const std::string& RemotePath);

  // Uploads LocalPath as RemotePath (sent unchanged after "STOR "): the
  // server's file is replaced, or made. The same events as a download
  // (OnPacketSent of the data connection, OnTransactionStart/Stop,
  // OnSuccess/OnFailure with ctUpload), the same failure handling and
  // TimeOut. Succeeds only when the server confirms the whole file. A
  // local file that cannot be read fails before any command is sent.
  void UploadFile(const std::string& LocalPath, const std::string& RemotePath);
  // RNFR FromPath, RNTO ToPath (ctRename). Whether an existing ToPath is
  // replaced is the server's choice (most do replace it).
  void Rename(const std::string& FromPath, const std::string& ToPath);
  // DELE RemotePath (ctDelete).
  void Delete(const std::string& RemotePath);

  // Bytes written to the local file by the running download; 0 outside one.
  std::int64_t ReceivedBytes() const;
  TAsyncSock* DataChannel() const { return dataChannel_; }

 private:
  struct HandledFailure {};  // a reply failure an OnFailure handler took care of

  void LogIn();
  void EndFailedLogIn();
  void ReadGreeting();
  void SecureControlConnection();  // in ftp_tls.cpp, like the next one
  void SecureDataConnection();
  plat::net::TlsOptions ServerTlsOptions() const;
  void AuthenticateAtFirewall();
  void NameServerToProxy();
  void LogInAsUser();
  void CheckLoginReply();
  // Raises when the server closed the connection instead of replying, or
  // answered with something that is not a reply.
  static void RequireReply(const std::string& line);
  // Refuses a command that would smuggle a second line to the server or
  // never end its own.
  static const std::string& CommandLine(const std::string& command);
  void QuitSession();

  // The frame of every operation: connection check, lock, failure handling
  // and the success event, around `body`.
  void RunCommand(TCmdType type, const std::function<void()>& body);
  // RunCommand for a transfer: its data connection ends whatever happens.
  void RunTransfer(TCmdType type, const std::function<void()>& transfer);
  // A data connection of its own for the next transfer.
  void NewDataChannel();
  // Sends RETR or STOR; returns the reply's first line, a refusal failed.
  std::string RequestTransfer(const std::string& command);
  // The server's reply once the data has gone, read whole.
  std::string ReadTransferReply();
  void TransferFile(const std::string& remotePath, const std::string& localPath);
  void SetBinaryType();
  void SetBinaryTypeAndSize(const std::string& remotePath, bool& sizeKnown);
  void OpenDataConnection();
  void RestartTransfer(std::int64_t from);
  void TransferRange(const std::string& remotePath, std::int64_t from, std::int64_t count, const TByteSink& sink);
  // Sends RETR; true when the size is now known exactly.
  bool RequestFile(const std::string& remotePath, bool sizeKnown);
  void ReadCompletion(std::int64_t expectedBytes);
  void EndTransfer();
  void SendUpload(const std::string& localPath, const std::string& remotePath);
  // A one-line command whose reply must have code `expected`.
  void Expect(const std::string& command, std::int32_t expected);
  [[noreturn]] void FailWithReply(const std::string& line);
  bool FailureHandled();

  TAsyncSock* dataChannel_ = nullptr;
  TCmdType runningCommand_ = ctDownload;  // what OnFailure is told
  std::recursive_mutex lock_;
};

}  // namespace net
