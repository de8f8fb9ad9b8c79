// Database sessions: the default session "Default" starts its engine on
// first use and keeps the table passwords registered with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine.h"

namespace db {

class TSession {
 public:
  TSession(std::string name, std::unique_ptr<Engine> engine);
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  const std::string& SessionName() const { return name_; }
  bool Active() const { return active_; }

  // Starts the engine unless it runs already; EDatabaseError when it cannot.
  void Open();
  // Registers a table password, starting the session first. An empty
  // password is not kept.
  void AddPassword(const std::string& password);
  const std::vector<std::string>& Passwords() const { return passwords_; }

  // The engine, started.
  Engine& StartedEngine();

  // Puts another engine in place: the session is inactive again and has no
  // passwords. Connections made through the previous engine must be closed.
  void SetEngine(std::unique_ptr<Engine> engine);

 private:
  std::string name_;
  std::unique_ptr<Engine> engine_;
  bool active_ = false;
  std::vector<std::string> passwords_;
};

// The default session, over the ODBC engine until told otherwise.
TSession& Session();
// The session of that name (empty: the default); EDatabaseError when there
// is none.
TSession& FindSession(const std::string& name);

}  // namespace db
