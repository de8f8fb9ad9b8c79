// libFuzzer target: any byte string, opened as an in-memory archive and
// extracted into a fresh temporary directory. Nothing may crash, leak, hang
// or be written outside that directory. Where ISA-L is built in, the
// extraction runs on it, and every item is decoded once more with each
// inflater: their outcomes, and the bytes of what decodes, must agree.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/exception.h"
#include "zip/archiver.h"
#include "zip/dir_manager.h"
#include "zip/za_options.h"

namespace {

namespace fs = std::filesystem;

// Every prompt takes its safe answer at once.
class SafeAnswers : public plat::Dialogs {
 public:
  void ShowMessage(const std::string&, const std::string&) override {}
  void ShowError(const std::string&, const std::string&) override {}
  plat::DialogResult AskYesNoAll(const std::string&, const std::string&) override { return plat::DialogResult::No; }
  plat::DialogResult AskAbortRetryIgnore(const std::string&, const std::string&) override {
    return plat::DialogResult::Ignore;
  }
  plat::DialogResult AskOkCancel(const std::string&, const std::string&) override {
    return plat::DialogResult::Cancel;
  }
  bool InputBox(const std::string&, const std::string&, std::string&) override { return false; }
  void SetCursor(plat::Cursor) override {}
};

// One folder per process under TMPDIR (scripts/fuzz points it into the
// build tree and removes it); each input extracts into a fresh one inside.
const fs::path& Scratch() {
  static const fs::path scratch = [] {
    std::string pattern = (fs::temp_directory_path() / "zip-fuzz-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    if (!made) std::abort();
    plat::InstallDialogs(std::make_unique<SafeAnswers>());
    return fs::path(made);
  }();
  return scratch;
}

// How decoding item `index` ended ("" when it decoded) and what it wrote.
std::pair<std::string, std::vector<std::uint8_t>> DecodeWith(zip::TZipArchiver& archiver, std::int32_t index,
                                                             zip::InflateEngine engine) {
  archiver.InflateWith = engine;
  plat::TMemoryStream output;
  std::string ending;
  try {
    archiver.DecodeItem(index, output);
  } catch (const plat::Exception& error) {
    ending = error.Message().empty() ? "failed" : error.Message();
  }
  return {ending, ending.empty() ? output.Data() : std::vector<std::uint8_t>()};
}

void CompareInflaters(zip::TZipArchiver& archiver) {
  if (!zip::InflateEngineBuiltIn(zip::InflateEngine::kIsal)) return;
  for (std::int32_t i = 0; i < archiver.DirManager()->Items.Count(); ++i)
    if (DecodeWith(archiver, i, zip::InflateEngine::kZlib) != DecodeWith(archiver, i, zip::InflateEngine::kIsal))
      std::abort();
}

void Extract(const std::uint8_t* data, std::size_t size, const fs::path& into) {
  zip::TZipArchiver archiver(nullptr);
  archiver.BaseDir = into.string();
  archiver.Password = "fuzz";
  archiver.SetInMemory(true);
  archiver.Open();
  archiver.ArchiveStream()->WriteBuffer(data, static_cast<std::int64_t>(size));
  archiver.DirManager()->ReadDirectory();
  archiver.ExtractByMask("*.*", zip::kDefaultSearchAttr, "");
  CompareInflaters(archiver);
  archiver.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path into = Scratch() / "out";
  try {
    Extract(data, size, into);
  } catch (const plat::Exception&) {
    // Refusals of damaged input are expected; only crashes are findings.
  }
  fs::remove_all(into);
  return 0;
}
