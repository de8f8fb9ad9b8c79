// A text label of the main window: position, caption, font and whether it
// lets what lies below show through.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/graphics.h"
#include "platform/window.h"

namespace app {

class TLabel : public plat::TComponent {
 public:
  using TComponent::TComponent;

  int Left = 0;
  int Top = 0;
  std::string Caption;
  plat::TFont Font = plat::DefaultFont();
  bool Transparent = false;

  plat::LabelDesc Description() const { return {Left, Top, Caption, Font, Transparent}; }
};

}  // namespace app
