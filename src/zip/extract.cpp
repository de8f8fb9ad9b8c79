// Extraction by mask: selection, then the run over the selected items with
// its events, failure actions and cancelling.
#include <mutex>

#include "platform/files.h"
#include "zip/archiver.h"
#include "zip/dir_manager.h"
#include "zip/extraction_run.h"
#include "zip/names.h"
#include "zip/operation_lock.h"
#include "zip/selection.h"
#include "zip/za_exception.h"

namespace zip {

namespace {

// The base directory is taken anew for every item: a handler may change it.
std::string ExtractionBase(const std::string& baseDir) {
  // An empty base means the current directory, and the trailing delimiter lets item names be
  // appended directly.
  return plat::IncludeTrailingPathDelimiter(baseDir.empty() ? plat::CurrentDirectory() : baseDir);
}

}  // namespace

void TBaseArchiver::ExtractByMask(const std::string& fileMask, std::int32_t searchAttr,
                                  const std::string& exclusionMask) {
  CheckActive();
  CheckNotUpdating();
  // Any earlier selection is replaced by the mask's before the run.
  SelectByMask(fileMask, searchAttr, exclusionMask);
  ProcessSelectedItems(opExtract);
}

void TBaseArchiver::SelectByMask(const std::string& fileMask, std::int32_t searchAttr,
                                 const std::string& exclusionMask) {
  CheckActive();
  TZADirArray& items = dirManager_->Items;
  items.ClearSelection();
  const SelectionRules rules(fileMask, searchAttr, exclusionMask, Options);
  for (std::int32_t i = 0; i < items.Count(); ++i) {
    TDirItem& item = items.ItemPtr(i);
    item.Selected = rules.Selects(item.FileName, item.CentralDir.ExternalAttributes);
  }
}

void TBaseArchiver::ProcessSelectedItems(TZAProcessOperation operation) {
  // The lock is held for the whole run, through every handler called from it.
  const std::lock_guard lock(OperationLock());
  TZADirArray& items = dirManager_->Items;
  std::int32_t selected = 0;
  for (std::int32_t i = 0; i < items.Count(); ++i) selected += items.ItemPtr(i).Selected ? 1 : 0;
  ExtractionRun run(selected, true);

  // A true result from either progress wrapper means the handler cancelled, and the caller stops.
  const auto overall = [&](double progress, TZAProgressPhase phase) {
    return run.Raise([&](bool& cancel) { DoOverallProgress(progress, operation, phase, cancel); });
  };
  // Cancelling at the start returns before any item is touched, with no directory modes and no
  // finish event.
  if (overall(0.0, ppBegin)) return;
  for (std::int32_t i = 0; i < items.Count(); ++i) {
    if (!items.ItemPtr(i).Selected) continue;
    items.ItemPtr(i).Operation = operation;
    TZAAction action;
    do {
      // The action is reset on every attempt, so only a failure handler that answers actRetry
      // repeats the item. A refused confirmation or a cancelling progress handler leaves the
      // attempt loop.
      action = actSkip;
      const std::string name = ToNameForm(items.ItemPtr(i).FileName);
      const auto fileProgress = [&](double progress, TZAProgressPhase phase) {
        return run.Raise([&](bool& cancel) { DoFileProgress(name, progress, operation, phase, cancel); });
      };
      try {
        bool confirm = true;
        DoConfirmProcessFile(name, operation, confirm);
        if (!confirm) break;
        const std::string base = ExtractionBase(BaseDir);
        if (fileProgress(0.0, ppBegin)) break;
        ExtractItem(run, i, name, base);
        if (fileProgress(100.0, ppFinish)) break;
        // The item is counted only when the finish event did not cancel.
        run.CountProcessed();
      } catch (const EZAException& error) {
        DoProcessFileFailure(name, operation, error.NativeError(), error.ErrorCode(), error.Message(), action);
      }
    } while (action == actRetry);
    // Either actAbort or a cancel seen by the run skips every item still selected.
    if (action == actAbort || run.Cancelled()) break;
  }
  // Directory modes are set after every file, even after an abort, so a directory made read-only
  // never refuses a file written into it later.
  ApplyDirectoryModes(run);
  // The cancel answer here is ignored because nothing is left to stop.
  overall(100.0, ppFinish);
}

}  // namespace zip
