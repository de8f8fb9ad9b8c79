/*
 * Maps fetched ranges of the archive onto offsets in an append-only store. Read looks up the
 * position with RangeAt and, on a hole, either fetches it through FetchHole within the on-demand
 * budget or raises ERangeNotFetched; Fetch walks a span and fills each hole in turn. FetchHole
 * records a range only once all its bytes arrived, merging it into the range before when both
 * adjoin in the archive and in the store.
 */
#include "zip/range_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace zip {

ERangeNotFetched::ERangeNotFetched(std::int64_t position)
    : plat::EStreamError("Byte " + std::to_string(position) + " of the remote archive was not fetched") {}

TRangeStream::TRangeStream(std::int64_t size, TFetcher fetcher, std::unique_ptr<plat::TStream> store)
    : size_(std::max<std::int64_t>(size, 0)), fetcher_(std::move(fetcher)), store_(std::move(store)) {}

std::map<std::int64_t, TRangeStream::Piece>::const_iterator TRangeStream::RangeAt(std::int64_t position) const {
  // The only candidate is the last range starting at or before the position. Example: ranges at 0
  // (length 10) and 20; position 15 picks the one at 0, which ends at 10, so end().
  auto next = ranges_.upper_bound(position);
  if (next == ranges_.begin()) return ranges_.end();
  const auto at = std::prev(next);
  return position < at->first + at->second.length ? at : ranges_.end();
}

std::int64_t TRangeStream::HoleEnd(std::int64_t position) const {
  const auto next = ranges_.upper_bound(position);
  return next == ranges_.end() ? size_ : next->first;
}

void TRangeStream::Fetch(std::int64_t from, std::int64_t count) {
  from = std::clamp<std::int64_t>(from, 0, size_);
  // Written so that a huge count cannot overflow from + count; a negative count fetches nothing.
  const std::int64_t end = count > size_ - from ? size_ : from + std::max<std::int64_t>(count, 0);
  for (std::int64_t at = from; at < end;) {
    const auto range = RangeAt(at);
    if (range != ranges_.end()) {
      at = range->first + range->second.length;
      continue;
    }
    const std::int64_t holeEnd = std::min(HoleEnd(at), end);
    FetchHole(at, holeEnd - at);
    at = holeEnd;
  }
}

// The bytes are appended to the store as they arrive; the range counts once
// it is whole, so that a fetch that breaks leaves no half-known range.
void TRangeStream::FetchHole(std::int64_t from, std::int64_t count) {
  const std::int64_t storedAt = store_->Size();
  store_->SetPosition(storedAt);
  std::int64_t received = 0;
  fetcher_(from, count, [&](const char* data, std::size_t size) {
    const auto n = static_cast<std::int64_t>(size);
    if (n > count - received) throw ERangeNotFetched(from + count);  // more than asked is not this range
    store_->WriteBuffer(data, n);
    received += n;
  });
  // A fetcher that stops short is caught here; the error names the first byte not received.
  if (received != count) throw ERangeNotFetched(from + received);
  ranges_[from] = Piece{count, storedAt};
  fetched_ += count;
  // A range that meets the one before it continues it.
  const auto here = ranges_.find(from);
  if (here != ranges_.begin()) {
    const auto before = std::prev(here);
    if (before->first + before->second.length == from &&
        before->second.storedAt + before->second.length == storedAt) {
      before->second.length += count;
      ranges_.erase(here);
    }
  }
}

std::int64_t TRangeStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  auto range = RangeAt(position_);
  if (range == ranges_.end()) {
    const std::int64_t want = std::min(count, HoleEnd(position_) - position_);
    // The whole hole is counted before fetching, so a read never takes fetched_ past the budget.
    if (demandBudget_ <= 0 || fetched_ + want > demandBudget_) throw ERangeNotFetched(position_);
    FetchHole(position_, want);
    range = RangeAt(position_);
  }
  const std::int64_t offset = position_ - range->first;
  // A read stops at its range's end even when another range follows directly in the archive.
  const std::int64_t n = std::min(count, range->second.length - offset);
  store_->SetPosition(range->second.storedAt + offset);
  store_->ReadBuffer(buffer, n);
  position_ += n;
  return n;
}

std::int64_t TRangeStream::Write(const void* /*buffer*/, std::int64_t /*count*/) { return 0; }

std::int64_t TRangeStream::Seek(std::int64_t offset, plat::SeekOrigin origin) {
  const std::int64_t base = origin == plat::SeekOrigin::Begin ? 0 : origin == plat::SeekOrigin::Current ? position_ : size_;
  // A target before 0 returns -1 and keeps the position; one past INT64_MAX is clamped to it.
  if (offset < -base) return -1;
  if (offset > INT64_MAX - base) offset = INT64_MAX - base;
  position_ = base + offset;
  return position_;
}

void TRangeStream::SetSize(std::int64_t /*size*/) { throw plat::EWriteError(); }

}  // namespace zip
