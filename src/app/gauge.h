// TGauge: a windowless control that shows progress as a horizontal bar (or
// as text only) with the percentage written across it. It paints its whole
// rectangle into an offscreen image and hands that to the window's painted
// control, so its pixels are the same wherever it is shown.
#pragma once

#include <cstdint>

#include "platform/component.h"
#include "platform/exception.h"
#include "platform/graphics.h"
#include "platform/window.h"

namespace app {

// The vertical bar, pie and needle styles of the control family are not
// offered: nothing in this program draws them.
enum TGaugeKind { gkText, gkHorizontalBar };

enum TBorderStyle { bsNone, bsSingle };

// A property value a control cannot take.
class EInvalidOperation : public plat::Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EInvalidOperation"; }
};

class TGauge : public plat::TComponent {
 public:
  explicit TGauge(plat::TComponent* owner);

  // Position and size in the window's client area; set before Attach.
  int Left = 0;
  int Top = 0;
  int Width = 100;
  int Height = 100;
  plat::TRect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }

  // The font of the percentage text.
  plat::TFont Font = plat::DefaultFont();

  std::int32_t MinValue() const { return minValue_; }
  std::int32_t MaxValue() const { return maxValue_; }
  std::int32_t Progress() const { return progress_; }
  TGaugeKind Kind() const { return kind_; }
  bool ShowText() const { return showText_; }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  plat::TColor ForeColor() const { return foreColor_; }
  plat::TColor BackColor() const { return backColor_; }

  // Throws EInvalidOperation "Value must be between %d and %d" when the
  // value is below MinValue (unless the component is loading).
  void SetMaxValue(std::int32_t value);
  // Throws EInvalidOperation "Value must be between %d and %d" when the
  // value is above MaxValue (unless the component is loading).
  void SetMinValue(std::int32_t value);
  // Clamped into MinValue..MaxValue; repaints only when the whole
  // percentage changes.
  void SetProgress(std::int32_t value);
  void SetKind(TGaugeKind value);
  void SetShowText(bool value);
  void SetBorderStyle(TBorderStyle value);
  void SetForeColor(plat::TColor value);
  void SetBackColor(plat::TColor value);

  // (Progress - MinValue) * 100 / (MaxValue - MinValue), truncated toward
  // zero; 0 when the range is empty.
  int PercentDone() const;

  // The control's picture: black image, the kind drawn on an overlay and
  // combined by exclusive-or, then the percentage text combined the same way.
  plat::TBitmap Render() const;

  // From now on the gauge shows itself in `surface` (the window's control at
  // BoundsRect) and paints it at once.
  void Attach(plat::PaintedControl& surface);

 private:
  void Repaint();
  plat::TRect PaintRect() const;
  void DrawKind(plat::TBitmap& overlay, const plat::TRect& paintRect) const;
  void CombineText(plat::TBitmap& image, const plat::TRect& paintRect) const;

  template <class T>
  void Store(T& field, T value) {
    if (field == value) return;
    field = value;
    Repaint();
  }

  std::int32_t minValue_ = 0;
  std::int32_t maxValue_ = 100;
  std::int32_t progress_ = 0;
  TGaugeKind kind_ = gkHorizontalBar;
  bool showText_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  plat::TColor foreColor_ = plat::clBlack;
  plat::TColor backColor_ = plat::clWhite;
  plat::PaintedControl* surface_ = nullptr;
};

// The packet event of a download: the gauge's maximum follows the announced
// size and its position the bytes received so far. An announced size of 0
// (none given) keeps the gauge at 0 %. Sizes beyond the gauge's 32-bit range
// are scaled down together so the percentage stays right.
void FollowTransfer(TGauge& gauge, std::int64_t totalBytes, std::int64_t receivedBytes);

}  // namespace app
