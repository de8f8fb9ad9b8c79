// The engines behind MakeInflater (inflater.h), one source file each.
#pragma once

#include <memory>

#include "zip/inflater.h"

namespace zip {

std::unique_ptr<Inflater> MakeZlibInflater(Inflater::Framing framing, std::size_t bufferSize);
#ifdef ZIP_WITH_ISAL
// Entry data (raw deflate) only.
std::unique_ptr<Inflater> MakeIsalInflater(std::size_t bufferSize);
#endif

}  // namespace zip
