// Reading the directory of an archive that lies elsewhere (on a server),
// fetched in ranges: no more of it than the directory.
#pragma once

#include <cstdint>

#include "zip/archiver.h"
#include "zip/range_stream.h"

namespace zip {

// The tail that holds an end record with the longest comment there may be,
// and the Zip64 locator in front of it: what the end record search reads.
std::int64_t EndRecordTail(std::int64_t archiveSize);

// Opens the archive behind `stream` with `archiver` (OpenStream): its tail
// is fetched first, then whatever reading the directory asks for beyond it
// (Zip64 records that lie before the tail, the central directory), as long
// as all bytes fetched stay within `budget`. Afterwards a read in a part
// not fetched fails. Raises what the opening or a fetch raises.
void OpenRemoteArchive(TBaseArchiver& archiver, TRangeStream& stream, std::int64_t budget);

}  // namespace zip
