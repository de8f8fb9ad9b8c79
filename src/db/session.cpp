/*
 * Runs sessions whose engine starts lazily: Open starts it once and marks the session active, and
 * AddPassword and StartedEngine call Open first. SetEngine swaps the engine and clears the active
 * flag and passwords. FindSession can only return the single default session from Session,
 * comparing names case-insensitively.
 */
#include "session.h"

#include "errors.h"
#include "platform/sysutils.h"

namespace db {

namespace {

constexpr const char* kDefaultSessionName = "Default";

}  // namespace

TSession::TSession(std::string name, std::unique_ptr<Engine> engine)
    : name_(std::move(name)), engine_(std::move(engine)) {}

void TSession::Open() {
  if (active_) return;
  // A nonzero code from Start is an error; active_ stays false, so the next Open tries to start
  // the engine again.
  if (const unsigned error = engine_->Start()) throw EDatabaseError(plat::Format(kEngineInitFailedText, error));
  active_ = true;
}

void TSession::AddPassword(const std::string& password) {
  Open();
  if (!password.empty()) passwords_.push_back(password);
}

Engine& TSession::StartedEngine() {
  Open();
  return *engine_;
}

void TSession::SetEngine(std::unique_ptr<Engine> engine) {
  engine_ = std::move(engine);
  active_ = false;
  passwords_.clear();
}

TSession& Session() {
  static TSession session(kDefaultSessionName, MakeOdbcEngine());
  return session;
}

TSession& FindSession(const std::string& name) {
  TSession& session = Session();
  // An empty name means the default session; names ignore letter case.
  if (!name.empty() && plat::UpperCaseAscii(name) != plat::UpperCaseAscii(session.SessionName()))
    throw EDatabaseError(plat::Format(kSessionNotFoundText, name.c_str()));
  return session;
}

}  // namespace db
