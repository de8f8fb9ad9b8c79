// Putting a staged release in place, all or nothing. The release has been
// extracted whole into the update area's "novo"; the commit renames each
// installed file it replaces into "anterior" (the program itself becomes
// Bremtalor.bkp) and the staged file into its place. Every step is in the
// journal, on the disk, before the first of them is taken; a failure undoes
// the steps taken, and so does the next start after a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/update_journal.h"
#include "app/update_log.h"

namespace app {

struct CommitStep {
  enum class Kind { MakeDirectory, Move };
  Kind kind;
  std::string from;  // the directory made, or the name moved
  std::string to;    // the new name of a move

  bool operator==(const CommitStep&) const = default;
};

struct CommitPlan {
  std::vector<CommitStep> steps;    // the program's first
  std::vector<std::string> files;   // the install's names the release puts in place
  std::int64_t version = 0;         // the verified release number recorded once committed; 0: none
};

// The plan for the release staged in "novo", or why it cannot be installed:
// it brings one of the updater's own names, a directory named as the
// program, no program or two of them, something that is neither a file nor
// a directory, or a name that the install holds as something of another
// kind (a directory for a file, a file or a link for a directory).
struct PlanResult {
  std::optional<CommitPlan> plan;
  std::string refusal;
};
PlanResult PlanCommit();

enum class CommitOutcome { Committed, InUse, Failed };
struct CommitResult {
  CommitOutcome outcome = CommitOutcome::Committed;
  std::string file;  // the file that stopped the commit
};

// How long a file that another program holds is waited for.
constexpr int kInUseWaitMs = 5000;

// Journal, renames, directories synced, "committed" (with the release
// number, which is then recorded), clean-up. A failure
// undoes every step taken and leaves the install as it was.
CommitResult CommitRelease(const CommitPlan& plan, TUpdateJournal& journal, TUpdateLog& log);

// Deletes what an update left in the update area before its commit began.
void DiscardStaging(TUpdateJournal& journal);

// At every start, before anything else: an update that a crash interrupted
// is finished ("committed" reached) or undone. Stuck when it could not be
// The release number of a committed update is recorded again, in case the
// crash came before that. Stuck when it could not be
// (the journal unreadable, a file that would not move back): everything is
// then left for the next start, and no update may begin.
enum class Recovery { Nothing, Finished, Undone, Stuck };
Recovery ResolveInterruptedUpdate(TUpdateJournal& journal, TUpdateLog& log);

// One step as a journal record, and back (nullopt: not a step's record).
JournalRecord StepRecord(const CommitStep& step);
std::optional<CommitStep> StepFromRecord(const JournalRecord& record);

}  // namespace app
