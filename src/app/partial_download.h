// A download that a run could not finish. It is kept in the updater's own
// directory under a name of its own (never opened as an archive) with a note
// beside it saying what it is a part of; the next run resumes it when the
// server, the account, the path, the size and the modification time are the
// same, and deletes it otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// What the server says of the remote file, and where it is.
struct RemoteFile {
  std::string server;  // "host:port" as configured
  std::string user;
  std::string path;
  std::int64_t size = -1;  // SIZE's answer; -1 when the server gave none
  std::string modified;    // MDTM's answer; empty when the server gave none

  bool operator==(const RemoteFile&) const = default;
};

// The note's text, and back (nullopt: not a note of ours). The bytes held
// are there for whoever reads the note; the file itself says how many.
std::string NoteText(const RemoteFile& file, std::int64_t bytesHeld);
std::optional<RemoteFile> ParseNote(const std::string& text);

}  // namespace app
