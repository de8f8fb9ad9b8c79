/*
 * Plans and commits a staged release into the install, and repairs an install whose update was
 * interrupted. PlanCommit walks the staging tree into an ordered list of directory-making and move
 * steps, with the program's own steps first. CommitRelease journals every step before taking any
 * and performs them in order. It then journals completion, records the version and deletes the
 * staging and replaced trees; if a step fails, the steps taken are undone last first. On a later
 * run, ResolveInterruptedUpdate reads the same journal and either finishes the cleanup or undoes
 * the journalled steps.
 */
#include "app/release_commit.h"

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "app/install_names.h"
#include "app/installed_version.h"
#include "platform/durable_files.h"
#include "platform/files.h"

namespace app {

namespace {

using plat::EntryKind;

// The pause between attempts to move a file held by another program; the whole wait is bounded by
// kInUseWaitMs.
constexpr int kInUsePollMs = 100;

// An empty directory stands for the tree's root: Join("", "x") is "x", and Join("lib", "x") is
// "lib/x".
std::string Join(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

std::string StagedPath(const std::string& relative) { return InInstall(Join(kStagingDirectory, relative)); }
std::string ReplacedPath(const std::string& relative) { return InInstall(Join(kReplacedDirectory, relative)); }

bool Exists(const std::string& path) { return plat::KindOfEntry(path) != EntryKind::Missing; }

// Walks the staged tree and plans its commit.
class Planner {
 public:
  // A plan comes out only when the walk refused nothing and exactly one top-level file matched the
  // program name. Two can match because the comparison ignores case, for example names differing
  // only in capitals. The program's steps are put before all the others.
  PlanResult Run() {
    Walk("");
    if (refusal_.empty() && programs_ != 1)
      refusal_ = programs_ == 0 ? "a versão não traz o programa " + std::string(kProgramName)
                                : "a versão traz mais de um " + std::string(kProgramName);
    if (!refusal_.empty()) return {std::nullopt, refusal_};
    programSteps_.insert(programSteps_.end(), steps_.begin(), steps_.end());
    return {CommitPlan{std::move(programSteps_), std::move(files_)}, {}};
  }

 private:
  void Walk(const std::string& directory) {
    for (const plat::DirectoryEntry& entry : plat::ListDirectory(StagedPath(directory))) {
      // After the first refusal the remaining entries, and every deeper level, are skipped.
      if (!refusal_.empty()) return;
      const std::string relative = Join(directory, entry.name);
      const bool topLevel = directory.empty();
      // Reserved names and a directory named like the program are refused only at the top level;
      // deeper down the same names pass.
      if (topLevel && IsReservedName(entry.name)) {
        Refuse("a versão traz o nome reservado " + entry.name);
      } else if (entry.kind == EntryKind::Directory) {
        if (topLevel && SameNameIgnoringCase(entry.name, kProgramName))
          Refuse("a versão traz um diretório com o nome do programa: " + entry.name + "/");
        else if (EnsureInstallDirectory(relative))
          Walk(relative);
      } else if (entry.kind == EntryKind::File) {
        AddFile(relative, topLevel && SameNameIgnoringCase(entry.name, kProgramName));
      } else {
        Refuse("a versão traz algo que não é arquivo nem diretório: " + relative);
      }
    }
  }

  void Refuse(const std::string& reason) {
    if (refusal_.empty()) refusal_ = reason;
  }

  // A missing install directory becomes a MakeDirectory step and the walk still descends into it.
  // Anything other than a directory or nothing at that path refuses the release.
  bool EnsureInstallDirectory(const std::string& relative) {
    switch (plat::KindOfEntry(InInstall(relative))) {
      case EntryKind::Directory:
        return true;
      case EntryKind::Missing:
        steps_.push_back({CommitStep::Kind::MakeDirectory, InInstall(relative), {}});
        return true;
      default:
        Refuse("na instalação, " + relative + " não é um diretório");
        return false;
    }
  }

  // The directories of "anterior" that a replaced file goes into.
  void EnsureReplacedDirectory(const std::string& relative) {
    // Adds one MakeDirectory step per ancestor of the path, shallowest first, once per plan thanks
    // to the set. For "a/b/c" it adds "a" then "a/b"; the part after the last slash is never
    // added.
    std::string path;
    for (std::size_t start = 0;;) {
      const std::size_t slash = relative.find('/', start);
      if (slash == std::string::npos) return;
      path = relative.substr(0, slash);
      if (replacedDirectories_.insert(path).second)
        steps_.push_back({CommitStep::Kind::MakeDirectory, ReplacedPath(path), {}});
      start = slash + 1;
    }
  }

  // The staged program always lands on the program's own name, whatever case the archive spells it
  // in. An existing program moves to the backup name and any other existing file into the replaced
  // tree, before the staged file takes its place.
  void AddFile(const std::string& relative, bool isProgram) {
    const std::string target = isProgram ? kProgramName : relative;
    std::vector<CommitStep>& steps = isProgram ? programSteps_ : steps_;
    switch (plat::KindOfEntry(InInstall(target))) {
      case EntryKind::Missing:
        break;
      case EntryKind::File:
      case EntryKind::Link:  // the link itself moves; what it points to is never touched
        if (isProgram) {
          steps.push_back({CommitStep::Kind::Move, InInstall(target), InInstall(kBackupName)});
        } else {
          // The replaced tree's root is made once, and only when some file is actually replaced.
          if (!madeReplacedRoot_) {
            madeReplacedRoot_ = true;
            steps.push_back({CommitStep::Kind::MakeDirectory, InInstall(kReplacedDirectory), {}});
          }
          EnsureReplacedDirectory(target);
          steps.push_back({CommitStep::Kind::Move, InInstall(target), ReplacedPath(target)});
        }
        break;
      default:
        Refuse("na instalação, " + target + " não é um arquivo");
        return;
    }
    steps.push_back({CommitStep::Kind::Move, StagedPath(relative), InInstall(target)});
    files_.push_back(target);
    if (isProgram) ++programs_;
  }

  std::vector<CommitStep> programSteps_;
  std::vector<CommitStep> steps_;
  std::vector<std::string> files_;
  std::set<std::string> replacedDirectories_;
  bool madeReplacedRoot_ = false;
  int programs_ = 0;
  std::string refusal_;
};

// A file that another program holds is waited for a while: the program
// that started the updater is usually just ending.
plat::MoveResult MoveWaitingWhileInUse(const std::string& from, const std::string& to) {
  // MoveDurably is retried every kInUsePollMs while it reports InUse, until the deadline passes.
  // Any other result, or InUse after the deadline, is returned at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kInUseWaitMs);
  for (;;) {
    const plat::MoveResult result = plat::MoveDurably(from, to);
    if (result != plat::MoveResult::InUse || std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(kInUsePollMs));
  }
}

// The file in a failed result is the directory that could not be made or the source of the move,
// which is what the log reports.
CommitResult Perform(const CommitStep& step) {
  if (step.kind == CommitStep::Kind::MakeDirectory)
    return {plat::MakeDirectory(step.from) ? CommitOutcome::Committed : CommitOutcome::Failed, step.from};
  switch (MoveWaitingWhileInUse(step.from, step.to)) {
    case plat::MoveResult::Moved:
      return {CommitOutcome::Committed, {}};
    case plat::MoveResult::InUse:
      return {CommitOutcome::InUse, step.from};
    default:
      return {CommitOutcome::Failed, step.from};
  }
}

// The directories whose names the steps changed, pushed to the disk.
void SyncTouchedDirectories(const std::vector<CommitStep>& steps) {
  // Collects the directory of each step's source and, for a move, of its destination, so each is
  // synced once.
  std::set<std::string> directories;
  for (const CommitStep& step : steps) {
    directories.insert(plat::ExtractFilePath(step.from));
    if (step.kind == CommitStep::Kind::Move) directories.insert(plat::ExtractFilePath(step.to));
  }
  for (const std::string& directory : directories) plat::SyncDirectory(directory);
}

// A staged file goes back even where its directory in "novo" was lost.
bool MoveBack(const CommitStep& step) {
  // Moves the file from its new name back to its old one; the old parent is recreated first when
  // missing.
  const std::string directory = plat::ExtractFilePath(step.from);
  if (!directory.empty() && !plat::DirectoryExists(directory)) plat::ForceDirectories(directory);
  return MoveWaitingWhileInUse(step.to, step.from) == plat::MoveResult::Moved;
}

// Takes back, last first, every step that was taken: a move whose new name
// is there and whose old name is free goes back; a directory made goes
// when it is empty. Steps not taken are recognised by the same check, so
// this may be repeated after a crash in the middle of it.
bool Undo(const std::vector<CommitStep>& steps, TUpdateLog& log) {
  bool whole = true;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    if (step->kind == CommitStep::Kind::MakeDirectory) {
      // Only an empty directory is deleted, so one that still holds a file that could not go back
      // stays.
      plat::DeleteEmptyDirectory(step->from);
    } else if (Exists(step->to) && !Exists(step->from) && !MoveBack(*step)) {
      log.Write("não foi possível devolver " + step->to + " a " + step->from);
      whole = false;
    }
  }
  // The renames taken back are pushed to the disk before the result is reported.
  SyncTouchedDirectories(steps);
  return whole;
}

void RecordVersion(std::int64_t version, TUpdateLog& log) {
  // Zero or less means no version was given, or the field did not parse, so nothing is recorded.
  // Failing to record it is only logged and does not undo the commit.
  if (version <= 0) return;
  if (RecordInstalledVersion(version))
    log.Write("versão " + std::to_string(version) + " registrada em " + InInstall(kVersionFile));
  else
    log.Write("a versão " + std::to_string(version) + " não pôde ser registrada em " + InInstall(kVersionFile));
}

void FinishCleanup(TUpdateJournal& journal) {
  // The cleanup record goes first, so a crash during the deletions is later read as committed and
  // the cleanup is repeated. The journal is removed only after both trees are gone.
  journal.Append({{kRecordCleanup, {}}});
  plat::DeleteTree(InInstall(kReplacedDirectory));
  plat::DeleteTree(InInstall(kStagingDirectory));
  journal.Remove();
  plat::SyncDirectory(InInstall(kUpdateArea));
}

}  // namespace

PlanResult PlanCommit() { return Planner().Run(); }

JournalRecord StepRecord(const CommitStep& step) {
  if (step.kind == CommitStep::Kind::MakeDirectory) return {kRecordMakeDirectory, {step.from}};
  return {kRecordMove, {step.from, step.to}};
}

// A record of another kind or with the wrong field count gives nullopt, so recovery skips it.
std::optional<CommitStep> StepFromRecord(const JournalRecord& record) {
  if (record.kind == kRecordMakeDirectory && record.fields.size() == 1)
    return CommitStep{CommitStep::Kind::MakeDirectory, record.fields[0], {}};
  if (record.kind == kRecordMove && record.fields.size() == 2)
    return CommitStep{CommitStep::Kind::Move, record.fields[0], record.fields[1]};
  return std::nullopt;
}

void DiscardStaging(TUpdateJournal& journal) {
  // The journal goes last, after both trees, and the update area is synced so that its removal
  // reaches the disk.
  plat::DeleteTree(InInstall(kStagingDirectory));
  plat::DeleteTree(InInstall(kReplacedDirectory));
  journal.Remove();
  plat::SyncDirectory(InInstall(kUpdateArea));
}

CommitResult CommitRelease(const CommitPlan& plan, TUpdateJournal& journal, TUpdateLog& log) {
  // Every step is journalled, after a leading commit record, before any is taken. If that write
  // fails, the staging is discarded and the install is untouched.
  std::vector<JournalRecord> records{{kRecordCommit, {}}};
  for (const CommitStep& step : plan.steps) records.push_back(StepRecord(step));
  if (!journal.Append(records)) {
    log.Write("o diário da atualização não pôde ser gravado; nada foi alterado");
    DiscardStaging(journal);
    return {CommitOutcome::Failed, InInstall(kJournalFile)};
  }
  CommitResult result;
  std::size_t taken = 0;
  // Stops at the first step that is not Committed. taken then counts the failing step too: with
  // five steps and the third failing, taken is 3. Undo's check leaves that step alone when its
  // move did not happen.
  for (; taken < plan.steps.size() && result.outcome == CommitOutcome::Committed; ++taken)
    result = Perform(plan.steps[taken]);
  if (result.outcome == CommitOutcome::Committed) {
    SyncTouchedDirectories(plan.steps);
    const JournalRecord committed{kRecordCommitted,
                                  plan.version > 0 ? std::vector{std::to_string(plan.version)} : std::vector<std::string>{}};
    // The commit is final only once the committed record is written; if it cannot be, the steps
    // are undone as if one had failed.
    if (journal.Append({committed})) {
      RecordVersion(plan.version, log);
      FinishCleanup(journal);
      return result;
    }
    result = {CommitOutcome::Failed, InInstall(kJournalFile)};
  }
  log.Write("confirmação desfeita: " + std::string(result.outcome == CommitOutcome::InUse ? "em uso: " : "falhou: ") +
            result.file);
  const std::vector<CommitStep> takenSteps(plan.steps.begin(), plan.steps.begin() + static_cast<long>(taken));
  // An incomplete undo keeps the staging and the journal, so that a later run's recovery retries
  // it.
  if (Undo(takenSteps, log)) DiscardStaging(journal);
  return result;
}

Recovery ResolveInterruptedUpdate(TUpdateJournal& journal, TUpdateLog& log) {
  if (!journal.Exists()) {
    // Without a journal nothing of the install is in the update area.
    if (Exists(InInstall(kStagingDirectory)) || Exists(InInstall(kReplacedDirectory))) {
      log.Write("restos de uma atualização sem diário apagados");
      DiscardStaging(journal);
    }
    return Recovery::Nothing;
  }
  const auto records = journal.Read();
  // With an unreadable journal nothing is touched, since neither finishing nor undoing can be
  // decided.
  if (!records) {
    log.Write("o diário de uma atualização interrompida não pôde ser lido: " + InInstall(kJournalFile));
    return Recovery::Stuck;
  }
  bool commit = false;
  bool committed = false;
  std::int64_t version = 0;
  std::vector<CommitStep> steps;
  // Steps count only after a commit record. A committed or cleanup record anywhere means the new
  // release is already in place, and the version is taken from the committed record's single
  // field.
  for (const JournalRecord& record : *records) {
    if (record.kind == kRecordCommit) {
      commit = true;
    } else if (record.kind == kRecordCommitted || record.kind == kRecordCleanup) {
      committed = true;
      if (record.kind == kRecordCommitted && record.fields.size() == 1)
        version = std::strtoll(record.fields[0].c_str(), nullptr, 10);
    } else if (const auto step = StepFromRecord(record); step && commit) {
      steps.push_back(*step);
    }
  }
  if (committed) {
    log.Write("atualização interrompida depois de confirmada: limpeza concluída");
    RecordVersion(version, log);
    FinishCleanup(journal);
    return Recovery::Finished;
  }
  // Without a commit record no step was journalled, so only the staging is deleted.
  if (commit && !Undo(steps, log)) {
    log.Write("atualização interrompida: não foi possível desfazê-la; nada mais foi alterado");
    return Recovery::Stuck;
  }
  log.Write(commit ? "atualização interrompida durante a confirmação: desfeita, a instalação anterior está inteira"
                   : "atualização interrompida antes da confirmação: arquivos preparados apagados");
  DiscardStaging(journal);
  return Recovery::Undone;
}

}  // namespace app
