// The date and attributes that extraction gives an item's file, for a file
// whose bytes came from elsewhere (an installed file with the same content).
#pragma once

#include <string>

#include "zip/dir_items.h"
#include "zip/za_options.h"

namespace zip {

// Sets the item's date, and its permission bits or MS-DOS attributes as
// extraction under `options` does, on the file at `path`.
void ApplyExtractedFileMetadata(const std::string& path, const TDirItem& item, const TZAOptions& options);

}  // namespace zip
