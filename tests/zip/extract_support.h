// Shared pieces of the extraction tests: the archives made by
// make_extract_fixtures.py, a scratch folder per test, an open archiver
// whose failures are recorded, and dialogs that answer from a script.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "zip/archiver.h"

namespace zip::test {

namespace fs = std::filesystem;

inline std::string ExtractFixture(const std::string& name) {
  return TEST_BINARY_DIR "/tests/zip/extract_fixtures/" + name;
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The permission bits of a file (of a link itself): its Unix mode on POSIX;
// on Windows, whose files have only the read-only attribute, 0444 or 0666 as
// the C run-time shows them.
inline unsigned ModeOf(const fs::path& path) {
  return static_cast<unsigned>(fs::symlink_status(path).permissions()) & 07777;
}

// Removes a tree whatever it holds. Windows refuses to delete a read-only
// file, so that attribute goes first (links are left as they are: a change
// would reach what they point to).
inline void RemoveTree(const fs::path& root) {
  std::error_code ignored;
  const auto makeWritable = [&](const fs::directory_entry& entry) {
    if (!entry.is_symlink(ignored))
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  };
  makeWritable(fs::directory_entry(root, ignored));
  for (auto entry = fs::recursive_directory_iterator(root, ignored); entry != fs::recursive_directory_iterator();
       entry.increment(ignored))
    makeWritable(*entry);
  fs::remove_all(root, ignored);
}

struct Failure {
  std::string fileName;
  std::int32_t nativeError;
  std::string message;
};

// Answers the built-in prompts from a script and records what they showed.
class ScriptedDialogs : public plat::Dialogs {
 public:
  std::deque<plat::DialogResult> answers;  // for the Yes/No and Abort/Retry/Ignore boxes
  std::deque<std::string> passwords;       // for the input box; none left: cancelled
  std::vector<std::string> shown;

  void ShowMessage(const std::string&, const std::string& text) override { shown.push_back(text); }
  void ShowError(const std::string&, const std::string& text) override { shown.push_back(text); }
  plat::DialogResult AskYesNoAll(const std::string&, const std::string& text) override { return Next(text); }
  plat::DialogResult AskAbortRetryIgnore(const std::string&, const std::string& text) override { return Next(text); }
  plat::DialogResult AskOkCancel(const std::string&, const std::string& text) override { return Next(text); }
  bool InputBox(const std::string& caption, const std::string&, std::string& value) override {
    shown.push_back(caption);
    if (passwords.empty()) return false;
    value = passwords.front();
    passwords.pop_front();
    return true;
  }
  void SetCursor(plat::Cursor) override {}

 private:
  plat::DialogResult Next(const std::string& text) {
    shown.push_back(text);
    if (answers.empty()) return plat::DialogResult::Cancel;
    const plat::DialogResult answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(folder.begin(), folder.end(), '/', '.');  // parameterised cases: one folder each, not a tree
    scratch_ = fs::path(TEST_BINARY_DIR) / "extract_scratch" / RunName() / folder;
    RemoveTree(scratch_);
    fs::create_directories(scratch_);
    out_ = scratch_ / "out";
    archiver_ = std::make_unique<TZipArchiver>(nullptr);
    archiver_->Name = "ZipArchiver";
    archiver_->BaseDir = out_.string();
    archiver_->OnProcessFileFailure = [this](plat::TComponent*, const std::string& name, TZAProcessOperation,
                                            std::int32_t native, std::int32_t, const std::string& message,
                                            TZAAction& action) {
      failures_.push_back({name, native, message});
      action = failureAction_;
    };
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs_ = dialogs.get();
    plat::InstallDialogs(std::move(dialogs));
  }

  // One name per test process: a case and the shuffled run of its whole
  // program may run at the same time, and must not share a scratch folder.
  static const std::string& RunName() {
    static const std::string name = std::to_string(std::random_device{}());
    return name;
  }

  void TearDown() override {
    archiver_.reset();
    plat::InstallDialogs(plat::MakeTerminalDialogs());
    RemoveTree(scratch_);
    // Refused while other cases of this process still use it: the last removes it.
    std::error_code stillInUse;
    fs::remove(scratch_.parent_path(), stillInUse);
  }

  void Open(const std::string& fixture) {
    archiver_->FileName = ExtractFixture(fixture);
    archiver_->Open();
  }

  void ExtractAll(const std::string& fixture) {
    Open(fixture);
    archiver_->ExtractByMask("*.*", kDefaultSearchAttr, "");
  }

  std::vector<std::int32_t> FailureCodes() const {
    std::vector<std::int32_t> codes;
    for (const Failure& f : failures_) codes.push_back(f.nativeError);
    return codes;
  }

  fs::path scratch_;
  fs::path out_;
  std::unique_ptr<TZipArchiver> archiver_;
  std::vector<Failure> failures_;
  TZAAction failureAction_ = actSkip;
  ScriptedDialogs* dialogs_ = nullptr;
};

}  // namespace zip::test
