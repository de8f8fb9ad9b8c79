// Raising the archiver's events, and what happens when no handler is
// attached: the built-in prompts go through the platform's dialogs.
#include <algorithm>
#include <string>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "zip/archiver.h"
#include "zip/za_messages.h"

namespace zip {

namespace {

// Stored names use '/', so "dir/a.txt" reaches the file-progress and extract-file handlers as
// "dir\a.txt".
std::string WithBackslashes(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

plat::Dialogs& Prompts() { return plat::CurrentDialogs(); }
const std::string& Caption() { return plat::Application().Title; }

// True only when the user picks Ok; closing the dialog counts as a refusal.
bool AskOk(const std::string& text) { return Prompts().AskOkCancel(Caption(), text) == plat::DialogResult::Ok; }

}  // namespace

void TBaseArchiver::DoOverallProgress(double progress, TZAProcessOperation operation, TZAProgressPhase phase,
                                      bool& cancel) {
  // Without a handler the flag is forced to false, so progress alone never cancels. A handler sees
  // whatever value the caller passed in.
  if (OnOverallProgress)
    OnOverallProgress(this, progress, operation, phase, cancel);
  else
    cancel = false;
}

void TBaseArchiver::DoFileProgress(const std::string& fileName, double progress, TZAProcessOperation operation,
                                   TZAProgressPhase phase, bool& cancel) {
  if (OnFileProgress)
    OnFileProgress(this, WithBackslashes(fileName), progress, operation, phase, cancel);
  else
    cancel = false;
}

void TBaseArchiver::DoCopyTempFileProgress(double progress, TZAProgressPhase phase, bool& cancel) {
  // Unlike the other progress events, the flag is reset before the handler runs, so a handler that
  // leaves it alone lets the copy go on.
  cancel = false;
  if (OnCopyTempFileProgress) OnCopyTempFileProgress(this, progress, phase, cancel);
}

void TBaseArchiver::DoConfirmOverwrite(const std::string& sourceFileName, std::string& destFileName, bool& confirm) {
  if (OnConfirmOverwrite) {
    OnConfirmOverwrite(this, sourceFileName, destFileName, confirm);
    return;
  }
  // The prompt text gets the destination first and the source second.
  const std::string text = FillPlaces(kSOverwriteFile, {destFileName, sourceFileName});
  switch (Prompts().AskYesNoAll(Caption(), text)) {
    case plat::DialogResult::Yes:
      confirm = true;
      break;
    case plat::DialogResult::YesToAll:
      confirm = true;
      // "Yes to all" and "No to all" change Options.OverwriteMode itself, and the change stays on
      // Options after the run.
      Options.OverwriteMode = omAlways;
      break;
    case plat::DialogResult::NoToAll:
      confirm = false;
      Options.OverwriteMode = omNever;
      break;
    default:
      confirm = false;
      break;
  }
}

void TBaseArchiver::DoConfirmProcessFile(const std::string& fileName, TZAProcessOperation operation, bool& confirm) {
  // Every file is processed unless a handler refuses it.
  confirm = true;
  if (OnConfirmProcessFile) OnConfirmProcessFile(this, fileName, operation, confirm);
}

void TBaseArchiver::DoPassword(const std::string& fileName, std::string& newPassword, bool& skipFile) {
  if (OnPassword) {
    OnPassword(this, fileName, newPassword, skipFile);
    return;
  }
  // The password is edited in place; cancelling the input box skips the file.
  skipFile = !Prompts().InputBox(FillPlaces(kSPasswordCaption, {fileName}), kSPasswordPrompt, newPassword);
}

void TBaseArchiver::DoProcessFileFailure(const std::string& fileName, TZAProcessOperation operation,
                                         std::int32_t nativeError, std::int32_t errorCode,
                                         const std::string& errorMessage, TZAAction& action) {
  if (OnProcessFileFailure) {
    OnProcessFileFailure(this, fileName, operation, nativeError, errorCode, errorMessage, action);
    return;
  }
  // Retry and Ignore map to actRetry and actSkip; Abort, or any other way of closing the dialog,
  // gives actAbort.
  switch (Prompts().AskAbortRetryIgnore(Caption(), FillPlaces(kSProcessFileFailure, {errorMessage}))) {
    case plat::DialogResult::Retry:
      action = actRetry;
      break;
    case plat::DialogResult::Ignore:
      action = actSkip;
      break;
    default:
      action = actAbort;
      break;
  }
}

void TBaseArchiver::DoRequestBlankVolume(std::int32_t volumeNumber, std::string& volumeFileName, bool& cancel) {
  // A negative number is clamped to 0, so -1 gives the name of volume 0 and the handler is told
  // volume 1.
  const std::int32_t number = std::max(volumeNumber, 0);
  volumeFileName = VolumeName(number, false);
  if (OnRequestBlankVolume) {
    OnRequestBlankVolume(this, number + 1, volumeFileName, cancel);
    return;
  }
  // Only true spanning asks for a disk; the other modes never cancel here.
  cancel = spanningMode_ == smSpanning && !AskOk(FillPlaces(kSInsertBlankDisk, {std::to_string(number + 1)}));
}

void TBaseArchiver::DoRequestFirstVolume(std::string& volumeFileName, bool& cancel) {
  // The name is probed only when no handler is attached; a handler gets the plain name.
  volumeFileName = VolumeName(0, !OnRequestFirstVolume);
  if (OnRequestFirstVolume) {
    OnRequestFirstVolume(this, volumeFileName, cancel);
    return;
  }
  if (spanningMode_ == smSpanning) {
    cancel = !AskOk(kSInsertFirstDisk);
    // The name is worked out again after the prompt, since a disk may just have been inserted.
    volumeFileName = VolumeName(0, true);
  } else {
    // A missing first volume is not a cancel when the archive is being created with fmCreate.
    cancel = !VolumeFileExists(volumeFileName) && archiveFileMode_ != plat::fmCreate;
  }
}

void TBaseArchiver::DoRequestLastVolume(std::string& volumeFileName, bool& cancel) {
  volumeFileName = VolumeName(-1, true);
  if (OnRequestLastVolume) {
    OnRequestLastVolume(this, volumeFileName, cancel);
    return;
  }
  if (spanningMode_ != smSpanning) {
    cancel = !VolumeFileExists(volumeFileName);
    return;
  }
  bool ok = AskOk(kSInsertLastDisk);
  while (ok && !VolumeFileExists(volumeFileName)) ok = AskOk(FillPlaces(kSLastDiskFileNotFound, {volumeFileName}));
  cancel = !ok;
}

// A numbered request for the last volume takes the last volume's name: the
// numbered names stop before it.
void TBaseArchiver::DoRequestMiddleVolume(const TZAVolumeNumberInfo& volume, std::string& volumeFileName,
                                          bool& cancel) {
  const std::int32_t nameNumber = volume.IsLast() ? -1 : volume.Number;
  volumeFileName = VolumeName(nameNumber, !OnRequestMiddleVolume);
  if (OnRequestMiddleVolume) {
    OnRequestMiddleVolume(this, volume.Number + 1, volumeFileName, cancel);
    return;
  }
  if (spanningMode_ == smSpanning)
    cancel = !AskOk(FillPlaces(kSInsertDisk, {std::to_string(volume.Number + 1)}));
  else
    cancel = !VolumeFileExists(volumeFileName);
  // The name is probed again after the prompt or the existence check, replacing the unprobed name
  // from above.
  volumeFileName = VolumeName(nameNumber, true);
}

void TBaseArchiver::DoDiskFull(std::int32_t volumeNumber, const std::string& volumeFileName, bool& cancel) {
  if (OnDiskFull) {
    // The handler gets a 1-based number, while the built-in path keeps the 0-based one for
    // SpanningOptions.
    OnDiskFull(this, volumeNumber + 1, volumeFileName, cancel);
    return;
  }
  // Outside true spanning, a full disk cancels at once.
  if (spanningMode_ != smSpanning) {
    cancel = true;
    return;
  }
  const std::int64_t limit = SpanningOptions.VolumeSizeLimit(volumeNumber);
  // When the free space can't be read, the message shows 0.
  const auto free = plat::DiskFreeBytes(plat::ExtractFilePath(volumeFileName)).value_or(0);
  cancel = !AskOk(FillPlaces(kSDiskFull, {std::to_string(limit), std::to_string(free)}));
}

void TBaseArchiver::DoVolumeFailure(std::int32_t volumeNumber, const std::string& volumeFileName) {
  // There is no built-in behaviour; without a handler, nothing happens.
  if (OnVolumeFailure) OnVolumeFailure(this, volumeNumber + 1, volumeFileName);
}

void TBaseArchiver::DoStoreFile(std::string& fileName, std::uint32_t& fileAttr, std::string& comment,
                                const std::string& originalFileName) {
  if (OnStoreFile) OnStoreFile(this, fileName, fileAttr, comment, originalFileName);
}

void TBaseArchiver::DoExtractFile(std::string& fileName, std::uint32_t& fileAttr, const std::string& comment) {
  // The name is converted even when no handler is attached, so the caller always gets it back with
  // backslashes.
  fileName = WithBackslashes(fileName);
  if (OnExtractFile) OnExtractFile(this, fileName, fileAttr, comment);
}

}  // namespace zip
