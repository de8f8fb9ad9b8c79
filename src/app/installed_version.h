// The release number of the install, kept in the update area's "estado"
// between runs: written only at the commit of a verified release, read by
// the next update to refuse an older release and to skip the same one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// The recorded release; nullopt when none is (never updated with a
// signed release, or the record is unreadable).
std::optional<std::int64_t> ReadInstalledVersion();
// Writes the record whole (a new file, on the disk, then renamed over the
// old one); true when it is in place.
bool RecordInstalledVersion(std::int64_t version);

}  // namespace app
