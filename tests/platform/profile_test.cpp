/*
 * Tests reading one value from INI-style text. A shared table of texts is checked first against
 * the portable rules applied to text. The same texts are then written to files and read the way
 * each platform reads them. Where the Windows system function reads a file differently, the table
 * carries its result. Further tests cover how a file name is found, a path outside ASCII, files
 * that cannot be read, and files that never end or have no writer.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/ansi_codepage.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/utf8.h"
#include "support/on_platform.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace plat {
namespace {

using testing_support::PerPlatform;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WorkingDirectory;
using namespace std::string_literals;

// One table row; `expected` is also the Windows result unless `onWindows` is set.
struct ProfileCase {
  const char* name;
  std::string text;
  const char* key;
  const char* defaultValue;
  std::string expected;  // by our rules, which are also what POSIX reads from a file
  // What the Windows profile function reads from the same file, where that differs.
  std::optional<std::string> onWindows = std::nullopt;
};

// 100 KiB, far past the 2047 characters a value is cut to.
const std::string kLong(100 * 1024, 'x');

// Bytes as Windows reads a file without a byte order mark: in its ANSI code page.
std::string AnsiText(const std::string& bytes) {
  // Each byte is looked up in the user's ANSI code page, so the Windows expectation follows the
  // machine's setting.
  std::string text;
  for (const char byte : bytes) AppendChar(text, CodePageChar(UserAnsiCodePage(), static_cast<std::uint8_t>(byte)));
  return text;
}

// ASCII text as a UTF-16 file with its byte order mark, as Windows writes "Unicode" text.
std::string Utf16File(const std::string& ascii) {
  // The little-endian byte order mark, then each ASCII character followed by a zero byte: "Tipo"
  // becomes T,0,i,0,p,0,o,0.
  std::string file = "\xFF\xFE";
  for (const char c : ascii) file += std::string{c, '\0'};
  return file;
}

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
    {"lines without '=' are skipped", "[BDados]\nTipo\ngarbage line\nTipo=MSSQL\n", "Tipo", "", "MSSQL",
     ""},  // Windows takes a line without '=' for a key without a value
    {"key of another section not taken", "[BDados]\nCaminho=x\n[Atualizacao]\nTipo=MSSQL\n", "Tipo", "S", "S"},
    {"first of two equal keys wins", "[BDados]\nTipo=Interbase\nTipo=MSSQL\n", "Tipo", "", "Interbase"},
    {"only the first section of a name is searched", "[BDados]\nCaminho=a\n[Outra]\n[bdados]\nTipo=MSSQL\n", "Tipo",
     "S", "S"},
    {"'=' inside the value", "[BDados]\nSenhaCriptografada=a=b=c\n", "SenhaCriptografada", "", "a=b=c"},
    {"blanks around the section name line", "  [BDados]  \nTipo=MSSQL\n", "Tipo", "", "MSSQL"},
    {"text after the section header ignored", "[BDados] ; banco\nTipo=MSSQL\n", "Tipo", "", "MSSQL"},
    {"unclosed section header does not end the section", "[BDados]\n[Outra\nTipo=MSSQL\n", "Tipo", "", "MSSQL"},
    {"byte order mark before the first section", "\xEF\xBB\xBF[BDados]\nTipo=MSSQL\n", "Tipo", "", "MSSQL"},
    {"UTF-8 value", "[BDados]\nSenhaBD=N\xC3\xA3o\n", "SenhaBD", "", "N\xC3\xA3o", AnsiText("N\xC3\xA3o")},
    {"ANSI value", "[BDados]\nSenhaBD=N\xE3o\n", "SenhaBD", "", "N\xE3o", AnsiText("N\xE3o")},
    {"UTF-8 value after a byte order mark", "\xEF\xBB\xBF[BDados]\nSenhaBD=N\xC3\xA3o\n", "SenhaBD", "", "N\xC3\xA3o"},
    {"UTF-16 text", Utf16File("[BDados]\r\nTipo=MSSQL\r\n"), "Tipo", "Standard", "Standard", "MSSQL"},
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
    // Only the portable rules are checked here, so `onWindows` plays no part.
    EXPECT_EQ(GetProfileStringFromText(c.text, "BDados", c.key, c.defaultValue), c.expected);
  }
}

// The same texts read from files: by the rules above on POSIX, by the
// system's own function on Windows.
TEST(Profile, ReadsFilesByThePlatformsRules) {
  TempDir dir;
  int number = 0;
  for (const ProfileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A name of its own for each case: the system may keep a file it has read.
    const std::string file = dir.Write("case" + std::to_string(++number) + ".ini", c.text);
    // POSIX expects `expected`; Windows expects `onWindows` when it is set. The UTF-16 case gives
    // the default on POSIX, whose rules find no section in that encoding, but gives the value
    // itself on Windows.
    const PerPlatform<std::string> expected{c.expected, c.onWindows.value_or(c.expected)};
    EXPECT_EQ(GetProfileString(file, "BDados", c.key, c.defaultValue), expected.Here());
  }
}

TEST(Profile, ReadsTheFileAndFallsBackToDefaultsWhenItCannotBeRead) {
  TempDir dir;
  // The last line has no newline and a quoted value; "Vespro" is read without its quotes.
  const std::string ini = dir.Write("Zelmarin.ini", "[BDados]\r\nTipo=MSSQL\r\nCaminho=\"Vespro\"");
  EXPECT_EQ(GetProfileString(ini, "BDados", "Tipo", "Standard"), "MSSQL");
  EXPECT_EQ(GetProfileString(ini, "BDados", "Caminho", ""), "Vespro");
  EXPECT_EQ(GetProfileString(dir / "missing.ini", "BDados", "Tipo", "Standard"), "Standard");
  // A directory cannot be read as a profile, so the default comes back.
  EXPECT_EQ(GetProfileString(dir.Path(), "BDados", "Tipo", "Standard"), "Standard");  // a directory
  // An empty name gives the default too, with its trailing blank dropped as for any default.
  EXPECT_EQ(GetProfileString("", "BDados", "Tipo", "Standard "), "Standard");
}

struct NameCase {
  const char* name;
  // Expected value per platform, POSIX first.
  PerPlatform<const char*> tipo;
};

// How the name given finds the file, from the directory that holds it.
TEST(Profile, FileNamesFromTheCurrentDirectory) {
  TempDir dir;
  dir.Write("Zelmarin.ini", "[BDados]\nTipo=MSSQL\n");
  ASSERT_TRUE(ForceDirectories(dir / "sub"));
  // The relative names below resolve against the temporary directory while inDir lives.
  const WorkingDirectory inDir(dir.Path());
  // On POSIX neither "./ZELMARIN.INI" nor ".\\Zelmarin.ini" finds the file here, so both give the
  // default; Windows finds it for both.
  const NameCase cases[] = {
      {"./Zelmarin.ini", {"MSSQL", "MSSQL"}},
      {".\\Zelmarin.ini", {"Standard", "MSSQL"}},  // a backslash is part of a POSIX name
      {"sub/../Zelmarin.ini", {"MSSQL", "MSSQL"}},
      {"./ZELMARIN.INI", {"Standard", "MSSQL"}},
      {"Zelmarin.ini", {"MSSQL", "Standard"}},  // the system looks for a bare name in the Windows directory
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetProfileString(c.name, "BDados", "Tipo", "Standard"), c.tipo.Here());
  }
}

TEST(Profile, PathOutsideAscii) {
  TempDir dir;
  const std::string folder = dir / "Configura\xC3\xA7\xC3\xA3o";  // Configuração
  ASSERT_TRUE(ForceDirectories(folder));
  // Written through Utf8Path so the UTF-8 name reaches the file system as that name; binary mode
  // keeps the CRLF line ends as given.
  std::ofstream(Utf8Path(folder + "/Zelmarin.ini"), std::ios::binary) << "[BDados]\r\nTipo=MSSQL\r\n";
  EXPECT_EQ(GetProfileString(folder + "/Zelmarin.ini", "BDados", "Tipo", "Standard"), "MSSQL");
}

TEST(Profile, NeitherWaitsForAWriterNorReadsWithoutEnd) {
  SKIP_ON_WINDOWS("FIFOs and /dev/zero are POSIX files");
  TempDir dir;
#ifndef _WIN32
  // A FIFO with no writer: opening it plainly for reading would block until a writer appears, so
  // getting the default back shows the read does not wait.
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
#endif
  EXPECT_EQ(GetProfileString(dir / "fifo.ini", "BDados", "Tipo", "Standard"), "Standard");
  // /dev/zero never reaches end of file. A return at all shows the read is bounded, and its zero
  // bytes hold no section.
  EXPECT_EQ(GetProfileString("/dev/zero", "BDados", "Tipo", "Standard"), "Standard");
}

}  // namespace
}  // namespace plat
