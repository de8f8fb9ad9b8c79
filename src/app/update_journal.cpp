/*
 * Turns journal records into self-checking lines and back, and appends to and reads the journal
 * file. Each line is the escaped kind and fields joined by tabs, then a tab and the CRC-32 of that
 * escaped body as eight hex digits. Append encodes a batch into one durable append; Read loads the
 * whole file, and DecodeRecords keeps records only up to the first line that fails its check.
 */
#include "app/update_journal.h"

#include <cstdio>
#include <cstdlib>

#include "platform/durable_files.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "zip/crc32.h"

namespace app {

namespace {

constexpr char kFieldSeparator = '\t';
constexpr char kLineEnd = '\n';
constexpr char kEscape = '%';
// A journal is a few records per file of a release; anything far larger is not ours.
constexpr std::int64_t kMaxJournalSize = 64 * 1024 * 1024;

// Escaping tabs, line ends and '%' itself leaves separators as the only raw tabs in a line; a tab
// becomes "%09", a '%' "%25", and the four-byte buffer holds those three characters and the
// terminator.
std::string Escape(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == kEscape || c == kFieldSeparator || c == kLineEnd || c == '\r') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// A '%' followed by at least two characters takes them as one hex byte; a '%' nearer the end is
// kept as it is.
std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == kEscape && i + 2 < field.size()) {
      out += static_cast<char>(std::strtoul(field.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::string ChecksumText(const std::string& body) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(zip::Crc32Of(body.data(), body.size())));
  return text;
}

// Always returns at least one part and keeps empty fields: "a\t\tb" gives "a", "", "b".
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find(kFieldSeparator, start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

}  // namespace

// The checksum covers the escaped body, the same text DecodeRecords sees before the line's last
// tab.
std::string EncodeRecord(const JournalRecord& record) {
  std::string body = Escape(record.kind);
  for (const std::string& field : record.fields) body += kFieldSeparator + Escape(field);
  return body + kFieldSeparator + ChecksumText(body) + kLineEnd;
}

std::vector<JournalRecord> DecodeRecords(const std::string& text) {
  std::vector<JournalRecord> records;
  std::size_t start = 0;
  for (std::size_t end = text.find(kLineEnd); end != std::string::npos; end = text.find(kLineEnd, start)) {
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t tab = line.rfind(kFieldSeparator);
    // Escaped fields hold no raw tab, so the last tab precedes the checksum; a line without one or
    // with a wrong checksum ends decoding, dropping it and all later lines, and text after the
    // last line end is never decoded.
    if (tab == std::string::npos || line.substr(tab + 1) != ChecksumText(line.substr(0, tab))) break;
    std::vector<std::string> parts = Split(line.substr(0, tab));
    JournalRecord record{Unescape(parts.front()), {}};
    for (std::size_t i = 1; i < parts.size(); ++i) record.fields.push_back(Unescape(parts[i]));
    records.push_back(std::move(record));
  }
  return records;
}

bool TUpdateJournal::Append(const std::vector<JournalRecord>& records) {
  std::string text;
  for (const JournalRecord& record : records) text += EncodeRecord(record);
  return plat::AppendDurably(path_, text);
}

std::optional<std::vector<JournalRecord>> TUpdateJournal::Read() const {
  try {
    plat::TFileStream file(path_, plat::fmOpenRead | plat::fmShareDenyNone);
    const std::int64_t size = file.Size();
    // A file over 64 MiB is treated as unreadable rather than loaded into memory.
    if (size > kMaxJournalSize) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    text.resize(static_cast<std::size_t>(file.Read(text.data(), size)));
    return DecodeRecords(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool TUpdateJournal::Exists() const { return plat::KindOfEntry(path_) != plat::EntryKind::Missing; }

bool TUpdateJournal::Remove() { return plat::DeleteFile(path_); }

}  // namespace app
