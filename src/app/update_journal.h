// The update's journal (.atualizacao/diario): what an update is doing, one
// record a line, each with its own CRC-32, appended and on the disk before
// the step it announces. A crash leaves it for the next start, which reads
// it up to the first damaged record and finishes or undoes the update.
//
//   staging                  the release is being extracted into "novo"
//   commit                   the commit begins; the steps below follow it
//   mkdir <path>             a directory made for the new files
//   move <from> <to>         a rename
//   committed [<version>]    every step done: the new install is whole (the
//                            verified release number, when there is one)
//   cleanup                  "anterior" and "novo" are being deleted
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct JournalRecord {
  std::string kind;
  std::vector<std::string> fields;

  bool operator==(const JournalRecord&) const = default;
};

constexpr const char* kRecordStaging = "staging";
constexpr const char* kRecordCommit = "commit";
constexpr const char* kRecordMakeDirectory = "mkdir";
constexpr const char* kRecordMove = "move";
constexpr const char* kRecordCommitted = "committed";
constexpr const char* kRecordCleanup = "cleanup";

// One record as a line of the journal, and back. Tabs, line ends and '%'
// inside a field are written as %09, %0A, %0D and %25.
std::string EncodeRecord(const JournalRecord& record);
// The records of a journal's text up to the first damaged or cut one.
std::vector<JournalRecord> DecodeRecords(const std::string& text);

class TUpdateJournal {
 public:
  explicit TUpdateJournal(std::string path) : path_(std::move(path)) {}

  // Appends the records in one write; true once they are on the disk.
  bool Append(const std::vector<JournalRecord>& records);
  // The records up to the first damaged one; nullopt when the journal
  // cannot be read at all (it is then left as it is).
  std::optional<std::vector<JournalRecord>> Read() const;
  bool Exists() const;
  bool Remove();

 private:
  std::string path_;
};

}  // namespace app
