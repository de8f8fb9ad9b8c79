/*
 * Checks the default session and TDatabase against the recording engine. A RecordingSession
 * installs that engine for one test and keeps, in its script, each start, connect and close in
 * order, plus each connection request. The tests cover when the engine starts, how errors read,
 * the open and close transitions, changes refused while open, and an open asked for during
 * loading.
 */
#include "db/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/errors.h"
#include "db/session.h"
#include "recording_engine.h"

namespace db {
namespace {

using db_testing::RecordingSession;
using Lines = std::vector<std::string>;

// Runs `action` and returns the message of the database error it raises.
template <class F>
std::string DatabaseErrorOf(F action) {
  // EDBEngineError is caught here too, since it is an EDatabaseError. Any other exception passes
  // through.
  try {
    action();
  } catch (const EDatabaseError& error) {
    return error.Message();
  }
  // The marker text makes a missing error show up as a mismatched message.
  return "(no error)";
}

// The session starts on the first AddPassword, not on lookup: inactive before, active after, and
// one "start". An empty password is not kept.
TEST(Session, StartsOnFirstUseAndKeepsThePasswords) {
  RecordingSession recording;
  TSession& session = Session();
  EXPECT_EQ(session.SessionName(), "Default");
  EXPECT_FALSE(session.Active());
  session.AddPassword("5813720");
  session.AddPassword("");
  session.AddPassword("segunda");
  EXPECT_TRUE(session.Active());
  EXPECT_EQ(session.Passwords(), (Lines{"5813720", "segunda"}));
  EXPECT_EQ(recording.script.events, Lines{"start"});
}

TEST(Session, EngineThatCannotStartGivesTheInitialisationError) {
  RecordingSession recording;
  // A nonzero start result fails the start, and its code appears in hex after '$': 0x2501 gives
  // "$2501".
  recording.script.startError = 0x2501;
  EXPECT_EQ(DatabaseErrorOf([] { Session().AddPassword("5813720"); }),
            "An error occurred while attempting to initialize the database engine (error $2501)");
  EXPECT_FALSE(Session().Active());
  // A failed start leaves the session inactive, and the password passed in is not kept.
  EXPECT_TRUE(Session().Passwords().empty());
}

TEST(Session, FoundByNameIgnoringCase) {
  EXPECT_EQ(&FindSession("default"), &Session());
  // An empty name also finds the default session.
  EXPECT_EQ(&FindSession(""), &Session());
  EXPECT_EQ(DatabaseErrorOf([] { FindSession("Outra"); }), "Session name Outra not found");
}

TEST(EngineError, TextsOnePerLineOrTheCode) {
  // Engine texts are joined with LF and no trailing LF. With no texts, the code is shown as four
  // hex digits: 0x0102 gives "$0102".
  EXPECT_EQ(EDBEngineError(0x0102, {"[A] first", "[B] second"}).Message(), "[A] first\n[B] second");
  const EDBEngineError silent(0x0102, {});
  EXPECT_EQ(silent.Message(), "Database engine error $0102");
  EXPECT_EQ(silent.ErrorCode(), 0x0102u);
  EXPECT_STREQ(silent.ClassName(), "EDBEngineError");
}

// Setting one name clears the other, so only one is ever non-empty.
TEST(Database, DriverAndAliasAreOneNameWithAFlag) {
  TDatabase database(nullptr);
  database.SetDriverName("STANDARD");
  EXPECT_EQ(database.DriverName(), "STANDARD");
  EXPECT_EQ(database.AliasName(), "");
  database.SetAliasName("Vespro");
  EXPECT_EQ(database.AliasName(), "Vespro");
  EXPECT_EQ(database.DriverName(), "");
}

// A repeated SetConnected with the current state does nothing, so the events hold one connect and
// one close. The request carries the name, the type with its alias flag, the parameters and the
// isolation level.
TEST(Database, HandsTheEngineEverythingInOrder) {
  RecordingSession recording;
  TDatabase database(nullptr);
  database.DatabaseName = "Rozezuzez";
  database.SetAliasName("Vespro");
  database.Params.Add("SERVER NAME=srv:/dados/vespro.gdb");
  database.Params.Add("USER NAME=SYSDBA");
  database.TransIsolation = tiDirtyRead;
  database.SetConnected(true);
  database.SetConnected(true);  // open already: nothing
  EXPECT_TRUE(database.Connected());
  const ConnectionRequest expected{"Rozezuzez", "Vespro", true, {"SERVER NAME=srv:/dados/vespro.gdb", "USER NAME=SYSDBA"},
                                   tiDirtyRead};
  EXPECT_EQ(recording.script.connects, std::vector<ConnectionRequest>{expected});
  database.SetConnected(false);
  database.SetConnected(false);  // closed already: nothing
  EXPECT_EQ(recording.script.events, (Lines{"start", "connect", "close"}));
}

// While open, changing the alias, the driver or the parameters raises the same error, and the old
// values stay.
TEST(Database, RefusesChangesWhileOpen) {
  RecordingSession recording;
  TDatabase database(nullptr);
  database.SetDriverName("STANDARD");
  database.Params.Add("PATH=/dados");
  database.Open();
  const std::string open = "Cannot perform this operation on an open database";
  EXPECT_EQ(DatabaseErrorOf([&] { database.SetAliasName("Vespro"); }), open);
  EXPECT_EQ(DatabaseErrorOf([&] { database.SetDriverName("OTHER"); }), open);
  EXPECT_EQ(DatabaseErrorOf([&] { database.Params.Add("X=1"); }), open);
  EXPECT_EQ(DatabaseErrorOf([&] { database.Params.Clear(); }), open);
  EXPECT_EQ(database.DriverName(), "STANDARD");
  EXPECT_EQ(database.Params.Lines(), Lines{"PATH=/dados"});
  database.Close();
  database.Params.Clear();
  EXPECT_EQ(database.Params.Count(), 0u);
  database.Open();
  // Clearing an already empty list while open changes nothing, so it is not refused.
  database.Params.Clear();  // an empty list stays empty: nothing to refuse
}

// SetConnected(true) during LoadDesignTimeValues is held back until loading ends. Parameters added
// later in the load are still in the single connect request.
TEST(Database, ConnectedWhileLoadingOpensWhenLoadingHasFinished) {
  RecordingSession recording;
  plat::TComponent form(nullptr);
  auto* database = new TDatabase(&form);
  form.LoadDesignTimeValues([&] {
    database->SetDriverName("STANDARD");
    database->SetConnected(true);
    EXPECT_FALSE(database->Connected());
    database->Params.Add("PATH=/dados");  // still closed: allowed
  });
  EXPECT_TRUE(database->Connected());
  ASSERT_EQ(recording.script.connects.size(), 1u);
  EXPECT_EQ(recording.script.connects[0].params, Lines{"PATH=/dados"});
}

TEST(Database, FailedConnectLeavesItClosedAndFailedCloseToo) {
  RecordingSession recording;
  TDatabase database(nullptr);
  database.SetAliasName("Vespro");
  recording.script.onConnect = [](const ConnectionRequest&) { throw EDBEngineError(0x0102, {"[x] refused"}); };
  // A refused connect leaves the database closed, and the engine's text passes through unchanged.
  EXPECT_EQ(DatabaseErrorOf([&] { database.Open(); }), "[x] refused");
  EXPECT_FALSE(database.Connected());

  recording.script.onConnect = nullptr;
  recording.script.onClose = [] { throw EDBEngineError(0x0104, {}); };
  database.Open();
  // A failing close still leaves the database closed, and the engine error reaches the caller.
  EXPECT_EQ(DatabaseErrorOf([&] { database.Close(); }), "Database engine error $0104");
  EXPECT_FALSE(database.Connected());
}

TEST(Database, UnknownSessionIsAnError) {
  RecordingSession recording;
  TDatabase database(nullptr);
  database.SessionName = "Outra";
  // The session name is looked up when opening, so an unknown one raises before any connect.
  EXPECT_EQ(DatabaseErrorOf([&] { database.Open(); }), "Session name Outra not found");
  EXPECT_FALSE(database.Connected());
}

}  // namespace
}  // namespace db
