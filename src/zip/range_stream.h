// A remote archive seen through the byte ranges fetched of it: a stream of
// the archive's size of which only those ranges are known, the rest holes.
// The engine reads it like a local file (the directory, the entries' local
// headers and data), while the bytes themselves lie one range after the
// other in a store of their own, never in a copy of the whole archive.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/file_stream.h"

namespace zip {

// A read that begins in a part of the archive that was not fetched. A hole
// never reads as zeros: that would be an archive nobody made.
class ERangeNotFetched : public plat::EStreamError {
 public:
  explicit ERangeNotFetched(std::int64_t position);
  const char* ClassName() const override { return "ERangeNotFetched"; }
};

class TRangeStream : public plat::TStream {
 public:
  using TSink = std::function<void(const char* data, std::size_t size)>;
  // Brings bytes [from, from + count) of the archive to the sink, in order,
  // all of them or an exception.
  using TFetcher = std::function<void(std::int64_t from, std::int64_t count, const TSink& sink)>;

  // An archive of `size` bytes fetched through `fetcher`; the bytes go into
  // `store` (a file, or memory), appended.
  TRangeStream(std::int64_t size, TFetcher fetcher, std::unique_ptr<plat::TStream> store);

  // Fetches what of [from, from + count) is not there yet, hole by hole;
  // the range is cut to the archive.
  void Fetch(std::int64_t from, std::int64_t count);
  // While `budget` > 0, a read that begins in a hole fetches it (up to the
  // next fetched range, at most what was asked) as long as all fetched
  // bytes stay within the budget; 0 turns that off, and such a read fails.
  void FetchOnDemand(std::int64_t budget) { demandBudget_ = budget; }
  // All bytes fetched so far.
  std::int64_t FetchedBytes() const { return fetched_; }

  // Answers with the fetched bytes from the position on, up to the end of
  // their range (fewer than asked, then); a read at or past the end gives
  // 0 bytes; one that begins in a hole fetches it (FetchOnDemand) or raises
  // ERangeNotFetched.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  // The archive is read only: nothing is taken.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, plat::SeekOrigin origin) override;
  std::int64_t Size() override { return size_; }
  // Refused with plat::EWriteError: the size is the remote file's.
  void SetSize(std::int64_t size) override;

 private:
  struct Piece {
    std::int64_t length;
    std::int64_t storedAt;  // where its bytes begin in the store
  };

  // The range holding `position`, or end().
  std::map<std::int64_t, Piece>::const_iterator RangeAt(std::int64_t position) const;
  // Where the hole at `position` ends: the next range, or the end.
  std::int64_t HoleEnd(std::int64_t position) const;
  void FetchHole(std::int64_t from, std::int64_t count);

  std::int64_t size_;
  TFetcher fetcher_;
  std::unique_ptr<plat::TStream> store_;
  std::map<std::int64_t, Piece> ranges_;  // by archive position; never overlapping
  std::int64_t position_ = 0;
  std::int64_t fetched_ = 0;
  std::int64_t demandBudget_ = 0;
};

}  // namespace zip
