#include "gauge.h"

#include <algorithm>
#include <limits>

#include "app/gauge_fill.h"
#include "platform/sysutils.h"
#include "platform/text.h"

namespace app {

namespace {

constexpr const char* kOutOfRange = "Value must be between %d and %d";
constexpr const char* kPercentText = "%d%%";
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// The bounds of the message wrap around at the ends of the range, as the
// 32-bit arithmetic of the desktop runtime did.
int Wrapped(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

}  // namespace

TGauge::TGauge(plat::TComponent* owner) : TComponent(owner) {}

void TGauge::SetMaxValue(std::int32_t value) {
  if (value == maxValue_) return;
  if (value < minValue_ && !Loading())
    throw EInvalidOperation(plat::Format(kOutOfRange, Wrapped(std::int64_t{minValue_} + 1), kMaxInt));
  maxValue_ = value;
  if (progress_ > value) progress_ = value;
  Repaint();
}

void TGauge::SetMinValue(std::int32_t value) {
  if (value == minValue_) return;
  if (value > maxValue_ && !Loading())
    throw EInvalidOperation(plat::Format(kOutOfRange, -kMaxInt, Wrapped(std::int64_t{maxValue_} - 1)));
  minValue_ = value;
  if (progress_ < value) progress_ = value;
  Repaint();
}

void TGauge::SetProgress(std::int32_t value) {
  const int before = PercentDone();
  // Lower bound first: with a range left inverted by loading, the maximum wins.
  if (value < minValue_)
    value = minValue_;
  else if (value > maxValue_)
    value = maxValue_;
  if (value == progress_) return;
  progress_ = value;
  if (PercentDone() != before) Repaint();
}

void TGauge::SetKind(TGaugeKind value) { Store(kind_, value); }
void TGauge::SetShowText(bool value) { Store(showText_, value); }
void TGauge::SetBorderStyle(TBorderStyle value) { Store(borderStyle_, value); }
void TGauge::SetForeColor(plat::TColor value) { Store(foreColor_, value); }
void TGauge::SetBackColor(plat::TColor value) { Store(backColor_, value); }

int TGauge::PercentDone() const {
  // 64-bit so that wide ranges neither overflow nor wrap.
  const std::int64_t range = static_cast<std::int64_t>(maxValue_) - minValue_;
  if (range == 0) return 0;
  return static_cast<int>((static_cast<std::int64_t>(progress_) - minValue_) * 100 / range);
}

plat::TRect TGauge::PaintRect() const {
  plat::TRect r{0, 0, Width, Height};
  if (borderStyle_ == bsSingle) r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  return r;
}

plat::TBitmap TGauge::Render() const {
  plat::TBitmap image(Width, Height);
  image.Blacken();
  const plat::TRect paintRect = PaintRect();
  plat::TBitmap overlay(Width, Height);
  overlay.Blacken();
  DrawKind(overlay, paintRect);
  image.XorCombine(overlay);
  if (showText_) CombineText(image, paintRect);
  return image;
}

// The extents below count both edges of the paint rectangle, so they are one
// more than its size; the fill's right and bottom edges are the extents
// themselves, taken as control coordinates. At 100 % the bar therefore ends
// exactly at the paint rectangle's right edge.
void TGauge::DrawKind(plat::TBitmap& overlay, const plat::TRect& paintRect) const {
  overlay.FillRect(paintRect, plat::ColorToRGB(backColor_));
  if (kind_ != gkHorizontalBar) return;
  const int w = paintRect.Right - paintRect.Left + 1;
  const int h = paintRect.Bottom - paintRect.Top + 1;
  const int fill = ExtendedBarFill(w, PercentDone());
  if (fill >= 1) overlay.FillRect({paintRect.Left, paintRect.Top, fill, h}, plat::ColorToRGB(foreColor_));
}

void TGauge::CombineText(plat::TBitmap& image, const plat::TRect& paintRect) const {
  const std::string text = plat::Format(kPercentText, PercentDone());
  const plat::TextSize size = plat::MeasureText(Font, text);
  const int x = (paintRect.Right - paintRect.Left + 1 - size.Width) / 2;
  const int y = (paintRect.Bottom - paintRect.Top + 1 - size.Height) / 2;
  plat::TBitmap textImage(Width, Height);
  textImage.Blacken();
  plat::RenderText(textImage, paintRect, x, y, Font, text, plat::ColorToRGB(plat::clWhite));
  image.XorCombine(textImage);
}

void TGauge::Attach(plat::PaintedControl& surface) {
  surface_ = &surface;
  Repaint();
}

void TGauge::Repaint() {
  if (surface_) surface_->Present(Render(), PercentDone());
}

void FollowTransfer(TGauge& gauge, std::int64_t totalBytes, std::int64_t receivedBytes) {
  while (totalBytes > kMaxInt) {
    totalBytes >>= 1;
    receivedBytes >>= 1;
  }
  const auto total = static_cast<std::int32_t>(std::max<std::int64_t>(totalBytes, kMinInt));
  if (total != gauge.MaxValue()) gauge.SetMaxValue(total);
  gauge.SetProgress(static_cast<std::int32_t>(std::clamp<std::int64_t>(receivedBytes, kMinInt, kMaxInt)));
}

}  // namespace app
