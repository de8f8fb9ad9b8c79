// The dialogs on the terminal: every text on stderr; without a terminal on
// stdin each question takes its safe answer, with one the user's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "platform/dialogs.h"
#include "support/on_platform.h"
#include "support/temp_dir.h"

namespace plat {
namespace {

// Standard input taken from `fd` for the life of the object.
class StandardInputFrom {
 public:
  explicit StandardInputFrom(int fd) : saved_(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
  ~StandardInputFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    std::cin.clear();
    std::clearerr(stdin);
  }
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;

 private:
  int saved_;
};

// Standard input that is no terminal: nobody can answer. An empty file, as
// Windows counts its null device among the terminals.
class NoTerminal {
 public:
  NoTerminal() : empty_(::open(dir_.Write("empty", "").c_str(), O_RDONLY)), input_(empty_) {}
  ~NoTerminal() { ::close(empty_); }
  NoTerminal(const NoTerminal&) = delete;
  NoTerminal& operator=(const NoTerminal&) = delete;

 private:
  testing_support::TempDir dir_;
  int empty_;
  StandardInputFrom input_;
};

#ifdef _WIN32
// Windows has no pseudo-terminal to type into.
class TypedTerminal {
 public:
  explicit TypedTerminal(const std::string&) {}
  int Fd() const { return -1; }
};
#else
// A pseudo-terminal whose user has typed `typed`.
class TypedTerminal {
 public:
  explicit TypedTerminal(const std::string& typed) : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (terminal_ >= 0 && ::write(master_, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
      terminal_ = -1;
  }
  ~TypedTerminal() {
    if (terminal_ >= 0) ::close(terminal_);
    if (master_ >= 0) ::close(master_);
  }
  TypedTerminal(const TypedTerminal&) = delete;
  TypedTerminal& operator=(const TypedTerminal&) = delete;

  int Fd() const { return terminal_; }

 private:
  int master_;
  int terminal_ = -1;
};
#endif

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

using Question = std::function<DialogResult(Dialogs&)>;

struct QuestionCase {
  const char* name;
  Question ask;
  DialogResult safeAnswer;
  const char* typed;  // on a terminal: an answer that is no choice, then a choice
  DialogResult typedAnswer;
};

const QuestionCase kQuestions[] = {
    {"yes / no / all", [](Dialogs& d) { return d.AskYesNoAll("Confirmar", "Substituir a.txt?"); }, DialogResult::No,
     "yes\nA\n", DialogResult::YesToAll},
    {"abort / retry / ignore", [](Dialogs& d) { return d.AskAbortRetryIgnore("Confirmar", "Disco cheio"); },
     DialogResult::Abort, "x\nr\n", DialogResult::Retry},
    {"OK / cancel", [](Dialogs& d) { return d.AskOkCancel("Confirmar", "Continuar?"); }, DialogResult::Cancel,
     "\no\n", DialogResult::Ok},
};

TEST(TerminalDialogs, WithoutATerminalEachQuestionTakesItsSafeAnswer) {
  const NoTerminal input;
  const auto dialogs = MakeTerminalDialogs();
  testing::internal::CaptureStderr();
  for (const QuestionCase& c : kQuestions) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.ask(*dialogs), c.safeAnswer);
  }
  std::string value = "anterior";
  EXPECT_FALSE(dialogs->InputBox("Senha", "Informe a senha", value));
  EXPECT_EQ(value, "anterior");
  EXPECT_EQ(Occurrences(testing::internal::GetCapturedStderr(), ")? "), 0u) << "nobody is asked";
}

TEST(TerminalDialogs, TextsGoToStandardError) {
  const NoTerminal input;
  const auto dialogs = MakeTerminalDialogs();
  testing::internal::CaptureStderr();
  dialogs->ShowMessage("Atualizarversaobremtalor", "Falha na conexão");
  dialogs->ShowError("Atualizarversaobremtalor", "Host not found.");
  dialogs->AskOkCancel("Confirmar", "Continuar?");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Atualizarversaobremtalor] Falha na conexão\n[Atualizarversaobremtalor] Host not found.\n"
            "[Confirmar] Continuar?\n");
}

TEST(TerminalDialogs, OnATerminalTheUserAnswersAndIsAskedAgainForAnythingElse) {
  SKIP_ON_WINDOWS("no pseudo-terminal to type the answers into");
  for (const QuestionCase& c : kQuestions) {
    SCOPED_TRACE(c.name);
    TypedTerminal terminal(c.typed);
    ASSERT_GE(terminal.Fd(), 0);
    StandardInputFrom input(terminal.Fd());
    const auto dialogs = MakeTerminalDialogs();
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.ask(*dialogs), c.typedAnswer);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Occurrences(shown, ")? "), 2u) << shown;  // the first answer was no choice
  }
}

TEST(TerminalDialogs, OnATerminalTheInputBoxTakesTheTypedLine) {
  SKIP_ON_WINDOWS("no pseudo-terminal to type the answer into");
  TypedTerminal terminal("segredo 1\n");
  ASSERT_GE(terminal.Fd(), 0);
  StandardInputFrom input(terminal.Fd());
  const auto dialogs = MakeTerminalDialogs();
  std::string value;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(dialogs->InputBox("Senha", "Informe a senha", value));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(value, "segredo 1");
}

}  // namespace
}  // namespace plat
