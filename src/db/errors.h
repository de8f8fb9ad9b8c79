// The failures of the database layer and their texts.
#pragma once

#include <string>
#include <vector>

#include "platform/exception.h"

namespace db {

// The engine could not be loaded or initialised; %.4x is its error code.
constexpr const char* kEngineInitFailedText =
    "An error occurred while attempting to initialize the database engine (error $%.4x)";
// An engine error that came without any text of its own.
constexpr const char* kEngineErrorText = "Database engine error $%.4x";
// DriverName, AliasName or Params changed while connected.
constexpr const char* kDatabaseOpenText = "Cannot perform this operation on an open database";
// A connection names a session that does not exist.
constexpr const char* kSessionNotFoundText = "Session name %s not found";

class EDatabaseError : public plat::Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EDatabaseError"; }
};

// An error the engine reports: its own texts, one per line.
class EDBEngineError : public EDatabaseError {
 public:
  EDBEngineError(unsigned errorCode, const std::vector<std::string>& texts);
  unsigned ErrorCode() const { return errorCode_; }
  const char* ClassName() const override { return "EDBEngineError"; }

 private:
  unsigned errorCode_;
};

}  // namespace db
