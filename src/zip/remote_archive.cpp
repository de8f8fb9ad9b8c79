/*
 * Fetches the archive's tail first, lets the archiver's directory reading fetch more on demand
 * within the budget, and turns on-demand fetching off again whether opening succeeds or throws.
 */
#include "zip/remote_archive.h"

#include <algorithm>

#include "zip/dir_manager.h"

namespace zip {

std::int64_t EndRecordTail(std::int64_t archiveSize) { return std::min(archiveSize, kEndRecordSearchWindow); }

void OpenRemoteArchive(TBaseArchiver& archiver, TRangeStream& stream, std::int64_t budget) {
  const std::int64_t size = stream.Size();
  const std::int64_t tail = EndRecordTail(size);
  stream.Fetch(size - tail, tail);
  stream.FetchOnDemand(std::max(budget, stream.FetchedBytes()));
  try {
    archiver.OpenStream(&stream);
  } catch (...) {
    stream.FetchOnDemand(0);
    throw;
  }
  stream.FetchOnDemand(0);
}

}  // namespace zip
