// The updater's main window: its components with their design-time values,
// the configuration of the database connection from the INI file when it is
// created, and the one-shot timer that starts the update once it is shown.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/delta_plan.h"
#include "app/gauge.h"
#include "app/label.h"
#include "app/partial_download.h"
#include "app/release_archiver.h"
#include "app/release_commit.h"
#include "app/release_manifest.h"
#include "app/update_log.h"
#include "db/database.h"
#include "db/table.h"
#include "net/ftp_client.h"
#include "platform/component.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "zip/range_stream.h"

namespace app {

// The INI file is read from the current directory, not the program's.
constexpr const char* kIniFileName = "./Zelmarin.ini";
constexpr const char* kDatabaseSection = "BDados";

class TFAtualizarVersaoBremtalor : public plat::TComponent {
 public:
  // Builds the window from its description: the components in stored order,
  // their design-time values, one loading-finished notice each (Database1
  // connects then; a failure there leaves this constructor), then FormCreate,
  // whose errors go to the error box while creation goes on.
  explicit TFAtualizarVersaoBremtalor(plat::TComponent* owner);
  ~TFAtualizarVersaoBremtalor() override;

  std::string Caption;
  // The PEM text of the public keys whose signatures a release must bear
  // (built in). Empty: releases are installed unverified and no manifest is
  // read.
  std::string TrustedKeys;

  TLabel* Label2 = nullptr;
  TLabel* LAtualizando = nullptr;
  TGauge* GVespro = nullptr;
  net::TFTPClient* FTPVespro = nullptr;
  db::TDatabase* Database1 = nullptr;
  plat::TTimer* Timer1 = nullptr;
  TReleaseArchiver* ZipArchiver = nullptr;
  db::TTable* TMunicipiosIBGEParadox = nullptr;
  db::TTable* TMunicipiosIBGE = nullptr;
  db::TTable* TTransparenciaParadox = nullptr;
  db::TTable* TTransparencia = nullptr;

  plat::TNotifyEvent OnCreate;
  plat::TNotifyEvent OnShow;

  // Shows the window and runs OnShow.
  void Show();
  // Closing the main window ends the application.
  void Close();

  // Reads the database section of the INI file and reconnects Database1 with
  // the parameter set of the configured back-end.
  void FormCreate(plat::TComponent* sender);
  // Arms the one-shot timer that starts the update.
  void FormShow(plat::TComponent* sender);
  void Timer1Timer(plat::TComponent* sender);

  // The stored password: one three-character decimal group per character.
  // Throws EConvertError for a group that is not a number.
  std::string DescriptografarSenha(const std::string& encoded) const;

  // Moves the gauge as the archive arrives.
  void FTPVesproPacketRecvd(plat::TComponent* sender);

  // The update procedure.
  void Download();

 private:
  void CreateComponents();
  void ApplyDesignTimeValues();
  // The update procedure's steps (download.cpp).
  enum class InstallOutcome { Installed, Refused, Unverified, NoSpace, InUse, Failed };
  // Delta: the entries that changed were fetched from the archive on the
  // server (delta_); Unchanged: the install already is the server's release.
  enum class FetchOutcome { Downloaded, NoServer, Failed, UpToDate, Unverified, Delta, Unchanged };
  enum class DeltaOutcome { Fetched, Unchanged, Unverified, FullDownload };
  void LoadServerSettings();
  void RemoveStaleFiles();
  void DisconnectQuietly();
  // Fetching the archive (release_download.cpp): each server in turn, a
  // broken download resumed, a partial one kept for the next run.
  FetchOutcome FetchRelease(const std::string& archivePath);
  bool ConnectTo(const std::string& server);
  bool DownloadFrom(const std::string& server, const std::string& archivePath);
  RemoteFile AskRemoteFile(const std::string& server, const std::string& remotePath);
  std::int64_t ResumableBytes(const RemoteFile& wanted);
  void PauseBeforeRetry(int milliseconds);
  // Delta updates (delta_download.cpp): the archive's directory read on the
  // server, compared with the install, and only the changed entries'
  // ranges fetched; staged from those ranges plus the unchanged files.
  DeltaOutcome TryDelta(const std::string& server);
  // What a delta's outcome ends the fetch with; empty: the whole archive is downloaded.
  static std::optional<FetchOutcome> AsFetchOutcome(DeltaOutcome outcome);
  DeltaOutcome ReadRemoteDirectory(const std::string& remotePath, std::int64_t size);
  DeltaOutcome FetchChangedRanges();
  bool ExtractDelta(std::string& detail);
  std::vector<ManifestFile> DescribeDeltaRelease();
  // Ends a delta (the archive closed, its ranges deleted); true when there was one.
  bool EndDelta();
  // Signed releases (release_verification.cpp): the manifest fetched and
  // checked, the archive fetched against it and hashed as it arrives.
  bool LoadTrustedKeys();
  FetchOutcome FetchVerifiedRelease(const std::string& server, const std::string& archivePath);
  FetchOutcome FetchManifest(SignedManifest& manifest);
  FetchOutcome CheckManifest(const ReleaseManifest& manifest);
  FetchOutcome FetchArchiveAgainst(const std::string& server, const std::string& archivePath, std::string& mismatch);
  void StartArchiveHash(const std::string& partialPath, std::int64_t restartAt);
  bool CheckDirectoryDigest(std::string& detail);
  bool CheckStagedContents(std::string& detail);
  bool FetchAndInstall(const std::string& archivePath);
  InstallOutcome InstallRelease(const std::string& archivePath, std::string& detail);
  InstallOutcome StageRelease(const std::string& archivePath, CommitPlan& plan, std::string& detail);
  bool ExtractIntoStaging(std::string& detail);
  void EndUpdate(const std::string& message);

  void LoadParameterSet(const std::string& tipo, const std::string& caminho, bool sendPassword,
                        const std::string& password);

  // The window itself (main_form_window.cpp): made on first show.
  void ShowWindow();
  void HideWindow();
  std::unique_ptr<plat::FormWindow> window_;

  // The update's log and journal, made when the update starts.
  std::unique_ptr<TUpdateLog> log_;
  std::unique_ptr<TUpdateJournal> journal_;

  // The keys of TrustedKeys; the manifest the archive is fetched and
  // checked against, and the hash of the archive's bytes so far.
  std::vector<plat::P256PublicKey> trustedKeys_;
  std::optional<ReleaseManifest> manifest_;
  std::unique_ptr<plat::TSha256> archiveHash_;
  std::uint64_t archiveBytes_ = 0;
  std::string refusal_;  // why a release was not verified

  // The release being fetched as a delta, and whether one may be tried
  // (not after a delta failed: then the whole archive is downloaded).
  struct Delta {
    std::unique_ptr<zip::TRangeStream> stream;
    DeltaPlan plan;
  };
  std::unique_ptr<Delta> delta_;
  bool deltaAllowed_ = true;
  // What SIZE and MDTM said of the archive when a delta was considered:
  // the download that follows takes it instead of asking again.
  std::optional<RemoteFile> askedFile_;

  // The servers ("host" or "host:port"), from the INI file or the build's defaults.
  std::string primaryServer_;
  std::string fallbackServer_;
};

}  // namespace app
