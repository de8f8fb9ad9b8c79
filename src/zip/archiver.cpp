#include "zip/archiver.h"

#include "zip/dir_manager.h"
#include "zip/za_exception.h"
#include "zip/za_messages.h"
#include "zip/zip_records.h"

namespace zip {

namespace {

constexpr int kMaxCompressionMode = 9;

TZACompressionLevel LevelOfMode(int mode) {
  if (mode == 0) return clNone;
  if (mode <= 3) return clFastest;
  if (mode <= 6) return clNormal;
  return clMax;
}

std::uint8_t ModeOfLevel(TZACompressionLevel level) {
  switch (level) {
    case clNone:
      return 0;
    case clFastest:
      return 1;
    case clNormal:
      return 6;
    case clMax:
      return 9;
  }
  return 1;
}

}  // namespace

TBaseArchiver::TBaseArchiver(TComponent* owner) : TComponent(owner) { UpdateDefaultMethod(); }

// The destructor of the derived class has already run: Close here uses only
// what this class holds.
TBaseArchiver::~TBaseArchiver() { Close(); }

void TBaseArchiver::SetCompressionLevel(TZACompressionLevel level) {
  compressionLevel_ = level;
  compressionMode_ = ModeOfLevel(level);
  UpdateDefaultMethod();
}

void TBaseArchiver::SetCompressionMode(int mode) {
  if (mode < 0 || mode > kMaxCompressionMode) RaiseError(zeInvalidCompressionMode);
  compressionMode_ = static_cast<std::uint8_t>(mode);
  compressionLevel_ = LevelOfMode(mode);
  UpdateDefaultMethod();
}

void TBaseArchiver::SetSpanningMode(TZASpanningMode mode) {
  if (isOpen_) throw plat::Exception(kSSpanningModeOnOpenArchive);
  spanningMode_ = mode;
}

void TBaseArchiver::RaiseError(std::int32_t code, const std::vector<std::string>& args) const {
  throw EZAException(code, Name, args);
}

void TBaseArchiver::CheckActive() const {
  if (!isOpen_) RaiseError(zeArchiveNotOpen);
}

void TBaseArchiver::CheckNotUpdating() const {
  if (pendingUpdates_ > 0) RaiseError(zeUpdatePending);
}

// Nothing in this program starts an update, so there is never anything to
// commit; the counter is kept for the update side of the engine.
void TBaseArchiver::EndUpdate() {
  if (pendingUpdates_ > 0) pendingUpdates_ = 0;
}

void TBaseArchiver::UpdateDefaultMethod() { defaultMethod_ = 0xFFFF; }

TZipArchiver::TZipArchiver(TComponent* owner) : TBaseArchiver(owner) {
  usesZipSignatures_ = true;
  Zip64Mode = zmDisabled;
  UpdateDefaultMethod();
}

void TZipArchiver::UpdateDefaultMethod() { defaultMethod_ = CompressionMode() != 0 ? kMethodDeflated : kMethodStored; }

}  // namespace zip
