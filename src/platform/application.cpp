#include "application.h"

#include <cstdio>

#include "dialogs.h"
#include "exception.h"
#include "files.h"
#include "messages.h"
#include "process.h"
#include "sysutils.h"

namespace plat {

TApplication::TApplication() : TComponent(nullptr), Title(TitleFromProgramPath(ProgramPath())) {}

void TApplication::Run() {
  // As around every event: an exception that leaves a message handler is
  // shown in the error box and the loop goes on; it does not end the program.
  while (!Terminated()) DispatchEvent([] { RunMessageLoop(); });
}
void TApplication::ProcessMessages() { plat::ProcessMessages(); }
void TApplication::Terminate() { plat::Terminate(); }
bool TApplication::Terminated() const { return plat::Terminated(); }

void TApplication::HandleException(const std::exception& error) {
  CurrentDialogs().ShowError(Title, ErrorBoxText(error.what()));
}

TApplication& Application() {
  static TApplication application;
  return application;
}

std::string TitleFromProgramPath(const std::string& programPath) {
  std::string name = ExtractFileName(programPath);
  name = name.substr(0, name.find('.'));
  if (name.size() > 1) name = name.substr(0, 1) + LowerCaseAscii(name.substr(1));
  return name;
}

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

int ReportFatalException(const std::exception& error) {
  const auto* known = dynamic_cast<const Exception*>(&error);
  const char* className = known ? known->ClassName() : "Exception";
  const std::string text = Format("Exception %s in module %s at %p.\n", className,
                                  ExtractFileName(ProgramPath()).c_str(), static_cast<const void*>(&error)) +
                           error.what();
  CurrentDialogs().ShowError("Application Error", text);
  return 1;
}

}  // namespace plat
