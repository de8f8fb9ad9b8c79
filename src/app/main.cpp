// The updater's entry: registers the table password, builds the main window
// (which configures the database connection), shows it and runs the message
// loop until the update ends the application.
#include <exception>
#include <memory>

#include "app/main_form.h"
#include "app/release_keys.h"
#include "db/session.h"
#include "platform/application.h"
#include "platform/window.h"

namespace {

constexpr const char* kTablePassword = "5813720";

}  // namespace

int main() {
  // The window and the boxes on the display when there is one; on the
  // terminal otherwise. Start-up errors already show there.
  plat::StartUserInterface();
  try {
    // The first use of the database engine: it starts here.
    db::Session().AddPassword(kTablePassword);
    plat::TApplication& application = plat::Application();
    // Destroyed before the application and the message loop go away at exit.
    const auto mainForm = std::make_unique<app::TFAtualizarVersaoBremtalor>(&application);
    mainForm->TrustedKeys = kReleasePublicKeys;
    mainForm->Show();
    application.Run();
  } catch (const std::exception& error) {
    return plat::ReportFatalException(error);
  }
  return 0;
}
