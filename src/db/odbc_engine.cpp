// The engine over an ODBC driver manager. The driver manager is loaded when
// the engine starts, so that a machine without one gets the engine's start-up
// error instead of a program that cannot be started at all.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "connection_string.h"
#include "engine.h"
#include "errors.h"
#include "platform/library.h"
#include "platform/odbc_api.h"
#include "platform/sysutils.h"

namespace db {

namespace {

// Names the driver manager library to load instead of the system's.
constexpr const char* kLibraryVariable = "BREMTALOR_ODBC_LIBRARY";

// Error codes of the engine's own steps; the driver manager's texts are
// preferred when it gives any.
enum EngineStep : unsigned {
  kLoadDriverManager = 0x0001,
  kAllocateEnvironment = 0x0002,
  kSelectOdbcVersion = 0x0003,
  kAllocateConnection = 0x0101,
  kConnect = 0x0102,
  kSetIsolation = 0x0103,
  kDisconnect = 0x0104,
};

// A login that takes longer than this gives up instead of holding start-up.
constexpr SQLULEN kLoginTimeoutSeconds = 30;
// Guards against a driver that never stops producing diagnostic records.
constexpr SQLSMALLINT kMaxDiagnosticRecords = 32;

// The driver manager's functions, resolved from the loaded library.
struct DriverManager {
  decltype(&::SQLAllocHandle) AllocHandle = nullptr;
  decltype(&::SQLFreeHandle) FreeHandle = nullptr;
  decltype(&::SQLSetEnvAttr) SetEnvAttr = nullptr;
  decltype(&::SQLSetConnectAttr) SetConnectAttr = nullptr;
  decltype(&::SQLDriverConnect) DriverConnect = nullptr;
  decltype(&::SQLDisconnect) Disconnect = nullptr;
  decltype(&::SQLGetDiagRec) GetDiagRec = nullptr;
  decltype(&::SQLGetInfo) GetInfo = nullptr;

  bool Load(const std::string& libraryName) {
    const plat::LibraryHandle library = plat::LoadSharedLibrary(libraryName);
    return library && Resolve(library, "SQLAllocHandle", AllocHandle) &&
           Resolve(library, "SQLFreeHandle", FreeHandle) && Resolve(library, "SQLSetEnvAttr", SetEnvAttr) &&
           Resolve(library, "SQLSetConnectAttr", SetConnectAttr) &&
           Resolve(library, "SQLDriverConnect", DriverConnect) && Resolve(library, "SQLDisconnect", Disconnect) &&
           Resolve(library, "SQLGetDiagRec", GetDiagRec) && Resolve(library, "SQLGetInfo", GetInfo);
  }

 private:
  template <class F>
  static bool Resolve(plat::LibraryHandle library, const char* name, F& function) {
    function = reinterpret_cast<F>(plat::FindLibrarySymbol(library, name));
    return function != nullptr;
  }
};

std::string LibraryName() {
  const char* chosen = std::getenv(kLibraryVariable);
  return chosen ? chosen : plat::kOdbcDriverManagerLibrary;
}

// The diagnostic texts attached to a handle, in record order.
std::vector<std::string> DiagnosticTexts(const DriverManager& dm, SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<std::string> texts;
  for (SQLSMALLINT record = 1; record <= kMaxDiagnosticRecords; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER nativeError = 0;
    std::vector<SQLCHAR> text(SQL_MAX_MESSAGE_LENGTH);
    SQLSMALLINT length = 0;
    SQLRETURN result = dm.GetDiagRec(handleType, handle, record, state, &nativeError, text.data(),
                                     static_cast<SQLSMALLINT>(text.size()), &length);
    if (SQL_SUCCEEDED(result) && static_cast<std::size_t>(length) >= text.size()) {
      text.resize(static_cast<std::size_t>(length) + 1);
      result = dm.GetDiagRec(handleType, handle, record, state, &nativeError, text.data(),
                             static_cast<SQLSMALLINT>(text.size()), &length);
    }
    if (!SQL_SUCCEEDED(result)) break;
    const std::size_t kept = std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), text.size() - 1);
    texts.emplace_back(reinterpret_cast<const char*>(text.data()), kept);
  }
  return texts;
}

[[noreturn]] void ThrowEngineError(const DriverManager& dm, EngineStep step, SQLSMALLINT handleType,
                                   SQLHANDLE handle) {
  throw EDBEngineError(step, DiagnosticTexts(dm, handleType, handle));
}

// The isolation level the driver offers that is closest to the one asked
// for and not weaker; 0 when it offers none.
SQLUINTEGER IsolationLevelFor(TTransIsolation wanted, SQLUINTEGER offered) {
  constexpr SQLUINTEGER kLevels[] = {SQL_TXN_READ_UNCOMMITTED, SQL_TXN_READ_COMMITTED, SQL_TXN_REPEATABLE_READ,
                                     SQL_TXN_SERIALIZABLE};
  const std::size_t first = wanted == tiDirtyRead ? 0 : wanted == tiReadCommitted ? 1 : 2;
  for (std::size_t i = first; i < std::size(kLevels); ++i)
    if (offered & kLevels[i]) return kLevels[i];
  return 0;
}

class OdbcConnection : public EngineConnection {
 public:
  OdbcConnection(const DriverManager& dm, SQLHDBC handle) : dm_(dm), handle_(handle) {}
  ~OdbcConnection() override {
    if (!handle_) return;
    if (connected_) dm_.Disconnect(handle_);
    dm_.FreeHandle(SQL_HANDLE_DBC, handle_);
  }
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  void Open(const ConnectionRequest& request) {
    dm_.SetConnectAttr(handle_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
    std::string text = BuildConnectionString(request);
    const SQLRETURN result = dm_.DriverConnect(handle_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(result)) ThrowEngineError(dm_, kConnect, SQL_HANDLE_DBC, handle_);
    connected_ = true;
    SetIsolation(request.transIsolation);
  }

  void Close() override {
    const bool disconnected = SQL_SUCCEEDED(dm_.Disconnect(handle_));
    connected_ = false;
    if (!disconnected) ThrowEngineError(dm_, kDisconnect, SQL_HANDLE_DBC, handle_);
  }

 private:
  void SetIsolation(TTransIsolation wanted) {
    SQLUINTEGER offered = 0;
    if (!SQL_SUCCEEDED(dm_.GetInfo(handle_, SQL_TXN_ISOLATION_OPTION, &offered, sizeof offered, nullptr))) return;
    const SQLUINTEGER level = IsolationLevelFor(wanted, offered);
    if (level == 0) return;  // a driver without transactions
    const SQLRETURN result = dm_.SetConnectAttr(handle_, SQL_ATTR_TXN_ISOLATION,
                                                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(level)), 0);
    if (!SQL_SUCCEEDED(result)) ThrowEngineError(dm_, kSetIsolation, SQL_HANDLE_DBC, handle_);
  }

  const DriverManager& dm_;
  SQLHDBC handle_;
  bool connected_ = false;
};

// Local directory tables need no server: the directory is looked at when a
// table is opened, so there is nothing to do until then.
class LocalDirectoryConnection : public EngineConnection {
 public:
  void Close() override {}
};

bool IsLocalDirectoryDriver(const ConnectionRequest& request) {
  return !request.isAlias && plat::UpperCaseAscii(request.databaseType) == kStandardDriver;
}

class OdbcEngine : public Engine {
 public:
  OdbcEngine() = default;
  ~OdbcEngine() override {
    if (environment_) dm_.FreeHandle(SQL_HANDLE_ENV, environment_);
  }
  OdbcEngine(const OdbcEngine&) = delete;
  OdbcEngine& operator=(const OdbcEngine&) = delete;

  unsigned Start() override {
    if (environment_) return 0;
    if (!dm_.Load(LibraryName())) return kLoadDriverManager;
    if (!SQL_SUCCEEDED(dm_.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_))) {
      environment_ = SQL_NULL_HENV;
      return kAllocateEnvironment;
    }
    const SQLRETURN version = dm_.SetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_OV_ODBC3)), 0);
    if (!SQL_SUCCEEDED(version)) {
      dm_.FreeHandle(SQL_HANDLE_ENV, environment_);
      environment_ = SQL_NULL_HENV;
      return kSelectOdbcVersion;
    }
    return 0;
  }

  std::unique_ptr<EngineConnection> Connect(const ConnectionRequest& request) override {
    if (IsLocalDirectoryDriver(request)) return std::make_unique<LocalDirectoryConnection>();
    SQLHDBC handle = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(dm_.AllocHandle(SQL_HANDLE_DBC, environment_, &handle)))
      ThrowEngineError(dm_, kAllocateConnection, SQL_HANDLE_ENV, environment_);
    auto connection = std::make_unique<OdbcConnection>(dm_, handle);
    connection->Open(request);
    return connection;
  }

 private:
  DriverManager dm_;
  SQLHENV environment_ = SQL_NULL_HENV;
};

}  // namespace

std::unique_ptr<Engine> MakeOdbcEngine() { return std::make_unique<OdbcEngine>(); }

}  // namespace db
