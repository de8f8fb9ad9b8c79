/*
 * Implements the test engine declared in recording_engine.h. RecordingEngine and each connection
 * it returns share one EngineScript: they append to its events in call order and call its hooks,
 * so a test can make a step fail by throwing. RecordingSession puts such an engine into the
 * default session and, on destruction, installs a new ODBC engine. PrintTo gives gtest a readable
 * form of ConnectionRequest.
 */
#include "recording_engine.h"

#include "db/session.h"

namespace db_testing {

namespace {

class RecordedConnection : public db::EngineConnection {
 public:
  explicit RecordedConnection(EngineScript* script) : script_(script) {}
  // "close" is recorded before the hook runs, so a close made to fail still appears among the
  // events.
  void Close() override {
    script_->events.push_back("close");
    if (script_->onClose) script_->onClose();
  }

 private:
  EngineScript* script_;
};

class RecordingEngine : public db::Engine {
 public:
  explicit RecordingEngine(EngineScript* script) : script_(script) {}

  // A nonzero startError makes the session treat the start as failed.
  unsigned Start() override {
    script_->events.push_back("start");
    return script_->startError;
  }

  std::unique_ptr<db::EngineConnection> Connect(const db::ConnectionRequest& request) override {
    script_->events.push_back("connect");
    // The request is recorded before onConnect, so a refused connect is still recorded. A
    // connection is returned only when the hook does not throw.
    script_->connects.push_back(request);
    if (script_->onConnect) script_->onConnect(request);
    return std::make_unique<RecordedConnection>(script_);
  }

 private:
  EngineScript* script_;
};

}  // namespace

std::unique_ptr<db::Engine> MakeRecordingEngine(EngineScript* script) {
  return std::make_unique<RecordingEngine>(script);
}

RecordingSession::RecordingSession() { db::Session().SetEngine(MakeRecordingEngine(&script)); }

// A fresh ODBC engine is installed, not whichever engine the session had before.
RecordingSession::~RecordingSession() { db::Session().SetEngine(db::MakeOdbcEngine()); }

}  // namespace db_testing

namespace db {

void PrintTo(const ConnectionRequest& request, std::ostream* out) {
  // The isolation level is printed by its position in this table.
  static const char* const kIsolation[] = {"tiDirtyRead", "tiReadCommitted", "tiRepeatableRead"};
  *out << "{" << request.databaseName << ", " << (request.isAlias ? "alias " : "driver ") << request.databaseType
       << ", [";
  for (std::size_t i = 0; i < request.params.size(); ++i) *out << (i ? " | " : "") << request.params[i];
  *out << "], " << kIsolation[request.transIsolation] << "}";
}

}  // namespace db
