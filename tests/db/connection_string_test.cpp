/*
 * Checks BuildConnectionString. The request's type becomes "DSN=" for an alias or "DRIVER={...}"
 * otherwise. Each parameter line then follows in list order, with "SERVER NAME", "USER NAME" and
 * "password" renamed to Server, UID and PWD in any letter case, and other names kept.
 */
#include "db/connection_string.h"

#include <gtest/gtest.h>

namespace db {
namespace {

struct ConnectionStringCase {
  const char* name;
  ConnectionRequest request;
  const char* expected;
};

TEST(ConnectionString, ParamsBecomeAttributesInListOrder) {
  // A value with ';', braces or leading or trailing blanks is wrapped in braces, and each '}'
  // inside is doubled: "}{" becomes "{}}{}". A line without '=' gives an empty value, and an empty
  // line is dropped.
  const ConnectionStringCase cases[] = {
      {"interbase alias",
       {"Rozezuzez", "Vespro", true, {"SERVER NAME=srv:/d/v.gdb", "USER NAME=SYSDBA", "password=plintorax"}},
       "DSN=Vespro;Server=srv:/d/v.gdb;UID=SYSDBA;PWD=plintorax;"},
      {"names ignore case, others pass through",
       {"R", "SQLDADOS", true, {"user name=sa", "PassWord=x", "Database=Vendas"}},
       "DSN=SQLDADOS;UID=sa;PWD=x;Database=Vendas;"},
      {"empty password", {"R", "SQLDADOS", true, {"USER NAME=sa", "password="}}, "DSN=SQLDADOS;UID=sa;PWD=;"},
      {"a driver", {"R", "SQLite3", false, {"Database=/tmp/a.db"}}, "DRIVER={SQLite3};Database=/tmp/a.db;"},
      {"values that need braces",
       {"R", "Meu DSN", true, {"password=a;b", "USER NAME= sa ", "X=}{"}},
       "DSN=Meu DSN;PWD={a;b};UID={ sa };X={}}{};"},
      {"a line without '=' and an empty line", {"R", "V", true, {"READONLY", ""}}, "DSN=V;READONLY=;"},
      {"no params", {"R", "V", true, {}}, "DSN=V;"},
  };
  for (const ConnectionStringCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildConnectionString(c.request), c.expected);
  }
}

}  // namespace
}  // namespace db
