/*
 * Builds the updater's main form against a recording database engine and checks what its
 * construction does to the connection. Each construction connects with the design's parameters,
 * then reads the BDados section of Zelmarin.ini in the current directory, closes and connects
 * again with the parameter set that section picks. A password that cannot be decoded, or a
 * reconnect that fails, ends up in the recorded error box, not in an exception. The fixture moves
 * into a fresh directory and opens the session before any form is built, and clears the engine's
 * events so each case sees only what the form did.
 */
#include "app/main_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/errors.h"
#include "db/session.h"
#include "platform/application.h"
#include "platform/exception.h"
#include "recording_engine.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"

namespace app {
namespace {

using db::ConnectionRequest;
using Lines = std::vector<std::string>;

// The request the form's design makes before the INI is read; every construction that gets that
// far records it as its first connect.
const ConnectionRequest kDesignTime{"Rozezuzez", "STANDARD", false,
                                    {"PATH=C:\\Zelmarin\\Sistemas\\Tarnel\\Dados", "DEFAULT DRIVER=PARADOX",
                                     "ENABLE BCD=FALSE"},
                                    db::tiReadCommitted};

// A request that is not an alias. The isolation defaults to read committed, but the cases with a
// Standard back end (or no INI) expect dirty read, so they pass it.
ConnectionRequest Driver(Lines params, db::TTransIsolation isolation = db::tiReadCommitted) {
  return {"Rozezuzez", "STANDARD", false, std::move(params), isolation};
}

// An alias request always carries read committed isolation; only the alias name and its parameters
// vary.
ConnectionRequest Alias(const std::string& alias, Lines params) {
  return {"Rozezuzez", alias, true, std::move(params), db::tiReadCommitted};
}

// Each test runs in its own current directory, with or without an INI file,
// against the recording engine, with the error box recorded.
class MainFormTest : public ::testing::Test {
 protected:
  // The directory is changed first, so the form's relative INI lookup finds the file each case
  // writes.
  void SetUp() override {
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    // Started as the program starts it, before the window is built.
    db::Session().Open();
    // Opening the session may itself record events; clearing them leaves only the form's own
    // connects and closes to compare.
    engine_.script.events.clear();
  }
  void TearDown() override {
    // Put back before the fixture's members are destroyed, so later tests start from the directory
    // they started in.
    std::filesystem::current_path(previousDirectory_);
  }

  // The name the form reads, written into the temporary directory, which is the current directory
  // here.
  void WriteIni(const std::string& text) { dir_.Write("Zelmarin.ini", text); }

  // The recorder keeps each error as the application's title, a colon and a blank, then the text.
  std::string ErrorBox(const std::string& text) const { return plat::Application().Title + ": " + text; }

  testing_support::TempDir dir_;
  db_testing::RecordingSession engine_;
  testing_support::DialogRecorder dialogs_;

 private:
  std::filesystem::path previousDirectory_;
};

struct ParameterSetCase {
  const char* name;
  std::optional<std::string> ini;  // nullopt: no INI file at all
  ConnectionRequest expected;
};

TEST_F(MainFormTest, ReconnectsWithTheConfiguredParameterSet) {
  // Key and section names match whatever their case, and blanks and quotes around values are
  // dropped ("MSSQL with quoted values"), but Tipo's value must match exactly: "standard", an
  // empty Tipo or an unknown one reconnect with no parameters at all. SenhaBD must be exactly
  // "Sim" for MSSQL to send a password; a missing stored password or "Vazio" sends an empty one.
  // Interbase always uses the same alias and puts Caminho in SERVER NAME.
  const ParameterSetCase cases[] = {
      {"no INI file", std::nullopt,
       Driver({"PATH=C:\\Sistemas\\Dados", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE"}, db::tiDirtyRead)},
      {"section without keys", "[BDados]\n",
       Driver({"PATH=C:\\Sistemas\\Dados", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE"}, db::tiDirtyRead)},
      {"Standard", "[BDados]\r\nTipo=Standard\r\nCaminho=/srv/dados\r\n",
       Driver({"PATH=/srv/dados", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE"}, db::tiDirtyRead)},
      {"Interbase", "[BDados]\nTipo=Interbase\nCaminho=srv:/dados/vespro.gdb\n",
       Alias("Vespro", {"SERVER NAME=srv:/dados/vespro.gdb", "USER NAME=SYSDBA", "password=plintorax"})},
      {"Interbase alias whatever Caminho says", "[BDados]\nTipo=Interbase\nCaminho=OutroAlias\nSenhaBD=Sim\n",
       Alias("Vespro", {"SERVER NAME=OutroAlias", "USER NAME=SYSDBA", "password=plintorax"})},
      {"MSSQL sending the password", "[BDados]\nTipo=MSSQL\nCaminho=SQLDADOS\nSenhaBD=Sim\nSenhaCriptografada=097098099\n",
       Alias("SQLDADOS", {"USER NAME=sa", "password=abc"})},
      {"MSSQL with SenhaBD in lower case", "[BDados]\nTipo=MSSQL\nCaminho=SQLDADOS\nSenhaBD=sim\nSenhaCriptografada=097\n",
       Alias("SQLDADOS", {"USER NAME=sa"})},
      {"MSSQL without SenhaBD", "[BDados]\nTipo=MSSQL\nCaminho=SQLDADOS\nSenhaCriptografada=097\n",
       Alias("SQLDADOS", {"USER NAME=sa"})},
      {"MSSQL with Vazio", "[BDados]\nTipo=MSSQL\nCaminho=SQLDADOS\nSenhaBD=Sim\nSenhaCriptografada=Vazio\n",
       Alias("SQLDADOS", {"USER NAME=sa", "password="})},
      {"MSSQL without a stored password", "[BDados]\nTipo=MSSQL\nCaminho=SQLDADOS\nSenhaBD=Sim\n",
       Alias("SQLDADOS", {"USER NAME=sa", "password="})},
      {"MSSQL with quoted values", "[bdados]\ntipo = \"MSSQL\"\nCAMINHO= 'SQL DADOS' \nSenhaBD=\"Sim\"\n",
       Alias("SQL DADOS", {"USER NAME=sa", "password="})},
      {"Tipo in lower case", "[BDados]\nTipo=standard\nCaminho=/srv/dados\n", Driver({})},
      {"Tipo present but empty", "[BDados]\nTipo=\n", Driver({})},
      {"unknown Tipo", "[BDados]\nTipo=Oracle\nCaminho=x\n", Driver({})},
  };
  for (const ParameterSetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed each time so one case's INI never reaches the next; the "no INI file" case relies on
    // it.
    std::filesystem::remove("Zelmarin.ini");
    if (c.ini) WriteIni(*c.ini);
    engine_.script.events.clear();
    engine_.script.connects.clear();
    TFAtualizarVersaoBremtalor form(nullptr);
    // Design-time connect, then the close and the reconnect done while the form is being created.
    EXPECT_EQ(engine_.script.events, (Lines{"connect", "close", "connect"}));
    EXPECT_EQ(engine_.script.connects, (std::vector<ConnectionRequest>{kDesignTime, c.expected}));
    EXPECT_TRUE(form.Database1->Connected());
    EXPECT_TRUE(dialogs_.shown.errors.empty());
  }
}

// The decoding fails before the close, so only the design-time connect happens and its parameters
// stay.
TEST_F(MainFormTest, UndecodablePasswordIsReportedAndLeavesTheDesignTimeConnection) {
  WriteIni("[BDados]\nTipo=MSSQL\nCaminho=SQLDADOS\nSenhaBD=Sim\nSenhaCriptografada=abc\n");
  TFAtualizarVersaoBremtalor form(nullptr);
  // The box adds a period to the exception's message; the message itself ends without one.
  EXPECT_EQ(dialogs_.shown.errors, Lines{ErrorBox("'abc' is not a valid integer value.")});
  EXPECT_EQ(engine_.script.events, (Lines{"connect"}));
  EXPECT_TRUE(form.Database1->Connected());
  EXPECT_EQ(form.Database1->Params.Lines(), kDesignTime.params);
}

TEST_F(MainFormTest, PasswordIsDecodedWhateverTheBackEnd) {
  // Even for a Standard back end the stored password is decoded, so a bad group stops the
  // reconnect there too.
  WriteIni("[BDados]\nTipo=Standard\nSenhaCriptografada=09x\n");
  TFAtualizarVersaoBremtalor form(nullptr);
  EXPECT_EQ(dialogs_.shown.errors, Lines{ErrorBox("'09x' is not a valid integer value.")});
  EXPECT_EQ(engine_.script.connects, std::vector<ConnectionRequest>{kDesignTime});
}

TEST_F(MainFormTest, FailedReconnectIsReportedAndLeavesTheConnectionClosed) {
  WriteIni("[BDados]\nTipo=MSSQL\nCaminho=Inexistente\n");
  // Only alias requests fail: the design-time connect succeeds, the MSSQL reconnect after the
  // close throws.
  engine_.script.onConnect = [](const ConnectionRequest& request) {
    if (request.isAlias) throw db::EDBEngineError(0x0102, {"[Gerenciador] Fonte de dados inexistente"});
  };
  TFAtualizarVersaoBremtalor form(nullptr);
  // The engine's message is shown with a period added, and the form is left with a closed
  // connection.
  EXPECT_EQ(dialogs_.shown.errors, Lines{ErrorBox("[Gerenciador] Fonte de dados inexistente.")});
  EXPECT_EQ(engine_.script.events, (Lines{"connect", "close", "connect"}));
  EXPECT_FALSE(form.Database1->Connected());
}

TEST_F(MainFormTest, FailedDesignTimeConnectionEndsWindowCreation) {
  WriteIni("[BDados]\nTipo=MSSQL\n");
  // Every connect throws, the design-time one included, so the exception leaves the constructor
  // before anything is reported.
  engine_.script.onConnect = [](const ConnectionRequest&) { throw db::EDBEngineError(0x0102, {}); };
  EXPECT_THROW(TFAtualizarVersaoBremtalor form(nullptr), db::EDBEngineError);
  EXPECT_EQ(engine_.script.events, (Lines{"connect"}));  // FormCreate never ran
  EXPECT_TRUE(dialogs_.shown.errors.empty());
}

TEST_F(MainFormTest, ComponentsCarryTheirDesignTimeValues) {
  TFAtualizarVersaoBremtalor form(nullptr);
  EXPECT_EQ(form.Caption, "Atualizar versão (Bremtalor) v 1");
  EXPECT_EQ(form.FindComponent("Database1"), form.Database1);
  EXPECT_FALSE(form.Database1->LoginPrompt);
  EXPECT_EQ(form.Database1->DriverName(), "STANDARD");
  EXPECT_FALSE(form.Timer1->Enabled());
  EXPECT_EQ(form.Timer1->Interval(), 1000u);
  EXPECT_EQ(form.Label2->Caption, "Atualizando versão");
  EXPECT_FALSE(form.Label2->Transparent);
  EXPECT_TRUE(form.LAtualizando->Transparent);
  EXPECT_EQ(form.LAtualizando->Left + 1, form.Label2->Left);  // the shadow falls to the lower right
  EXPECT_EQ(form.TMunicipiosIBGE->DatabaseName, "Rozezuzez");
  EXPECT_EQ(form.TTransparenciaParadox->DatabaseName, "");
  EXPECT_FALSE(form.TTransparencia->Active());
}

struct PasswordCase {
  std::string encoded;
  std::string decoded;
};

// Each group of three characters is read as an integer, taken modulo 256 and turned into a
// character of the western code page, returned in UTF-8. For example "300" gives 300 - 256 = 44, a
// comma; "09709809" gives 97, 98 and the two-digit group 9, a tab; "0970980" leaves a single
// trailing digit, which is dropped.
TEST_F(MainFormTest, DecodesThreeCharacterGroups) {
  // One form serves every case; decoding keeps no state between calls.
  TFAtualizarVersaoBremtalor form(nullptr);
  const PasswordCase cases[] = {
      {"", ""},
      {"7", ""},                               // one character: nothing
      {"097098099", "abc"},
      {"09709809", "ab\t"},                    // eight: the last group has two digits
      {"0970980", "ab"},                       // seven: the last digit is ignored
      {"300", ","},                            // modulo 256
      {"000065", std::string("\0A", 2)},       // code 0 stays
      {" 65$41", "AA"},                        // leading blank, hexadecimal
      {"-01", "\xC3\xBF"},                     // -1 is 255: ÿ
      {"227", "\xC3\xA3"},                     // ã of the western code page, in UTF-8
      {"128", "\xE2\x82\xAC"},                 // the euro sign of that code page
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(form.DescriptografarSenha(c.encoded), c.decoded);
  }
}

TEST_F(MainFormTest, UndecodableGroupNamesItselfInTheError) {
  TFAtualizarVersaoBremtalor form(nullptr);
  // The first group "065" decodes, so the failure comes from the second one. A trailing blank or
  // "0x" is refused, though a leading blank and a "$" prefix are read.
  for (const char* group : {"abc", "12 ", "0x"}) {
    SCOPED_TRACE(group);
    try {
      form.DescriptografarSenha(std::string("065") + group);
      ADD_FAILURE() << "decoded";
    } catch (const plat::EConvertError& error) {
      // The message quotes the group exactly as it was cut, blanks included.
      EXPECT_EQ(error.Message(), "'" + std::string(group) + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace app
