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
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/gauge.h"
#include "app/main_form.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/posix/event_loop.h"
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

class Demo {
 public:
  // The program's own main window, built from its design; only its update,
  // which the show would start a second later, is held back.
  Demo() : form_(std::make_unique<app::TFAtualizarVersaoBremtalor>(&plat::Application())) {
    form_->Show();
    form_->Timer1->SetEnabled(false);
  }

  void OnInput() {
    char chunk[512];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      plat::posix::UnwatchDescriptor(STDIN_FILENO);
      plat::Terminate();
      return;
    }
    pending_.append(chunk, static_cast<std::size_t>(n));
    // Each line is taken off before it runs: "ask" serves the loop, which
    // may come back here with more lines.
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      Run(line);
    }
  }

 private:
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

  std::unique_ptr<app::TFAtualizarVersaoBremtalor> form_;
  std::string pending_;
};

}  // namespace

int main() {
  Reply(plat::StartUserInterface() ? "gui" : "terminal");
  Demo demo;
  Reply("shown");
  plat::posix::WatchDescriptor(STDIN_FILENO, POLLIN, [&demo](short) { demo.OnInput(); });
  plat::RunMessageLoop();
  return 0;
}
