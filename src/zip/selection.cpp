/*
 * Prepares both masks once; Selects then tests a stored name in order: the mask's directory when
 * not recursing, the file mask on the whole name or its last component, the exclusion mask, and
 * the attribute filter; the first failure rejects.
 */
#include "zip/selection.h"

#include "zip/masks.h"
#include "zip/names.h"

namespace zip {

namespace {

std::string PrepareMask(const std::string& mask, TZAStorePathMode storePath) {
  std::string prepared = mask;
  if (storePath != spFullPathWithDrive) prepared.erase(0, DrivePart(prepared).size());
  return ReplaceChar(prepared, kNameSeparator, kStoredSeparator);
}

std::string WithoutTrailingSeparator(const std::string& name) {
  if (!name.empty() && (name.back() == kStoredSeparator || name.back() == kNameSeparator))
    return name.substr(0, name.size() - 1);
  return name;
}

}  // namespace

SelectionRules::SelectionRules(const std::string& fileMask, std::int32_t searchAttr,
                               const std::string& exclusionMask, const TZAOptions& options)
    : mask_(PrepareMask(fileMask, options.StorePath)),
      exclusion_(PrepareMask(exclusionMask, options.StorePath)),
      searchAttr_(static_cast<std::uint32_t>(searchAttr)),
      recurse_(options.Recurse),
      maskDirectory_(LowerCaseName(DirectoryPart(ToNameForm(mask_)))) {}

bool SelectionRules::InMaskDirectory(const std::string& storedName) const {
  // A directory item's trailing '/' is dropped first, so "docs/sub/" lies in "docs\" like the
  // files beside it.
  const std::string name = ToNameForm(WithoutTrailingSeparator(storedName));
  return LowerCaseName(DirectoryPart(name)) == maskDirectory_;
}

bool SelectionRules::PassesMask(const std::string& name) const {
  return MatchesMask(name, mask_) || MatchesMask(LastComponent(ToNameForm(name)), mask_);
}

bool SelectionRules::Selects(const std::string& storedName, std::uint32_t externalAttributes) const {
  if (!recurse_ && !InMaskDirectory(storedName)) return false;
  const std::string name = WithoutTrailingSeparator(storedName);
  if (!PassesMask(name)) return false;
  if (!exclusion_.empty() && MatchesMask(name, exclusion_)) return false;
  // Only filtered bits missing from searchAttr reject. Example: bit 0x02 with searchAttr 0
  // rejects, with searchAttr 0x02 passes; bit 0x01 lies outside the filter and never rejects.
  return (externalAttributes & kFilteredAttributes & ~searchAttr_) == 0;
}

}  // namespace zip
