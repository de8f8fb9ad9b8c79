/*
 * Keeps the one factory that CreateFormWindow calls: a terminal window on standard error until
 * InstallWindowFactory replaces it for all later windows.
 */
#include "window.h"

#include <utility>

namespace plat {

namespace {

WindowFactory& Factory() {
  static WindowFactory factory = [](const FormDesc& desc) {
    return MakeTerminalWindow(desc, StandardErrorOutput());
  };
  return factory;
}

}  // namespace

std::unique_ptr<FormWindow> CreateFormWindow(const FormDesc& desc) { return Factory()(desc); }

void InstallWindowFactory(WindowFactory factory) { Factory() = std::move(factory); }

}  // namespace plat
