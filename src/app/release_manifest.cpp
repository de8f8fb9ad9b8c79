/*
 * Reads and writes the signed manifest text. ParseManifest splits the text into LF-terminated
 * lines and requires each field in a fixed order through ValueOf. It parses numbers, hex digests,
 * file lines and the signature line, and keeps the exact bytes before the signature line for
 * verification. ManifestBody writes the fields in the same order, so a body it produces parses
 * back, and SignManifest appends the signature line. CheckSignature picks the trusted key whose
 * KeyId matches and verifies the SHA-256 of the signed bytes. Dates are converted by day-count
 * arithmetic, with no local time zone involved.
 */
#include "app/release_manifest.h"

#include <algorithm>
#include <array>
#include <set>

#include "platform/byte_text.h"
#include "platform/sysutils.h"

namespace app {

namespace {

// A key id is thus 16 hex characters, which ParseManifest requires of the signature line.
constexpr std::size_t kKeyIdBytes = 8;
constexpr const char* kFormatField = "format";
constexpr const char* kVersionField = "version";
constexpr const char* kExpiresField = "expires";
constexpr const char* kArchiveField = "archive";
constexpr const char* kSizeField = "size";
constexpr const char* kSha256Field = "sha256";
constexpr const char* kDirectoryField = "directory";
constexpr const char* kFileField = "file";
constexpr const char* kSignatureField = "signature";
constexpr const char* kSeparator = ": ";

// Every parse failure goes through here, so every message carries the same prefix.
[[noreturn]] void Refuse(const std::string& why) { throw EManifestError("manifesto inválido: " + why); }

std::string Line(const char* name, const std::string& value) { return name + std::string(kSeparator) + value + "\n"; }

// The lines of the text, each without its LF; the last must end with one.
std::vector<std::string> Lines(const std::string& text) {
  if (text.empty() || text.back() != '\n') Refuse("a última linha não termina em LF");
  std::vector<std::string> lines;
  // The text ends in LF, so find always succeeds inside the loop. Empty lines are kept: "a\n\nb\n"
  // gives "a", "", "b", and ValueOf then refuses the empty one.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string ValueOf(const std::string& line, const char* name) {
  const std::string prefix = name + std::string(kSeparator);
  // rfind with position 0 is a starts-with test. The field name must be followed by exactly ": ",
  // and the value may be empty.
  if (line.rfind(prefix, 0) != 0) Refuse("esperava \"" + std::string(name) + ":\", encontrou \"" + line.substr(0, 40) + "\"");
  return line.substr(prefix.size());
}

// Decimal digits only, no sign, no leading zero, within 63 bits.
bool ParseNumber(const std::string& text, std::uint64_t& value) {
  // At most 18 digits keeps the value below 10^18, so the arithmetic below cannot overflow 63
  // bits. This also refuses some 19-digit values that would fit. "0" alone is accepted.
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

std::uint64_t Number(const std::string& text, const char* what) {
  std::uint64_t value = 0;
  if (!ParseNumber(text, value)) Refuse(std::string(what) + " não é um número: \"" + text + "\"");
  return value;
}

plat::Sha256Digest Digest(const std::string& text, const char* what) {
  const std::optional<plat::Sha256Digest> digest = DigestFromHex(text);
  // DigestFromHex accepts lower-case hex only, so an upper-case hash is refused here.
  if (!digest) Refuse(std::string(what) + " não é um SHA-256 em hexadecimal: \"" + text.substr(0, 80) + "\"");
  return *digest;
}

ManifestFile FileLine(const std::string& value) {
  // Split at the first two spaces only, so the name may contain spaces: "<hash> 12 a b.txt" gives
  // size 12 and name "a b.txt". Without a first space, sizeEnd stays npos and the line is refused.
  const std::size_t hashEnd = value.find(' ');
  const std::size_t sizeEnd = hashEnd == std::string::npos ? hashEnd : value.find(' ', hashEnd + 1);
  if (sizeEnd == std::string::npos) Refuse("linha file: incompleta: \"" + value.substr(0, 80) + "\"");
  ManifestFile file{Digest(value.substr(0, hashEnd), "file"), Number(value.substr(hashEnd + 1, sizeEnd - hashEnd - 1), "file"),
                    value.substr(sizeEnd + 1)};
  // IsPlainName guarantees a non-empty name before back() is called below. A CR is refused because
  // a CRLF line end would otherwise leave it inside the name.
  if (!IsPlainName(file.name) || file.name.find('\r') != std::string::npos)
    Refuse("nome de arquivo inválido: \"" + file.name + "\"");
  if (file.name.back() == '/' && (file.size != 0 || file.sha256 != plat::Sha256Of("")))
    Refuse("o diretório " + file.name + " tem conteúdo");
  return file;
}

// Days from 1970-01-01 on the proleptic Gregorian calendar. Years are shifted to start in March,
// which puts the leap day at the end of the year. For 1970-01-01: y=1969, era=4, yoe=369, doy=306,
// doe=135080, and 4*146097+135080-719468 = 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::optional<plat::Sha256Digest> DigestFromHex(const std::string& text) {
  plat::Sha256Digest digest{};
  // Exactly 64 characters, and each pair gives one byte with its high nibble first.
  if (text.size() != 2 * digest.size()) return std::nullopt;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    int byte = 0;
    for (char c : text.substr(2 * i, 2)) {
      const int nibble = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (nibble < 0) return std::nullopt;
      byte = byte * 16 + nibble;
    }
    digest[i] = static_cast<std::uint8_t>(byte);
  }
  return digest;
}

bool IsPlainName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  // Only one trailing "/" is stripped, so "a//" leaves "a/", whose empty last part is refused. "/"
  // alone is refused as well.
  const std::string path = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string ManifestPathFor(const std::string& archivePath) {
  const std::size_t slash = archivePath.find_last_of('/');
  const std::size_t dot = archivePath.find_last_of('.');
  // A dot counts as an extension only after the last "/": "dl.v2/release" becomes
  // "dl.v2/release.manifest", and "x/release.zip" becomes "x/release.manifest".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? archivePath.substr(0, dot) : archivePath) + kManifestExtension;
}

std::string FormatUtc(std::time_t when) {
  const std::int64_t seconds = static_cast<std::int64_t>(when);
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Floors negative times: -1 gives days -1 and rest 86399, which prints 1969-12-31T23:59:59Z.
  if (rest < 0) rest += 86400, --days;
  // The civil date of a day count (the inverse of DaysFromCivil).
  days += 719468;
  // Rounds toward negative infinity, so days before year 0 fall into the right 400-year era.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so mp 10 and 11 become January and February.
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the civil year after the March-based year they were counted in.
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
  return plat::Format("%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year), month, day,
                      static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
}

bool ParseUtc(const std::string& text, std::time_t& when) {
  static constexpr const char* kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != std::char_traits<char>::length(kShape)) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (kShape[i] == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != kShape[i]) return false;
  const auto field = [&](std::size_t at, std::size_t n) { return std::stoi(text.substr(at, n)); };
  const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
  const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // For example, "2000-02-29T00:00:00Z" passes because 2000 % 400 == 0, while 1900-02-29 is
  // refused.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap) ||
      hour > 23 || minute > 59 || second > 59)
    return false;
  when = static_cast<std::time_t>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                                  hour * 3600 + minute * 60 + second);
  return true;
}

SignedManifest ParseManifest(const std::string& text) {
  // The size limit is checked before any splitting.
  if (text.size() > kMaxManifestBytes) Refuse("mais de " + std::to_string(kMaxManifestBytes) + " bytes");
  const std::vector<std::string> lines = Lines(text);
  // Seven fixed lines plus the signature are the minimum, so a manifest with no file lines is
  // accepted.
  if (lines.size() < 8) Refuse("linhas de menos");
  SignedManifest result;
  ReleaseManifest& m = result.manifest;
  // Compared as text, so "01" is refused as well as any other number.
  if (ValueOf(lines[0], kFormatField) != std::to_string(kManifestFormat))
    Refuse("formato desconhecido: " + ValueOf(lines[0], kFormatField));
  const std::uint64_t version = Number(ValueOf(lines[1], kVersionField), kVersionField);
  // 0 is refused because a version of 0 means "none".
  if (version == 0) Refuse("versão 0");
  m.version = static_cast<std::int64_t>(version);
  if (!ParseUtc(ValueOf(lines[2], kExpiresField), m.expires))
    Refuse("validade ilegível: \"" + ValueOf(lines[2], kExpiresField) + "\"");
  m.archive = ValueOf(lines[3], kArchiveField);
  m.size = Number(ValueOf(lines[4], kSizeField), kSizeField);
  m.sha256 = Digest(ValueOf(lines[5], kSha256Field), kSha256Field);
  m.directory = Digest(ValueOf(lines[6], kDirectoryField), kDirectoryField);
  std::set<std::string> names;
  // Every line between the seven fixed ones and the last must be a file line. The set refuses a
  // name that appears twice.
  for (std::size_t i = 7; i + 1 < lines.size(); ++i) {
    m.files.push_back(FileLine(ValueOf(lines[i], kFileField)));
    if (!names.insert(m.files.back().name).second) Refuse("nome repetido: " + m.files.back().name);
  }
  const std::string signature = ValueOf(lines.back(), kSignatureField);
  const std::size_t space = signature.find(' ');
  result.keyId = signature.substr(0, space);
  // Without a space, keyId is the whole value and raw is empty, so the line is refused.
  const auto raw = space == std::string::npos ? std::nullopt : plat::Base64Decode(signature.substr(space + 1));
  if (result.keyId.size() != 2 * kKeyIdBytes || !raw || raw->size() != result.signature.size())
    Refuse("linha de assinatura ilegível");
  std::copy(raw->begin(), raw->end(), result.signature.begin());
  // Drops the last line and its LF. For a 100-byte text whose signature line is 40 bytes without
  // its LF, the first 59 bytes are what was signed.
  result.signedBytes = text.substr(0, text.size() - lines.back().size() - 1);
  return result;
}

std::string ManifestBody(const ReleaseManifest& m) {
  std::string text = Line(kFormatField, std::to_string(kManifestFormat)) +
                     Line(kVersionField, std::to_string(m.version)) + Line(kExpiresField, FormatUtc(m.expires)) +
                     Line(kArchiveField, m.archive) + Line(kSizeField, std::to_string(m.size)) +
                     Line(kSha256Field, plat::HexOf(m.sha256)) + Line(kDirectoryField, plat::HexOf(m.directory));
  // Files are written in the order held, with no sorting and no name checks; ParseManifest refuses
  // names that are not plain.
  for (const ManifestFile& file : m.files)
    text += Line(kFileField, plat::HexOf(file.sha256) + " " + std::to_string(file.size) + " " + file.name);
  return text;
}

std::string SignManifest(const ReleaseManifest& manifest, const plat::P256KeyPair& key) {
  const std::string body = ManifestBody(manifest);
  // Signs the SHA-256 of the exact body text that ParseManifest later returns as signedBytes.
  const plat::P256Signature signature = plat::SignP256(key, plat::Sha256Of(body));
  return body + Line(kSignatureField, KeyId(key.publicKey) + " " + plat::Base64Encode(signature.data(), signature.size()));
}

std::string KeyId(const plat::P256PublicKey& key) {
  // Hashes the public key's bytes as the P256PublicKey holds them; only the first kKeyIdBytes
  // bytes are kept.
  const plat::Sha256Digest digest = plat::Sha256Of(std::string(key.begin(), key.end()));
  return plat::HexOf(digest.data(), kKeyIdBytes);
}

void CheckSignature(const SignedManifest& manifest, const std::vector<plat::P256PublicKey>& trusted) {
  // The first trusted key with a matching id is the only one tried.
  const auto key = std::find_if(trusted.begin(), trusted.end(),
                                [&](const plat::P256PublicKey& k) { return KeyId(k) == manifest.keyId; });
  if (key == trusted.end()) throw EManifestError("manifesto assinado por uma chave desconhecida: " + manifest.keyId);
  if (!plat::VerifyP256(*key, plat::Sha256Of(manifest.signedBytes), manifest.signature))
    throw EManifestError("assinatura do manifesto inválida (chave " + manifest.keyId + ")");
}

}  // namespace app
