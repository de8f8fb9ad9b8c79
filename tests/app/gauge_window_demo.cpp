// The updater's main window with its gauge, driven by commands on standard input
// (one per line), for the window tests and the screenshot in the docs. The
// commands arrive through the platform message loop like socket data, also
// while a modal dialog is up:
//   transfer TOTAL RECEIVED  the packet event of a download; answers "percent N"
//   dump PATH                the gauge's offscreen image as a binary PPM; answers "dumped"
//   ask KIND                 a dialog of the kind (yesno, abort, okcancel, input, message,
//                            error); answers "answer NAME" when it closes, an input
//                            box "answer OK VALUE" or "answer Cancel"
//   quit                     ends the message loop
// It prints "gui" or "terminal" first, then "shown" once the window is up.
// The end of standard input ends the loop too.
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/gauge.h"
#include "app/main_form.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

const char* ResultName(plat::DialogResult r) {
  switch (r) {
    case plat::DialogResult::Ok: return "OK";
    case plat::DialogResult::Cancel: return "Cancel";
    case plat::DialogResult::Abort: return "Abort";
    case plat::DialogResult::Retry: return "Retry";
    case plat::DialogResult::Ignore: return "Ignore";
    case plat::DialogResult::Yes: return "Yes";
    case plat::DialogResult::No: return "No";
    case plat::DialogResult::NoToAll: return "NoToAll";
    case plat::DialogResult::YesToAll: return "YesToAll";
  }
  return "?";
}

// Shows one dialog of the kind named and tells what it gave.
std::string Ask(const std::string& kind) {
  constexpr const char* kCaption = "Confirmar";
  plat::Dialogs& dialogs = plat::CurrentDialogs();
  plat::DialogResult result = plat::DialogResult::Ok;
  if (kind == "yesno") {
    result = dialogs.AskYesNoAll(kCaption, "Overwrite file \"Bremtalor.exe\" with \"BREMTALOR.EXE\"");
  } else if (kind == "abort") {
    result = dialogs.AskAbortRetryIgnore(kCaption, "Disk full. File processing error, possibly disk is full");
  } else if (kind == "okcancel") {
    result = dialogs.AskOkCancel(kCaption, "Please insert the first disk");
  } else if (kind == "input") {
    std::string value;
    if (!dialogs.InputBox(kCaption, "Enter password: ", value)) return "Cancel";
    return "OK " + value;
  } else if (kind == "message") {
    dialogs.ShowMessage(kCaption, "Falha na conexão, verifique a conexão com a Internet e tente novamente.");
  } else {
    dialogs.ShowError(kCaption, "Invalid archive file. - Native error: 00035");
  }
  return ResultName(result);
}

void Reply(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void WritePpm(const plat::TBitmap& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.Width() << " " << image.Height() << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.Data()), static_cast<std::streamsize>(image.Width()) * image.Height() * 3);
}

// Lines of standard input, read on a thread of their own (a blocking read is
// the one way to wait for a pipe on every platform) and handed to the GUI
// thread through a target, as a socket's data would be.
class InputLines {
 public:
  InputLines(std::function<void(const std::string&)> onLine, std::function<void()> onEnd)
      : shared_(std::make_shared<Shared>()), onLine_(std::move(onLine)), onEnd_(std::move(onEnd)) {
    shared_->target = plat::CreateTarget([this](const plat::Message&) { Deliver(); });
    // The reader may still be blocked when the program ends; it shares only
    // what it owns a part of.
    std::thread([shared = shared_] {
      std::string line;
      while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        shared->Push(line);
      }
      shared->End();
    }).detach();
  }

  ~InputLines() { plat::DestroyTarget(shared_->target); }

 private:
  struct Shared {
    std::mutex mutex;
    std::deque<std::string> lines;
    bool ended = false;
    plat::TargetId target = plat::kNoTarget;

    void Push(const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
      plat::PostMessage(target, plat::WM_USER);
    }
    void End() {
      std::lock_guard lock(mutex);
      ended = true;
      plat::PostMessage(target, plat::WM_USER);
    }
    std::optional<std::string> Pop() {
      std::lock_guard lock(mutex);
      if (lines.empty()) return std::nullopt;
      std::string line = std::move(lines.front());
      lines.pop_front();
      return line;
    }
    bool Ended() {
      std::lock_guard lock(mutex);
      return ended && lines.empty();
    }
  };

  // Each line is taken off before it runs: "ask" serves the loop, which may
  // come back here with more lines.
  void Deliver() {
    while (std::optional<std::string> line = shared_->Pop()) onLine_(*line);
    if (shared_->Ended()) onEnd_();
  }

  std::shared_ptr<Shared> shared_;
  std::function<void(const std::string&)> onLine_;
  std::function<void()> onEnd_;
};

class Demo {
 public:
  // The program's own main window, built from its design; only its update,
  // which the show would start a second later, is held back.
  Demo() : form_(std::make_unique<app::TFAtualizarVersaoBremtalor>(&plat::Application())) {
    form_->Show();
    form_->Timer1->SetEnabled(false);
  }

  void Run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "transfer") {
      long long total = 0, received = 0;
      in >> total >> received;
      app::FollowTransfer(*form_->GVespro, total, received);
      Reply("percent " + std::to_string(form_->GVespro->PercentDone()));
    } else if (command == "dump") {
      std::string path;
      in >> path;
      WritePpm(form_->GVespro->Render(), path);
      Reply("dumped");
    } else if (command == "ask") {
      std::string kind;
      in >> kind;
      Reply("answer " + Ask(kind));
    } else if (command == "quit") {
      plat::Terminate();
    }
  }

 private:
  std::unique_ptr<app::TFAtualizarVersaoBremtalor> form_;
};

}  // namespace

int main() {
  Reply(plat::StartUserInterface() ? "gui" : "terminal");
  Demo demo;
  Reply("shown");
  InputLines input([&demo](const std::string& line) { demo.Run(line); }, [] { plat::Terminate(); });
  plat::RunMessageLoop();
  return 0;
}
