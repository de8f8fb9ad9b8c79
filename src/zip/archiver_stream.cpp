// Opening an archive held by a stream of the caller's (a remote archive's
// ranges), read only.
#include "zip/archiver.h"
#include "zip/dir_manager.h"
#include "zip/za_messages.h"

namespace zip {

void TBaseArchiver::OpenStream(plat::TStream* stream) {
  Close();
  spanningMode_ = smNone;
  archiveFileMode_ = plat::fmOpenRead;
  archiveStream_.reset(stream);
  callerOwnsStream_ = true;
  currentVolume_.SetFirst();
  TZADirOwner owner = DirOwner();
  owner.detectStub = false;
  dirManager_ = std::make_unique<TZADirManager>(archiveStream_.get(), owner, false);
  try {
    if (!dirManager_->IsValidArchive(false)) RaiseError(zeDamagedArchive);
    dirManager_->ReadDirectory();
  } catch (...) {
    ReleaseArchive();
    callerOwnsStream_ = false;
    throw;
  }
  isOpen_ = true;
  if (AfterOpen) AfterOpen(this);
}

}  // namespace zip
