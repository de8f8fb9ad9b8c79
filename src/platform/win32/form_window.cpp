// The form as a top-level Win32 window drawn with GDI: caption, the outer
// size as designed (frame and caption included), labels drawn with the
// system's text output, and painted controls that show the program's images
// pixel for pixel.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../application.h"
#include "../exception.h"
#include "user_interface.h"
#include "wide.h"

namespace plat::win32 {

namespace {

constexpr wchar_t kFormClass[] = L"PlatformForm";
// A sizeable frame and a caption, but no system menu and so no caption
// buttons.
constexpr DWORD kFormStyle = WS_CAPTION | WS_THICKFRAME;

void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
  SetDCBrushColor(dc, colour);
  FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

RECT ToRect(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

// Something drawn on the form's client area; the form draws them in the
// order they were added, later over earlier.
class FormControl {
 public:
  virtual ~FormControl() = default;
  virtual void Paint(HDC dc) const = 0;
  virtual RECT Box() const = 0;
};

class Label : public FormControl {
 public:
  Label(const LabelDesc& desc, COLORREF formColour)
      : text_(Widen(desc.Caption)),
        font_(GdiFont(desc.Font, DEFAULT_QUALITY)),
        colour_(GdiColour(desc.Font.Color)),
        formColour_(formColour),
        transparent_(desc.Transparent) {
    // Sized to its text, like an auto-sized label.
    const SIZE size = TextExtent();
    box_ = {desc.Left, desc.Top, desc.Left + size.cx, desc.Top + size.cy};
  }

  // Like any control, a label paints only inside its own box: glyphs that
  // overhang their cell are cut at its edges.
  void Paint(HDC dc) const override {
    if (!transparent_) FillSolid(dc, box_, formColour_);
    const HGDIOBJ previous = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour_);
    ExtTextOutW(dc, box_.left, box_.top, ETO_CLIPPED, &box_, text_.data(), static_cast<UINT>(text_.size()), nullptr);
    SelectObject(dc, previous);
  }

  RECT Box() const override { return box_; }

 private:
  SIZE TextExtent() const {
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font_);
    SIZE size{};
    GetTextExtentPoint32W(dc, text_.data(), static_cast<int>(text_.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return size;
  }

  std::wstring text_;
  HFONT font_;
  COLORREF colour_;
  COLORREF formColour_;
  bool transparent_;
  RECT box_{};
};

// Shows the last image it was given, cut at the control's box.
class PaintedArea : public FormControl, public PaintedControl {
 public:
  PaintedArea(HWND window, const TRect& bounds) : window_(window), box_(ToRect(bounds)) {}

  void Present(const TBitmap& image, int) override {
    width_ = image.Width();
    height_ = image.Height();
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    const std::uint8_t* rgb = image.Data();
    for (std::uint32_t& pixel : pixels_) {
      pixel = static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
      rgb += 3;
    }
    // A repaint is done at once, not when the loop next gets a turn.
    InvalidateRect(window_, &box_, FALSE);
    UpdateWindow(window_);
  }

  void Paint(HDC dc) const override {
    if (pixels_.empty()) return;
    const BITMAPINFO info = TopDownBitmapInfo(width_, height_);
    const int width = std::min<int>(width_, box_.right - box_.left);
    const int height = std::min<int>(height_, box_.bottom - box_.top);
    SetDIBitsToDevice(dc, box_.left, box_.top, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height_), pixels_.data(), &info, DIB_RGB_COLORS);
  }

  RECT Box() const override { return box_; }

 private:
  HWND window_;
  RECT box_;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;  // 0x00RRGGBB, as a 32-bit DIB holds them
};

bool RegisterFormClass();

class Win32Form : public FormWindow {
 public:
  explicit Win32Form(const FormDesc& desc) : colour_(GdiColour(desc.Color)), width_(desc.Width), height_(desc.Height) {
    RegisterFormClass();
    window_ = CreateWindowExW(0, kFormClass, Widen(desc.Caption).c_str(), kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              desc.Width, desc.Height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) throw Exception("Error creating window: " + SystemErrorText(GetLastError()));
  }

  ~Win32Form() override {
    // Messages sent while the window goes away find no form any more.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }

  void AddLabel(const LabelDesc& label) override { Add(std::make_unique<Label>(label, colour_)); }

  PaintedControl& AddPaintedControl(const TRect& bounds) override {
    auto area = std::make_unique<PaintedArea>(window_, bounds);
    PaintedArea& control = *area;
    Add(std::move(area));
    return control;
  }

  void Show() override {
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width_) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height_) / 2;
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
  }

  void Hide() override { ShowWindow(window_, SW_HIDE); }
  bool Visible() const override { return IsWindowVisible(window_); }
  bool StaysOpenForTheUser() const override { return true; }

  // The form's part of the window procedure; false: the default handling.
  bool Handle(UINT message, LPARAM lParam, LRESULT& result) {
    switch (message) {
      case WM_ERASEBKGND:
        result = 1;  // WM_PAINT covers every pixel
        return true;
      case WM_PAINT:
        Paint();
        result = 0;
        return true;
      case WM_SETCURSOR:
        if (LOWORD(lParam) != HTCLIENT) return false;  // the frame's sizing cursors
        SetCursor(ScreenCursor());
        result = TRUE;
        return true;
      case WM_CLOSE:
        // The window stays; what a close means is the program's decision.
        if (OnCloseRequest) DispatchEvent(OnCloseRequest);
        result = 0;
        return true;
    }
    return false;
  }

 private:
  void Add(std::unique_ptr<FormControl> control) {
    const RECT box = control->Box();
    controls_.push_back(std::move(control));
    InvalidateRect(window_, &box, FALSE);
  }

  // Drawn offscreen and copied in one go: labels drawn over each other do
  // not flicker.
  void Paint() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window_, &paint);
    RECT client;
    GetClientRect(window_, &client);
    const HDC buffer = CreateCompatibleDC(dc);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    const HGDIOBJ previous = SelectObject(buffer, bitmap);
    FillSolid(buffer, client, colour_);
    for (const auto& control : controls_) control->Paint(buffer);
    const RECT& r = paint.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, buffer, r.left, r.top, SRCCOPY);
    SelectObject(buffer, previous);
    DeleteObject(bitmap);
    DeleteDC(buffer);
    EndPaint(window_, &paint);
  }

  COLORREF colour_;
  int width_;
  int height_;
  HWND window_ = nullptr;
  std::vector<std::unique_ptr<FormControl>> controls_;
};

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  LRESULT result = 0;
  if (form && form->Handle(message, lParam, result)) return result;
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterFormClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FormProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kFormClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  return registered;
}

}  // namespace

bool CanShowWindows() {
  if (!RegisterFormClass()) return false;
  const HWND probe = CreateWindowExW(0, kFormClass, L"", kFormStyle, 0, 0, 1, 1, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return true;
}

std::unique_ptr<FormWindow> MakeWindow(const FormDesc& desc) { return std::make_unique<Win32Form>(desc); }

}  // namespace plat::win32
