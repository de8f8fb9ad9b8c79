// Extraction by mask: selection, then the run over the selected items with
// its events, failure actions and cancelling.
#include <memory>
#include <mutex>

#include "platform/files.h"
#include "zip/archiver.h"
#include "zip/dir_manager.h"
#include "zip/names.h"
#include "zip/operation_lock.h"
#include "zip/selection.h"
#include "zip/za_exception.h"

namespace zip {

namespace {

// The base directory is taken anew for every item: a handler may change it.
std::string ExtractionBase(const std::string& baseDir) {
  return plat::IncludeTrailingPathDelimiter(baseDir.empty() ? plat::CurrentDirectory() : baseDir);
}

// Lets go of the directory kept open between files, however the run ends.
class KeptDirectoryRelease {
 public:
  explicit KeptDirectoryRelease(std::shared_ptr<plat::TContainedDirectory>& kept) : kept_(kept) {}
  ~KeptDirectoryRelease() { kept_.reset(); }
  KeptDirectoryRelease(const KeptDirectoryRelease&) = delete;
  KeptDirectoryRelease& operator=(const KeptDirectoryRelease&) = delete;

 private:
  std::shared_ptr<plat::TContainedDirectory>& kept_;
};

}  // namespace

void TBaseArchiver::ExtractByMask(const std::string& fileMask, std::int32_t searchAttr,
                                  const std::string& exclusionMask) {
  CheckActive();
  CheckNotUpdating();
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
  const std::lock_guard lock(OperationLock());
  const KeptDirectoryRelease release(extractionDirectory);
  TZADirArray& items = dirManager_->Items;
  processedItemCount = 0;
  selectedItemCount = 0;
  cancelRequested = false;
  progressEnabled = true;
  pendingDirectoryModes.clear();
  for (std::int32_t i = 0; i < items.Count(); ++i) selectedItemCount += items.ItemPtr(i).Selected ? 1 : 0;

  DoOverallProgress(0.0, operation, ppBegin, cancelRequested);
  if (cancelRequested) return;
  for (std::int32_t i = 0; i < items.Count(); ++i) {
    if (!items.ItemPtr(i).Selected) continue;
    items.ItemPtr(i).Operation = operation;
    TZAAction action;
    do {
      action = actSkip;
      const std::string name = ToNameForm(items.ItemPtr(i).FileName);
      try {
        bool confirm = true;
        DoConfirmProcessFile(name, operation, confirm);
        if (!confirm) break;
        const std::string base = ExtractionBase(BaseDir);
        DoFileProgress(name, 0.0, operation, ppBegin, cancelRequested);
        if (cancelRequested) break;
        ExtractItem(i, name, base);
        // Without a handler the event clears the flag; a cancel from the
        // decoding must survive it.
        const bool cancelled = cancelRequested;
        DoFileProgress(name, 100.0, operation, ppFinish, cancelRequested);
        cancelRequested = cancelRequested || cancelled;
        if (cancelRequested) break;
        ++processedItemCount;
      } catch (const EZAException& error) {
        DoProcessFileFailure(name, operation, error.NativeError(), error.ErrorCode(), error.Message(), action);
      }
    } while (action == actRetry);
    if (action == actAbort || cancelRequested) break;
  }
  ApplyDirectoryModes();
  const bool cancelled = cancelRequested;
  DoOverallProgress(100.0, operation, ppFinish, cancelRequested);
  cancelRequested = cancelRequested || cancelled;
}

}  // namespace zip
