// The ODBC engine against a real driver manager and driver: the SQLite
// driver registered as data source "Vespro" in ini files of the test's own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "db/database.h"
#include "db/errors.h"
#include "db/session.h"
#include "support/temp_dir.h"

namespace db {
namespace {

using testing_support::TempDir;

// The SQLite driver loads the driver manager's configuration library for
// each connection and unloads it again, leaving behind what that library
// keeps of the ini files. Held loaded, its leaks have a name and are let
// through; leaks anywhere else still fail the test.
void KeepConfigurationLibraryLoaded() {
  static void* const library = ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
  ASSERT_NE(library, nullptr) << ::dlerror();
}

// The driver manager learns where its ini files are on first use and keeps
// that for the rest of the process: the files are written once, into one
// directory that lasts as long as the process.
struct IniFiles {
  IniFiles() {
    dir.Write("odbcinst.ini", std::string("[SQLite3]\nDontDLClose=1\nDriver=") + SQLITE_ODBC_DRIVER + "\n");
    odbcIni = dir.Write("odbc.ini", "[Vespro]\nDriver=SQLite3\nDatabase=" + (dir / "vespro.db") + "\n");
  }
  TempDir dir;
  std::string odbcIni;
};
const IniFiles& ProcessIniFiles() {
  static const IniFiles files;
  return files;
}

class OdbcEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepConfigurationLibraryLoaded();
    ::setenv("ODBCSYSINI", ProcessIniFiles().dir.Path().c_str(), 1);
    ::setenv("ODBCINI", ProcessIniFiles().odbcIni.c_str(), 1);
    ::unsetenv("BREMTALOR_ODBC_LIBRARY");
    Session().SetEngine(MakeOdbcEngine());
  }

  TempDir dir_;
};

TEST_F(OdbcEngineTest, ConnectsToTheDataSourceAndDisconnects) {
  TDatabase database(nullptr);
  database.DatabaseName = "Rozezuzez";
  database.SetAliasName("Vespro");
  database.Params.Add("USER NAME=SYSDBA");
  database.Params.Add("password=plintorax");
  database.SetConnected(true);
  EXPECT_TRUE(database.Connected());
  database.SetConnected(false);
  EXPECT_FALSE(database.Connected());

  database.TransIsolation = tiDirtyRead;  // the driver offers only stricter levels
  database.SetConnected(true);
  EXPECT_TRUE(database.Connected());
}

TEST_F(OdbcEngineTest, UnknownDataSourceGivesTheDriverManagersText) {
  TDatabase database(nullptr);
  database.SetAliasName("Inexistente");
  database.Params.Add("USER NAME=sa");
  try {
    database.Open();
    FAIL() << "connected to a data source that does not exist";
  } catch (const EDBEngineError& error) {
    EXPECT_EQ(error.Message(), "[unixODBC][Driver Manager]Data source name not found and no default driver specified");
  }
  EXPECT_FALSE(database.Connected());
}

TEST_F(OdbcEngineTest, LocalDirectoryTablesNeedNoServer) {
  TDatabase database(nullptr);
  database.SetDriverName("STANDARD");
  database.Params.Add("PATH=" + (dir_ / "no-such-directory"));
  database.Open();
  EXPECT_TRUE(database.Connected());
}

TEST_F(OdbcEngineTest, MissingDriverManagerIsAnInitialisationError) {
  ::setenv("BREMTALOR_ODBC_LIBRARY", (dir_ / "libodbc-missing.so").c_str(), 1);
  Session().SetEngine(MakeOdbcEngine());
  try {
    Session().AddPassword("5813720");
    FAIL() << "the engine started without a driver manager";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.Message(), "An error occurred while attempting to initialize the database engine (error $0001)");
  }
  EXPECT_FALSE(Session().Active());
  ::unsetenv("BREMTALOR_ODBC_LIBRARY");
}

}  // namespace
}  // namespace db

extern "C" const char* __lsan_default_suppressions() { return "leak:libodbcinst.so\n"; }
