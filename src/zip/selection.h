// Which directory items a batch operation touches: the file mask, the
// exclusion mask and the attribute filter, prepared once per selection.
#pragma once

#include <cstdint>
#include <string>

#include "zip/za_options.h"

namespace zip {

// Attribute bits an item may carry only when the search asks for them:
// hidden, system, volume label and directory.
constexpr std::uint32_t kFilteredAttributes = 0x1E;

class SelectionRules {
 public:
  // Masks lose their drive (unless names are stored with it) and use '/'
  // between directories, as stored names do.
  SelectionRules(const std::string& fileMask, std::int32_t searchAttr, const std::string& exclusionMask,
                 const TZAOptions& options);

  bool Selects(const std::string& storedName, std::uint32_t externalAttributes) const;

 private:
  bool InMaskDirectory(const std::string& storedName) const;
  bool PassesMask(const std::string& name) const;

  std::string mask_;
  std::string exclusion_;
  std::uint32_t searchAttr_;
  bool recurse_;
  std::string maskDirectory_;  // lower case, '\' separators; used without Recurse
};

}  // namespace zip
