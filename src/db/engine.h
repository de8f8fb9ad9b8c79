// What the database layer asks of an engine: to start, and to open
// connections from a driver or alias name and parameter lines. The ODBC
// engine is the real one; tests plug in their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace db {

enum TTransIsolation { tiDirtyRead, tiReadCommitted, tiRepeatableRead };

// The driver of local directory tables, which needs no server.
constexpr const char* kStandardDriver = "STANDARD";

// Everything an engine is handed to open one connection.
struct ConnectionRequest {
  std::string databaseName;
  std::string databaseType;  // a driver name, or an alias when isAlias
  bool isAlias = false;
  std::vector<std::string> params;  // "name=value" lines, in list order
  TTransIsolation transIsolation = tiReadCommitted;

  friend bool operator==(const ConnectionRequest&, const ConnectionRequest&) = default;
};

// An open connection; Close may report an engine error, and the connection
// counts as closed afterwards either way.
class EngineConnection {
 public:
  virtual ~EngineConnection() = default;
  virtual void Close() = 0;
};

class Engine {
 public:
  virtual ~Engine() = default;
  // Loads and initialises the engine: 0, or the code of what failed.
  virtual unsigned Start() = 0;
  // Opens a connection or throws EDBEngineError (EDatabaseError for
  // requests it cannot even express).
  virtual std::unique_ptr<EngineConnection> Connect(const ConnectionRequest& request) = 0;
};

// The engine over the ODBC driver manager, loaded when the engine starts.
std::unique_ptr<Engine> MakeOdbcEngine();

}  // namespace db
