/*
 * Builds the updater's main window. The constructor creates the components, gives them their
 * design-time values and dispatches OnCreate, which reads the database section of the settings
 * file and reconnects the database with the chosen type's parameters. Show dispatches OnShow,
 * which runs pending messages and enables the timer. The timer's tick disables it and runs the
 * download, whose packet events move the gauge. A download error is reported, and the form closes
 * unless a window stays open for the user.
 */
#include "app/main_form.h"

#include "app/update_settings.h"

#include "platform/ansi_codepage.h"
#include "platform/application.h"
#include "platform/profile.h"
#include "platform/sysutils.h"
#include "platform/utf8.h"

namespace app {

namespace {

// Values of "Tipo", compared exactly.
constexpr const char* kTipoStandard = "Standard";
constexpr const char* kTipoInterbase = "Interbase";
constexpr const char* kTipoMssql = "MSSQL";

// Defaults of the keys that are missing.
constexpr const char* kDefaultTipo = kTipoStandard;
constexpr const char* kDefaultCaminho = "C:\\Sistemas\\Dados";
constexpr const char* kDefaultSenhaBD = "Não";
constexpr const char* kNoPassword = "Vazio";  // "SenhaCriptografada" when there is none
constexpr const char* kSendPassword = "Sim";  // the only "SenhaBD" that sends it

// Local directory tables: the directory line comes first, then these.
constexpr const char* kPathParam = "PATH=";
constexpr const char* kParadoxDriverParam = "DEFAULT DRIVER=PARADOX";
constexpr const char* kEnableBcdParam = "ENABLE BCD=FALSE";
// Only the design-time connection uses this path; FormCreate clears it and puts the settings'
// Caminho in its place.
constexpr const char* kDesignTimePath = "C:\\Zelmarin\\Sistemas\\Tarnel\\Dados";

// The Interbase server is reached through its own alias and account.
constexpr const char* kInterbaseAlias = "Vespro";
constexpr const char* kServerNameParam = "SERVER NAME=";
constexpr const char* kInterbaseUserParam = "USER NAME=SYSDBA";
constexpr const char* kInterbasePasswordParam = "password=plintorax";

constexpr const char* kMssqlUserParam = "USER NAME=sa";
constexpr const char* kPasswordParam = "password=";

// Each character of the encoded password takes three decimal digits, so "100101" gives the codes
// 100 and 101.
constexpr std::size_t kPasswordGroupLength = 3;

// Both headline labels take this font and differ only in colour, so the shadow has the text's
// exact shape.
plat::TFont HeadlineFont(plat::TColor color) {
  return plat::TFont{"Bookman Old Style", -27, true, color};
}

// The local table (empty database name) and the table on Database1 get the same fields and index,
// so the two share one layout.
void DeclareMunicipios(db::TTable& table, const std::string& databaseName) {
  table.DatabaseName = databaseName;
  table.TableName = "MunicipiosIBGE";
  table.IndexFieldNames = "IBGECidade";
  table.FieldDefs = {{"IBGECidade", db::ftString, 7},
                     {"CodUF", db::ftString, 2},
                     {"Cidade", db::ftString, 50},
                     {"UF", db::ftString, 2}};
}

void DeclareTransparencia(db::TTable& table, const std::string& databaseName) {
  table.DatabaseName = databaseName;
  table.TableName = "Transparencia";
  table.IndexFieldNames = "NCM";
  table.FieldDefs = {{"NCM", db::ftString, 8}, {"Transparencia", db::ftFloat, 0}};
}

}  // namespace

// CreateComponents must come first because the design-time values are set on those objects, and
// OnCreate is tested only after LoadDesignTimeValues, which is where it is assigned.
TFAtualizarVersaoBremtalor::TFAtualizarVersaoBremtalor(plat::TComponent* owner) : TComponent(owner) {
  CreateComponents();
  LoadDesignTimeValues([this] { ApplyDesignTimeValues(); });
  if (OnCreate) plat::DispatchEvent([this] { OnCreate(this); });
}

// Every pointer that ApplyDesignTimeValues dereferences is created here.
void TFAtualizarVersaoBremtalor::CreateComponents() {
  Label2 = new TLabel(this);
  LAtualizando = new TLabel(this);
  GVespro = new TGauge(this);
  FTPVespro = new net::TFTPClient(this);
  Database1 = new db::TDatabase(this);
  Timer1 = new plat::TTimer(this);
  ZipArchiver = new TReleaseArchiver(this);
  TMunicipiosIBGEParadox = new db::TTable(this);
  TMunicipiosIBGE = new db::TTable(this);
  TTransparenciaParadox = new db::TTable(this);
  TTransparencia = new db::TTable(this);
}

void TFAtualizarVersaoBremtalor::ApplyDesignTimeValues() {
  Name = "FAtualizarVersaoBremtalor";
  Caption = "Atualizar versão (Bremtalor) v 1";
  OnCreate = [this](plat::TComponent* sender) { FormCreate(sender); };
  OnShow = [this](plat::TComponent* sender) { FormShow(sender); };

  // The headline's shadow: blue text one pixel up and left of the same text in red.
  Label2->Name = "Label2";
  Label2->Left = 48;
  Label2->Top = 19;
  Label2->Caption = "Atualizando versão";
  Label2->Font = HeadlineFont(plat::clRed);
  LAtualizando->Name = "LAtualizando";
  LAtualizando->Left = 47;
  LAtualizando->Top = 18;
  LAtualizando->Caption = "Atualizando versão";
  LAtualizando->Font = HeadlineFont(plat::clBlue);
  // Only the blue label is transparent, so the red label it partly covers stays visible around it.
  LAtualizando->Transparent = true;

  GVespro->Name = "GVespro";
  GVespro->Left = 16;
  GVespro->Top = 72;
  GVespro->Width = 329;
  GVespro->Height = 17;
  GVespro->SetForeColor(plat::clBlue);
  GVespro->SetProgress(0);

  FTPVespro->Name = "FTPVespro";
  // A default that does not parse leaves a default-constructed ServerAddress.
  const ServerAddress primary = ParseServerAddress(kPrimaryServerDefault).value_or(ServerAddress{});
  FTPVespro->Host = primary.host;
  FTPVespro->Port = primary.port;
  FTPVespro->UserID = kPrimaryUserID;
  FTPVespro->Password = kUpdatePassword;
  FTPVespro->Passive = true;
  FTPVespro->FirewallType = net::FTUser;
  FTPVespro->FWAuthenticate = false;
  FTPVespro->ProxyPort = 0;
  FTPVespro->ReportLevel = 0;
  FTPVespro->Vendor = net::TFTPClient::kDefaultVendor;
  FTPVespro->ParseList = false;
  // Each received packet passes the client's running byte counts to FollowTransfer, so the gauge's
  // maximum follows the announced size as it changes.
  FTPVespro->OnPacketRecvd = [this](plat::TComponent* sender) { FTPVesproPacketRecvd(sender); };

  Database1->Name = "Database1";
  Database1->DatabaseName = "Rozezuzez";
  Database1->SetDriverName(db::kStandardDriver);
  Database1->SessionName = "Default";
  Database1->LoginPrompt = false;
  Database1->Params.Add(kPathParam + std::string(kDesignTimePath));
  Database1->Params.Add(kParadoxDriverParam);
  Database1->Params.Add(kEnableBcdParam);
  // This first connection uses the design-time path; FormCreate disconnects it and reconnects with
  // the settings file's values.
  Database1->SetConnected(true);

  Timer1->Name = "Timer1";
  Timer1->SetEnabled(false);
  Timer1->SetOnTimer([this](plat::TComponent* sender) { Timer1Timer(sender); });

  ZipArchiver->Name = "ZipArchiver";
  ZipArchiver->ExtractCorruptedFiles = false;
  ZipArchiver->SetCompressionLevel(zip::clFastest);
  ZipArchiver->SetSpanningMode(zip::smNone);
  ZipArchiver->SpanningOptions.AdvancedNaming = true;
  ZipArchiver->SpanningOptions.VolumeSize = zip::vsAutoDetect;
  ZipArchiver->Options.FlushBuffers = true;
  ZipArchiver->Options.OEMFileNames = true;
  ZipArchiver->SetInMemory(false);
  ZipArchiver->Zip64Mode = zip::zmDisabled;

  TMunicipiosIBGEParadox->Name = "TMunicipiosIBGEParadox";
  DeclareMunicipios(*TMunicipiosIBGEParadox, "");
  TMunicipiosIBGE->Name = "TMunicipiosIBGE";
  DeclareMunicipios(*TMunicipiosIBGE, Database1->DatabaseName);
  TTransparenciaParadox->Name = "TTransparenciaParadox";
  DeclareTransparencia(*TTransparenciaParadox, "");
  TTransparencia->Name = "TTransparencia";
  DeclareTransparencia(*TTransparencia, Database1->DatabaseName);
}

void TFAtualizarVersaoBremtalor::Show() {
  ShowWindow();
  if (OnShow) plat::DispatchEvent([this] { OnShow(this); });
}

void TFAtualizarVersaoBremtalor::Close() {
  HideWindow();
  plat::Application().Terminate();
}

void TFAtualizarVersaoBremtalor::FormCreate(plat::TComponent*) {
  const std::string tipo = plat::GetProfileString(kIniFileName, kDatabaseSection, "Tipo", kDefaultTipo);
  const std::string caminho = plat::GetProfileString(kIniFileName, kDatabaseSection, "Caminho", kDefaultCaminho);
  const std::string senhaBD = plat::GetProfileString(kIniFileName, kDatabaseSection, "SenhaBD", kDefaultSenhaBD);
  const std::string senhaCriptografada =
      plat::GetProfileString(kIniFileName, kDatabaseSection, "SenhaCriptografada", kNoPassword);
  // When SenhaCriptografada is "Vazio", decoding is skipped and the password is empty.
  const std::string senha = senhaCriptografada == kNoPassword ? std::string() : DescriptografarSenha(senhaCriptografada);

  // The database is disconnected before Params changes, and Params starts empty, so no design-time
  // line carries over to another driver.
  Database1->SetConnected(false);
  Database1->Params.Clear();
  LoadParameterSet(tipo, caminho, senhaBD == kSendPassword, senha);
  Database1->SetConnected(true);
}

void TFAtualizarVersaoBremtalor::LoadParameterSet(const std::string& tipo, const std::string& caminho,
                                                  bool sendPassword, const std::string& password) {
  // The comparison is case-sensitive; a Tipo that matches none of the three adds no parameters and
  // sets no alias, yet FormCreate still connects.
  if (tipo == kTipoStandard) {
    Database1->Params.Add(kPathParam + caminho);
    Database1->Params.Add(kParadoxDriverParam);
    Database1->Params.Add(kEnableBcdParam);
    Database1->TransIsolation = db::tiDirtyRead;
  } else if (tipo == kTipoInterbase) {
    // Interbase always logs in with the fixed account above, so SenhaBD and the stored password
    // are not used for it.
    Database1->SetAliasName(kInterbaseAlias);
    Database1->Params.Add(kServerNameParam + caminho);
    Database1->Params.Add(kInterbaseUserParam);
    Database1->Params.Add(kInterbasePasswordParam);
  } else if (tipo == kTipoMssql) {
    // For MSSQL, Caminho is the alias itself, and the password is added only when SenhaBD is
    // exactly "Sim".
    Database1->SetAliasName(caminho);
    Database1->Params.Add(kMssqlUserParam);
    if (sendPassword) Database1->Params.Add(kPasswordParam + password);
  }
}

void TFAtualizarVersaoBremtalor::FormShow(plat::TComponent*) {
  // Pending messages run before the timer is enabled, so the window can be drawn before the first
  // tick starts the download.
  plat::Application().ProcessMessages();
  Timer1->SetEnabled(true);
}

void TFAtualizarVersaoBremtalor::FTPVesproPacketRecvd(plat::TComponent*) {
  FollowTransfer(*GVespro, FTPVespro->TotalBytes, FTPVespro->ReceivedBytes());
}

void TFAtualizarVersaoBremtalor::Timer1Timer(plat::TComponent*) {
  // Disabled first so no further tick starts a second download; only FormShow enables the timer.
  Timer1->SetEnabled(false);
  try {
    Download();
  } catch (const std::exception& error) {
    // The error box says what stopped the update. A window stays open with
    // it until the user closes it; on a terminal nothing is left to look at.
    plat::Application().HandleException(error);
    if (!window_ || !window_->StaysOpenForTheUser()) Close();
  }
}

std::string TFAtualizarVersaoBremtalor::DescriptografarSenha(const std::string& encoded) const {
  // Each group is the code of a character of the western code page; its
  // text is kept in UTF-8 like every other text of the program.
  std::string password;
  // A trailing group of one digit is skipped, while a trailing group of two is read: for 7 digits,
  // p is 0 and 3 and the last digit is dropped; for 8 digits, p is 0, 3 and 6, and the last group
  // is two digits long.
  for (std::size_t p = 0; p + 1 < encoded.size(); p += kPasswordGroupLength) {
    // Only the low byte is kept, so a group of 300 gives the code 44.
    const auto code = static_cast<std::uint8_t>(plat::StrToInt(encoded.substr(p, kPasswordGroupLength)) & 0xFF);
    plat::AppendChar(password, plat::CodePageChar(plat::kCodePageWestern, code));
  }
  return password;
}

}  // namespace app
