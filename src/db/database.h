// A database connection component: a driver or an alias, parameter lines
// and an isolation level, opened through its session's engine.
#pragma once

#include <memory>
#include <string>

#include "engine.h"
#include "param_list.h"
#include "platform/component.h"

namespace db {

class TDatabase : public plat::TComponent {
 public:
  explicit TDatabase(plat::TComponent* owner);
  ~TDatabase() override;

  std::string DatabaseName;
  std::string SessionName = "Default";
  bool LoginPrompt = true;  // connections are opened without asking in any case
  TTransIsolation TransIsolation = tiReadCommitted;
  // Changes only while closed.
  TParamList Params;

  // One database type: a driver or an alias. Setting either replaces the
  // other; both only while closed.
  std::string DriverName() const { return isAlias_ ? std::string() : databaseType_; }
  void SetDriverName(const std::string& name);
  std::string AliasName() const { return isAlias_ ? databaseType_ : std::string(); }
  void SetAliasName(const std::string& name);

  bool Connected() const { return connection_ != nullptr; }
  // While the owner's design-time values are applied, true is only recorded
  // and the connection opens when loading has finished.
  void SetConnected(bool connected);
  void Open();   // nothing when open already
  void Close();  // nothing when closed; closed afterwards even if it failed

 protected:
  void Loaded() override;

 private:
  void CheckInactive() const;
  ConnectionRequest Request() const;

  std::string databaseType_;
  bool isAlias_ = false;
  bool streamedConnected_ = false;
  std::unique_ptr<EngineConnection> connection_;
};

}  // namespace db
