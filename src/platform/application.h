// The application object: title, message loop, termination and the default
// reporting of exceptions that leave an event handler.
#pragma once

#include <exception>
#include <string>

#include "component.h"

namespace plat {

class TApplication : public TComponent {
 public:
  TApplication();

  // The program file's name without its directory, cut at its first dot,
  // every letter after the first in lower case.
  std::string Title;

  // Runs the message loop until Terminate(); an exception out of a message
  // handler goes to HandleException and the loop goes on.
  void Run();
  void ProcessMessages();
  void Terminate();
  bool Terminated() const;

  // The default handler for an exception that leaves an event handler: the
  // message in the error box, the program goes on.
  void HandleException(const std::exception& error);
};

TApplication& Application();

std::string TitleFromProgramPath(const std::string& programPath);

// The message of the error box: a final "." is added when the message ends
// in a character that sorts above ".".
std::string ErrorBoxText(const std::string& message);

// The last-resort report of an exception that ended start-up: an "Application
// Error" box with "Exception %s in module %s at %p." and the message.
// Returns the process exit code to use (1).
int ReportFatalException(const std::exception& error);

// Runs `handler` and sends any exception out of it to the application's
// default handler; what event dispatch does around every event.
template <class F>
void DispatchEvent(F&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    Application().HandleException(error);
  }
}

}  // namespace plat
