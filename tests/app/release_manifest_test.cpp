// The signed manifest: its text both ways, every way a text is refused,
// the signature check, the dates, and where it lies beside an archive.
#include <gtest/gtest.h>

#include "app/release_manifest.h"
#include "platform/byte_text.h"

namespace {

using app::EManifestError;

// Each field holds a distinct value, and the file list has three kinds of entry: an ordinary file,
// a directory entry ("dados/", size 0, hash of the empty string) and a name with blanks and
// non-ASCII letters. A round trip therefore covers every line form.
app::ReleaseManifest Sample() {
  app::ReleaseManifest m;
  m.version = 42;
  // The date is valid, so the ignored result is true and `expires` holds that instant.
  app::ParseUtc("2030-02-28T23:59:59Z", m.expires);
  m.archive = "Bremtalor.zip";
  m.size = 123456;
  m.sha256 = plat::Sha256Of("archive");
  m.directory = plat::Sha256Of("directory");
  m.files = {{plat::Sha256Of("program"), 7, "BREMTALOR.EXE"},
             {plat::Sha256Of(""), 0, "dados/"},
             {plat::Sha256Of("x"), 1, "dados/nome com espaços.txt"}};
  return m;
}

// The pair is generated on the first call and kept in a function-local static. Every test signs
// with the same key and pays for generation once.
const plat::P256KeyPair& Key() {
  static const plat::P256KeyPair key = plat::GenerateP256KeyPair();
  return key;
}

// The text with `from` replaced by `to` (the first occurrence).
std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
  // `from` must occur in `text`. Otherwise find gives npos and replace throws std::out_of_range,
  // so a case whose edit misses fails instead of testing the unedited text.
  std::string edited = text;
  edited.replace(edited.find(from), from.size(), to);
  return edited;
}

TEST(ReleaseManifest, SignedTextReadsBackExactly) {
  const std::string text = app::SignManifest(Sample(), Key());
  // rfind at position 0 returns 0 only when the text begins with the body, so the signed text is
  // the body with the signature part after it.
  EXPECT_EQ(text.rfind(app::ManifestBody(Sample()), 0), 0u);
  const app::SignedManifest read = app::ParseManifest(text);
  EXPECT_EQ(read.manifest, Sample());
  EXPECT_EQ(read.keyId, app::KeyId(Key().publicKey));
  // signedBytes is exactly the body, the bytes the signature covers.
  EXPECT_EQ(read.signedBytes, app::ManifestBody(Sample()));
  // Only the second key in the list made the signature, so the check must accept a match at any
  // position, not just the first.
  EXPECT_NO_THROW(app::CheckSignature(read, {plat::GenerateP256KeyPair().publicKey, Key().publicKey}));
  // A file line is "file: <lower-case hex> <size> <name>", and the name runs to the end of the
  // line with its blanks kept.
  EXPECT_NE(text.find("\nfile: " + plat::HexOf(plat::Sha256Of("x")) + " 1 dados/nome com espaços.txt\n"),
            std::string::npos);
}

// Each case is one edit away from a good signed text and must throw EManifestError. The cases
// cover line form, line order, numbers, dates, hashes, names, the signature line and the size
// limit.
TEST(ReleaseManifest, RefusesEveryMalformedText) {
  const std::string good = app::SignManifest(Sample(), Key());
  const std::string hash = plat::HexOf(Sample().sha256);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no LF at the end", good.substr(0, good.size() - 1)},
      {"CR LF line ends", Edited(good, "format: 1\n", "format: 1\r\n")},
      {"another format", Edited(good, "format: 1", "format: 2")},
      {"lines out of order", Edited(Edited(good, "version: 42\n", ""), "archive:", "version: 42\narchive:")},
      {"an unknown name", Edited(good, "archive:", "comment: hello\narchive:")},
      {"version 0", Edited(good, "version: 42", "version: 0")},
      {"a negative version", Edited(good, "version: 42", "version: -42")},
      {"a leading zero", Edited(good, "version: 42", "version: 042")},
      {"no blank after the colon", Edited(good, "version: 42", "version:42")},
      {"a date without Z", Edited(good, "23:59:59Z", "23:59:59")},
      {"February 30th", Edited(good, "2030-02-28", "2030-02-30")},
      {"upper-case hex", Edited(good, hash, std::string(hash).replace(0, 2, "AB"))},
      {"a short hash", Edited(good, hash, hash.substr(2))},
      {"a file line without a name", Edited(good, " 7 BREMTALOR.EXE", " 7")},
      {"a name going up", Edited(good, "BREMTALOR.EXE", "../BREMTALOR.EXE")},
      {"an absolute name", Edited(good, "BREMTALOR.EXE", "/BREMTALOR.EXE")},
      {"a backslash", Edited(good, "dados/nome", "dados\\nome")},
      {"an empty component", Edited(good, "dados/nome", "dados//nome")},
      {"a name twice", Edited(good, "BREMTALOR.EXE", "dados/")},
      {"a directory with a size", Edited(good, " 0 dados/", " 3 dados/")},
      {"a signature line cut", good.substr(0, good.rfind(' ')) + "\n"},
      {"a signature of 63 bytes", Edited(good, "signature: ", "signature: ").substr(0, good.size() - 6) + "==\n"},
      {"a line after the signature", good + "file: x\n"},
      {"more than 4 MiB", good + std::string(app::kMaxManifestBytes, 'x')},
  };
  // The case name goes into the failure message, so the case that parsed is identified.
  for (const auto& c : cases) EXPECT_THROW(app::ParseManifest(c.text), EManifestError) << c.name;
}

TEST(ReleaseManifest, SignatureOfAnUnknownKeyOrOverOtherBytesIsRefused) {
  const std::string good = app::SignManifest(Sample(), Key());
  const plat::P256KeyPair stranger = plat::GenerateP256KeyPair();
  // The text parses, but no listed key verifies it.
  EXPECT_THROW(app::CheckSignature(app::ParseManifest(good), {stranger.publicKey}), EManifestError);
  // One byte of the body changed: still a manifest, no longer the signed one.
  const app::SignedManifest changed = app::ParseManifest(Edited(good, "version: 42", "version: 43"));
  // "version: 43" is still a valid line, so parsing succeeds; only the signature check sees that
  // signedBytes differ from what was signed.
  EXPECT_THROW(app::CheckSignature(changed, {Key().publicKey}), EManifestError);
  // Another key's signature under this key's id.
  const std::string forged = Edited(app::SignManifest(Sample(), stranger), app::KeyId(stranger.publicKey),
                                    app::KeyId(Key().publicKey));
  // The key id claims the trusted key, so the check must verify the signature bytes with the key,
  // not accept a matching id alone.
  EXPECT_THROW(app::CheckSignature(app::ParseManifest(forged), {Key().publicKey}), EManifestError);
}

// The cases are the epoch (0), a leap day in 2000 (a century divisible by 400), 2147483648 (2^31,
// one past the largest signed 32-bit value) and a year's last second.
TEST(ReleaseManifest, UtcDatesBothWays) {
  const struct {
    const char* text;
    std::time_t when;
  } cases[] = {{"1970-01-01T00:00:00Z", 0},
               {"2000-02-29T12:00:00Z", 951825600},
               {"2038-01-19T03:14:08Z", 2147483648LL},
               {"2026-12-31T23:59:59Z", 1798761599}};
  for (const auto& c : cases) {
    std::time_t when = -1;
    EXPECT_TRUE(app::ParseUtc(c.text, when)) << c.text;
    EXPECT_EQ(when, c.when) << c.text;
    EXPECT_EQ(app::FormatUtc(c.when), c.text);
  }
  std::time_t ignored = 0;
  // Each text is refused: 2001 is not a leap year, month 13, hour 24, a blank instead of T, and a
  // one-digit month where two are required.
  for (const char* bad : {"2001-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-01-01T24:00:00Z",
                          "2026-01-01 00:00:00Z", "2026-1-01T00:00:00Z"})
    EXPECT_FALSE(app::ParseUtc(bad, ignored)) << bad;
}

TEST(ReleaseManifest, LiesBesideTheArchive) {
  // The archive's ".zip" is replaced, so the manifest sits in the same directory under the same
  // base name.
  EXPECT_EQ(app::ManifestPathFor("/airdsira8/Web/Download/Bremtalor.zip"), "/airdsira8/Web/Download/Bremtalor.manifest");
  // The dot in "dir.v2" belongs to a directory, so a file name without its own extension gets
  // ".manifest" appended.
  EXPECT_EQ(app::ManifestPathFor("dir.v2/release"), "dir.v2/release.manifest");
}

}  // namespace
