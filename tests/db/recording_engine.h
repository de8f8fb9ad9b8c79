// An engine for tests: it records what it is asked and answers as the test
// says, so that configuration can be checked without any database.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/engine.h"

namespace db_testing {

struct EngineScript {
  // What Start reports (0: started).
  unsigned startError = 0;
  // Called for each connect and each close; throw to make it fail.
  std::function<void(const db::ConnectionRequest&)> onConnect;
  std::function<void()> onClose;

  // What happened, in order: "start", "connect", "close".
  std::vector<std::string> events;
  std::vector<db::ConnectionRequest> connects;
};

// The engine reports to `script`, which must outlive it.
std::unique_ptr<db::Engine> MakeRecordingEngine(EngineScript* script);

// Puts a recording engine into the default session for the life of this
// object, then the real engine back.
class RecordingSession {
 public:
  RecordingSession();
  ~RecordingSession();
  RecordingSession(const RecordingSession&) = delete;
  RecordingSession& operator=(const RecordingSession&) = delete;

  EngineScript script;
};

}  // namespace db_testing

namespace db {
// Readable requests in test failures.
void PrintTo(const ConnectionRequest& request, std::ostream* out);
}  // namespace db
