// The main window on screen (or on the terminal without a display): the
// form's caption, labels in creation order and the gauge, centred.
#include "app/main_form.h"

namespace app {

namespace {

constexpr int kOuterWidth = 368;
constexpr int kOuterHeight = 151;

}  // namespace

void TFAtualizarVersaoBremtalor::ShowWindow() {
  if (!window_) {
    window_ = plat::CreateFormWindow({Caption, kOuterWidth, kOuterHeight, plat::clBtnFace});
    window_->AddLabel(Label2->Description());
    window_->AddLabel(LAtualizando->Description());
    GVespro->Attach(window_->AddPaintedControl(GVespro->BoundsRect()));
    // The window manager's close command closes the main window, which ends
    // the application.
    window_->OnCloseRequest = [this] { Close(); };
  }
  window_->Show();
}

void TFAtualizarVersaoBremtalor::HideWindow() {
  if (window_) window_->Hide();
}

}  // namespace app
