#include "server_process.h"

#include <chrono>

#include "platform/process.h"
#include "platform/sysutils.h"

namespace net_test {

namespace {

namespace sock = plat::net;
using Clock = std::chrono::steady_clock;

constexpr int kStartTimeoutMs = 15000;
constexpr int kStopTimeoutMs = 5000;
constexpr std::uint16_t kSocketVersion = 0x0101;
constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1
// The target is ours alone; the number only has to be a user message.
constexpr std::uint32_t kLifelineMessage = plat::WM_USER + 1;
constexpr const char* kLifelineOption = "--lifeline";
constexpr char kStopRequest = 'q';

Clock::time_point DeadlineIn(int milliseconds) { return Clock::now() + std::chrono::milliseconds(milliseconds); }

// Sleeps until something happens (a notification for the lifeline's sockets
// among others) and handles every pending message, the test's own included,
// as its waiting loops do. False once the deadline has passed.
bool WaitUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  plat::WaitForWork(static_cast<int>(left));
  plat::ProcessMessages();
  return true;
}

bool WouldBlock() { return sock::LastError() == sock::WSAEWOULDBLOCK; }

// Each word quoted, so that paths with blanks stay whole (no argument holds
// a double quote).
std::string CommandLine(const std::vector<std::string>& argv, std::uint16_t lifelinePort) {
  std::string line;
  for (const std::string& word : argv) line += "\"" + word + "\" ";
  return line + kLifelineOption + " " + std::to_string(lifelinePort);
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& argv) {
  sock::Startup(kSocketVersion, nullptr);
  wakeUps_ = plat::CreateTarget([](const plat::Message&) {});
  listener_ = sock::CreateTcpSocket();
  sock::Ipv4Endpoint local{kLoopback, 0};
  if (sock::Bind(listener_, local) != 0 ||
      sock::AsyncSelect(listener_, wakeUps_, kLifelineMessage, sock::FD_ACCEPT) != 0 ||
      sock::Listen(listener_, 1) != 0 || sock::GetLocalEndpoint(listener_, &local) != 0)
    return;
  if (!plat::StartProgram(CommandLine(argv, local.port), plat::SW_HIDE) || !AcceptLifeline(kStartTimeoutMs)) return;
  const auto port = plat::TryStrToInt(ReadLine(kStartTimeoutMs));
  if (port && *port > 0 && *port <= 0xFFFF) port_ = static_cast<std::uint16_t>(*port);
}

ServerProcess::~ServerProcess() {
  if (lifeline_ != sock::kInvalidSocket) {
    sock::Send(lifeline_, &kStopRequest, 1);
    WaitForExit(kStopTimeoutMs);
  }
  CloseLifeline();
  if (listener_ != sock::kInvalidSocket) sock::CloseSocket(listener_);
  plat::DestroyTarget(wakeUps_);
  sock::Cleanup();
}

bool ServerProcess::AcceptLifeline(int timeoutMs) {
  const auto deadline = DeadlineIn(timeoutMs);
  do {
    lifeline_ = sock::Accept(listener_, nullptr);
  } while (lifeline_ == sock::kInvalidSocket && WouldBlock() && WaitUntil(deadline));
  sock::CloseSocket(listener_);
  listener_ = sock::kInvalidSocket;
  return lifeline_ != sock::kInvalidSocket &&
         sock::AsyncSelect(lifeline_, wakeUps_, kLifelineMessage, sock::FD_READ | sock::FD_CLOSE) == 0;
}

// The line without its end, or "" when the server ends or stays silent first.
std::string ServerProcess::ReadLine(int timeoutMs) {
  const auto deadline = DeadlineIn(timeoutMs);
  std::string line;
  for (;;) {
    char c;
    const int n = sock::Recv(lifeline_, &c, 1);
    if (n == 1 && c == '\n') return line;
    if (n == 1) {
      line += c;
    } else if (n == 0 || !WouldBlock() || !WaitUntil(deadline)) {
      return "";
    }
  }
}

bool ServerProcess::WaitForExit(int timeoutMs) {
  const auto deadline = DeadlineIn(timeoutMs);
  while (lifeline_ != sock::kInvalidSocket) {
    char ignored;
    const int n = sock::Recv(lifeline_, &ignored, 1);
    if (n == 0 || (n < 0 && !WouldBlock())) {
      CloseLifeline();  // the server's end closed with its process
    } else if (n < 0 && !WaitUntil(deadline)) {
      return false;
    }
  }
  return true;
}

void ServerProcess::CloseLifeline() {
  if (lifeline_ == sock::kInvalidSocket) return;
  sock::CloseSocket(lifeline_);
  lifeline_ = sock::kInvalidSocket;
}

std::uint16_t FreeLoopbackPort() {
  sock::Startup(kSocketVersion, nullptr);
  const sock::Socket s = sock::CreateTcpSocket();
  sock::Ipv4Endpoint local{kLoopback, 0};
  sock::Bind(s, local);
  sock::GetLocalEndpoint(s, &local);
  sock::CloseSocket(s);
  sock::Cleanup();
  return local.port;
}

}  // namespace net_test
