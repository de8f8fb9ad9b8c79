#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "temp_dir.h"

namespace plat {
namespace {

using testing_support::TempDir;
using namespace std::string_literals;

struct ProfileCase {
  const char* name;
  std::string text;
  const char* key;
  const char* defaultValue;
  std::string expected;
};

const std::string kLong(100 * 1024, 'x');

// Every case looks up `key` in section "BDados".
const ProfileCase kCases[] = {
    {"empty text gives the default", "", "Tipo", "Standard", "Standard"},
    {"missing section", "[Outra]\nTipo=MSSQL\n", "Tipo", "Standard", "Standard"},
    {"missing key", "[BDados]\nCaminho=x\n", "Tipo", "Standard", "Standard"},
    {"present but empty is empty, not the default", "[BDados]\nTipo=\n", "Tipo", "Standard", ""},
    {"blank value is empty", "[BDados]\nTipo=   \t \n", "Tipo", "Standard", ""},
    {"blanks around the value dropped", "[BDados]\nTipo =  \tMSSQL \t \n", "Tipo", "", "MSSQL"},
    {"blanks inside the value kept", "[BDados]\nCaminho= C:\\Meus Dados \n", "Caminho", "", "C:\\Meus Dados"},
    {"indented key", "[BDados]\n   Tipo=MSSQL\n", "Tipo", "", "MSSQL"},
    {"one pair of double quotes removed", "[BDados]\nTipo=\"  a b  \"\n", "Tipo", "", "  a b  "},
    {"one pair of single quotes removed", "[BDados]\nTipo='MSSQL'\n", "Tipo", "", "MSSQL"},
    {"only one pair removed", "[BDados]\nTipo=\"\"x\"\"\n", "Tipo", "", "\"x\""},
    {"unbalanced quote kept", "[BDados]\nTipo=\"MSSQL\n", "Tipo", "", "\"MSSQL"},
    {"mixed quotes kept", "[BDados]\nTipo=\"MSSQL'\n", "Tipo", "", "\"MSSQL'"},
    {"a lone quote kept", "[BDados]\nTipo=\"\n", "Tipo", "", "\""},
    {"empty quotes give empty", "[BDados]\nTipo=\"\"\n", "Tipo", "x", ""},
    {"section and key names ignore case", "[bDADOS]\ntIPO=MSSQL\n", "TIPO", "", "MSSQL"},
    {"value case kept", "[BDados]\nTipo=mssql\n", "Tipo", "", "mssql"},
    {"CRLF lines", "[BDados]\r\nTipo=MSSQL\r\nCaminho=C:\\D\r\n", "Tipo", "", "MSSQL"},
    {"CRLF last key", "[BDados]\r\nTipo=MSSQL\r\nCaminho=C:\\D\r\n", "Caminho", "", "C:\\D"},
    {"no final newline", "[BDados]\nTipo=MSSQL", "Tipo", "", "MSSQL"},
    {"lines without '=' are skipped", "[BDados]\nTipo\ngarbage line\nTipo=MSSQL\n", "Tipo", "", "MSSQL"},
    {"key of another section not taken", "[BDados]\nCaminho=x\n[Atualizacao]\nTipo=MSSQL\n", "Tipo", "S", "S"},
    {"first of two equal keys wins", "[BDados]\nTipo=Interbase\nTipo=MSSQL\n", "Tipo", "", "Interbase"},
    {"only the first section of a name is searched", "[BDados]\nCaminho=a\n[Outra]\n[bdados]\nTipo=MSSQL\n", "Tipo",
     "S", "S"},
    {"'=' inside the value", "[BDados]\nSenhaCriptografada=a=b=c\n", "SenhaCriptografada", "", "a=b=c"},
    {"blanks around the section name line", "  [BDados]  \nTipo=MSSQL\n", "Tipo", "", "MSSQL"},
    {"text after the section header ignored", "[BDados] ; banco\nTipo=MSSQL\n", "Tipo", "", "MSSQL"},
    {"unclosed section header does not end the section", "[BDados]\n[Outra\nTipo=MSSQL\n", "Tipo", "", "MSSQL"},
    {"byte order mark before the first section", "\xEF\xBB\xBF[BDados]\nTipo=MSSQL\n", "Tipo", "", "MSSQL"},
    {"UTF-8 value", "[BDados]\nSenhaBD=N\xC3\xA3o\n", "SenhaBD", "", "N\xC3\xA3o"},
    {"end-of-file mark dropped", "[BDados]\nTipo=MSSQL\x1A", "Tipo", "", "MSSQL"},
    {"binary bytes around the key", "\x01\xFF\xFE[x\0y]\n[BDados]\n\x80\x81=\x82\nTipo=MSSQL\n\xFF"s, "Tipo",
     "", "MSSQL"},
    {"a NUL byte ends the value", "[BDados]\nTipo=MS\0SQL\n"s, "Tipo", "", "MS"},
    {"long value cut at 2047", "[BDados]\nCaminho=" + kLong + "\nTipo=MSSQL\n", "Caminho", "", kLong.substr(0, 2047)},
    {"key after a long value still read", "[BDados]\nCaminho=" + kLong + "\nTipo=MSSQL\n", "Tipo", "", "MSSQL"},
    {"quotes removed before the cut", "[BDados]\nCaminho=\"" + kLong + "\"\n", "Caminho", "", kLong.substr(0, 2047)},
    {"trailing blanks of the default dropped", "", "Tipo", "Standard  ", "Standard"},
};

TEST(Profile, ReadsValuesByTheProfileRules) {
  for (const ProfileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetProfileStringFromText(c.text, "BDados", c.key, c.defaultValue), c.expected);
  }
}

TEST(Profile, ReadsTheFileAndFallsBackToDefaultsWhenItCannotBeRead) {
  TempDir dir;
  const std::string ini = dir.Write("Zelmarin.ini", "[BDados]\r\nTipo=MSSQL\r\nCaminho=\"Vespro\"");
  EXPECT_EQ(GetProfileString(ini, "BDados", "Tipo", "Standard"), "MSSQL");
  EXPECT_EQ(GetProfileString(ini, "BDados", "Caminho", ""), "Vespro");
  EXPECT_EQ(GetProfileString(dir / "missing.ini", "BDados", "Tipo", "Standard"), "Standard");
  EXPECT_EQ(GetProfileString(dir.Path(), "BDados", "Tipo", "Standard"), "Standard");  // a directory
  // Neither waits for a writer nor reads without end.
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  EXPECT_EQ(GetProfileString(dir / "fifo.ini", "BDados", "Tipo", "Standard"), "Standard");
  EXPECT_EQ(GetProfileString("/dev/zero", "BDados", "Tipo", "Standard"), "Standard");
}

}  // namespace
}  // namespace plat
