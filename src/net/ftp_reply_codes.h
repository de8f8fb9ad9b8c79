// The FTP reply codes this client acts on, and the classes its checks sort
// replies into. RFC 959 groups replies by their first digit: 1yz preliminary,
// 2yz completion, 3yz "send more", 4yz transient and 5yz permanent failure.
// Each command checks with the class that fits what it may be answered, and
// two classes keep an edge of their own (below) so that servers that worked
// with this client go on working.
#pragma once

#include <cstdint>

namespace net {

constexpr std::int32_t kReplyCommandOkay = 200;     // PBSZ, PROT
constexpr std::int32_t kReplyFileStatus = 213;      // RFC 3659: SIZE's and MDTM's answer
constexpr std::int32_t kReplyTlsAccepted = 234;     // RFC 4217: AUTH TLS, "proceed with the negotiation"
constexpr std::int32_t kReplyFileActionDone = 250;  // RNTO, DELE
constexpr std::int32_t kReplyNeedPassword = 331;    // USER accepted, PASS due
// "Requested file action pending further information": REST accepted
// (RFC 3659), RNFR accepted and waiting for RNTO.
constexpr std::int32_t kReplyPendingFurtherInformation = 350;
constexpr std::int32_t kReplyTransferAborted = 426;  // the server broke the data connection off
constexpr std::int32_t kReplyLocalError = 451;       // the server failed while sending

// A failure, transient or permanent: TYPE, and the completion reply of a
// transfer (download or upload).
constexpr bool IsNegativeReply(std::int32_t code) { return code >= 400 && code < 600; }

// A failed greeting, USER or PASS. A reply of exactly 400 is no failure
// here: no FTP standard defines that code, and the login has always let it
// pass, so a server that answers with it still logs in.
constexpr bool IsLoginFailure(std::int32_t code) { return code > 400 && code < 600; }

// A refusal of PORT, RETR, STOR or QUIT, which expect a preliminary or completion
// reply: 3yz, 4yz or 5yz. Exactly 300 is defined by no standard and passes,
// as it always has.
constexpr bool IsRefusal(std::int32_t code) { return code > 300 && code < 600; }

// A refused PASV: 5yz only. A 4yz reply (425, 421...) carries no address,
// so reading the data port from it fails, with the conversion error that
// quotes the reply; the failure is named either way.
constexpr bool IsPassiveRefusal(std::int32_t code) { return code > 499; }

// A transfer the server broke off: worth a resume, unlike a refusal.
constexpr bool IsBrokenTransferReply(std::int32_t code) {
  return code == kReplyTransferAborted || code == kReplyLocalError;
}

}  // namespace net
