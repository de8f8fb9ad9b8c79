// TFTPClient: construction, the login dialogue, replies, logout.
#include "ftp_client.h"

#include <chrono>

#include "net/ftp_reply.h"
#include "net/ftp_reply_codes.h"

namespace net {

namespace {

constexpr int kFtpPort = 21;
// Longer replies than any server writes; a server that keeps one going
// forever gets an error instead of our memory (lines may be up to the
// 64 KiB of the buffer each, so their count alone is no bound).
constexpr std::size_t kMaxReplyLines = 10000;
constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

}  // namespace

TFTPClient::TFTPClient(plat::TComponent* owner) : TAsyncSock(owner) { Port = kFtpPort; }

TFTPClient::~TFTPClient() {
  Cancel();
  Abort();
}

void TFTPClient::Abort() {
  if (dataChannel_) dataChannel_->Cancel();
}

std::int64_t TFTPClient::ReceivedBytes() const { return dataChannel_ ? dataChannel_->ReceivedBytes() : 0; }

void TFTPClient::RequireReply(const std::string& line) {
  if (line.empty()) throw ESockError(kConnectionClosedText);
  if (!HasReplyCode(line)) throw FTPException(line);
}

const std::string& TFTPClient::CommandLine(const std::string& command) {
  // A NUL would end the line early too: the line is sent only up to it, its
  // CR LF never goes out, and server and client would wait for each other.
  if (command.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    throw plat::Exception("Line break or NUL in an FTP command argument");
  return command;
}

std::string TFTPClient::Transaction(const std::string& command) {
  const std::string reply = TAsyncSock::Transaction(CommandLine(command));
  RequireReply(reply);
  ReadReplyTail(reply);
  return reply;
}

std::vector<std::string> TFTPClient::ReadReplyTail(const std::string& firstLine) {
  // RFC 959: "123-" opens a reply that only "123 " closes; whatever lies
  // between (text, other codes, lines led by a blank) belongs to it.
  std::vector<std::string> tail;
  if (!OpensMultilineReply(firstLine)) return tail;
  // The whole reply is due within TimeOut: a line every few seconds would
  // pass each line's own wait.
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOut);
  std::size_t bytes = 0;
  for (;;) {
    std::string line = ReadLn();
    if (line.empty()) break;  // closed: the next read reports it
    ReportStatus(kStatusProtocol, line);
    bytes += line.size();
    tail.push_back(line);
    if (ClosesMultilineReply(firstLine, tail.back())) break;
    if (tail.size() >= kMaxReplyLines || bytes >= kMaxReplyBytes) throw ESockError("Reply too long");
    if (TimeOut > 0 && std::chrono::steady_clock::now() > due)
      throw ESockError("Reply not complete within " + std::to_string(TimeOut) + " ms");
  }
  return tail;
}

void TFTPClient::Connect() {
  cancelRequested_ = false;
  if (IsConnected()) return;
  ClearInput();
  TAsyncSock::Connect();
  try {
    LogIn();
  } catch (...) {
    EndFailedLogIn();
    throw;
  }
}

// The login's failure is what the caller must hear: a QUIT refused after it
// (a server that has given up on this session, say) only goes to the status.
void TFTPClient::EndFailedLogIn() {
  try {
    Disconnect();
  } catch (const std::exception& quit) {
    ReportStatus(kStatusProtocol, std::string("QUIT failed: ") + quit.what());
  }
  ReportStatus(kStatusProtocol, "Disconnected");
}

void TFTPClient::LogIn() {
  ReadGreeting();
  if (RequireTls) SecureControlConnection();
  if (FWAuthenticate) AuthenticateAtFirewall();
  if ((UserID.empty() || Password.empty()) && OnAuthenticationNeeded) {
    bool handled = false;  // the handler may fill in UserID and Password
    OnAuthenticationNeeded(this, handled);
  }
  if (!Proxy.empty()) NameServerToProxy();
  if (Proxy.empty() || FirewallType != FTUser) {
    ReportStatus(kStatusProtocol, "USER " + UserID);
    Transaction("USER " + UserID);
    CheckLoginReply();
  }
  // A server that accepts the user at once (230) needs no password.
  if (ReplyCode() == kReplyNeedPassword) {
    ReportStatus(kStatusProtocol, "PASS ");  // the password itself is never shown
    Transaction("PASS " + Password);
    CheckLoginReply();
  }
  if (OnConnect) OnConnect(this);
}

void TFTPClient::ReadGreeting() {
  const std::string line = ReadLn();
  RequireReply(line);
  ReportStatus(kStatusProtocol, line);
  lastReplyLine_ = line;
  SetReplyFromLine(line);
  ReadReplyTail(line);
  if (IsLoginFailure(ReplyCode())) {
    if (OnConnectionFailed) OnConnectionFailed(this);
    throw FTPException(line);
  }
}

void TFTPClient::AuthenticateAtFirewall() {
  Transaction("USER " + FWUserID);
  CheckLoginReply();
  if (ReplyCode() != kReplyNeedPassword) return;
  ReportStatus(kStatusProtocol, "PASS ");
  Transaction("PASS " + FWPassword);
  CheckLoginReply();
}

void TFTPClient::NameServerToProxy() {
  // The proxy's answer is not examined: the USER that follows (or, for
  // USER user@host, the password) tells whether it worked.
  switch (FirewallType) {
    case FTUser:
      Transaction("USER " + UserID + "@" + Host);
      break;
    case FtOpen:
      Transaction("OPEN " + Host);
      break;
    case FtSite:
      Transaction("SITE " + Host);
      break;
  }
}

void TFTPClient::CheckLoginReply() {
  if (!IsLoginFailure(ReplyCode())) return;
  if (OnConnectionFailed) OnConnectionFailed(this);
  throw FTPException(LastReplyLine());
}

void TFTPClient::Disconnect() {
  cancelRequested_ = false;
  if (!IsConnected()) return;
  ReportStatus(kStatusProtocol, "QUIT");
  Vendor = kDefaultVendor;
  try {
    QuitSession();
  } catch (...) {
    TAsyncSock::Disconnect();
    throw;
  }
  TAsyncSock::Disconnect();
}

void TFTPClient::QuitSession() {
  if (DataAvailable()) Read(0);  // replies nobody read
  // A server that has closed already cannot be told QUIT: trying would only
  // put a reset error in place of what the server last said.
  if (PeerHasClosed()) return;
  const std::string reply = TAsyncSock::Transaction(CommandLine("QUIT"));
  ReadReplyTail(reply);
  if (IsRefusal(ReplyCode())) throw FTPException(reply);
}

}  // namespace net
