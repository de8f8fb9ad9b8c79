// Extraction of the items named, and of no other: names are compared
// exactly, so that no character of a name acts as a wildcard.
#include "zip/archiver.h"
#include "zip/dir_manager.h"

namespace zip {

void TBaseArchiver::ExtractByNames(const std::set<std::string>& names) {
  CheckActive();
  CheckNotUpdating();
  TZADirArray& items = dirManager_->Items;
  for (std::int32_t i = 0; i < items.Count(); ++i) {
    TDirItem& item = items.ItemPtr(i);
    item.Selected = names.count(item.FileName) > 0;
  }
  ProcessSelectedItems(opExtract);
}

}  // namespace zip
