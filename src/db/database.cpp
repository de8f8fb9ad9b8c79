/*
 * Holds a connection's settings and its open engine connection. The driver or alias and the
 * parameter lines may change only while no connection exists; Open asks the session's engine for a
 * connection, and Close drops it even when the engine's close fails.
 */
#include "database.h"

#include "errors.h"
#include "session.h"

namespace db {

TDatabase::TDatabase(plat::TComponent* owner) : TComponent(owner) {
  // Every change to Params checks first, so editing them while connected throws.
  Params.OnChanging = [this] { CheckInactive(); };
}

TDatabase::~TDatabase() {
  try {
    Close();
  } catch (const EDatabaseError&) {
    // Going away: nobody is left to tell that the engine disliked the close.
  }
}

void TDatabase::SetDriverName(const std::string& name) {
  CheckInactive();
  databaseType_ = name;
  isAlias_ = false;
}

void TDatabase::SetAliasName(const std::string& name) {
  CheckInactive();
  databaseType_ = name;
  isAlias_ = true;
}

void TDatabase::SetConnected(bool connected) {
  if (Loading()) {
    streamedConnected_ = connected;
  } else if (connected) {
    Open();
  } else {
    Close();
  }
}

void TDatabase::Open() {
  if (connection_) return;
  connection_ = FindSession(SessionName).StartedEngine().Connect(Request());
}

void TDatabase::Close() {
  if (!connection_) return;
  // The connection is moved out before it is closed, so connection_ is already null and Connected
  // false even if Close throws.
  const std::unique_ptr<EngineConnection> closing = std::move(connection_);
  closing->Close();
}

void TDatabase::Loaded() {
  if (!streamedConnected_) return;
  // Cleared before Open, so an Open that throws does not leave a connection pending.
  streamedConnected_ = false;
  Open();
}

void TDatabase::CheckInactive() const {
  if (connection_) throw EDatabaseError(kDatabaseOpenText);
}

ConnectionRequest TDatabase::Request() const {
  return ConnectionRequest{DatabaseName, databaseType_, isAlias_, Params.Lines(), TransIsolation};
}

}  // namespace db
