// The system's dialogs: message boxes where the system offers the buttons
// asked for, and small modal dialogs made in memory for the others (Yes /
// No / No to all / Yes to all, and the input box). The system runs their
// modal loops, which dispatch every message of the thread, so sockets and
// timers keep being served while the user reads; closing a dialog (Escape
// or the close box) gives the safe answer of its kind.
#include <algorithm>
#include <string>
#include <vector>

#include "../dialog_layout.h"
#include "user_interface.h"
#include "wide.h"

namespace plat::win32 {

namespace {

// Sizes in dialog units, which follow the dialog's font.
constexpr int kMargin = 7;
constexpr int kSpacing = 4;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kInputHeight = 12;
constexpr int kInputWidth = 180;
constexpr int kWrapWidth = 240;
constexpr WORD kFontPoints = 8;
constexpr wchar_t kFontName[] = L"MS Shell Dlg";

// Predefined control classes of a dialog template.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

constexpr WORD kIconId = 10;
constexpr WORD kTextId = 11;
constexpr WORD kInputId = 12;
constexpr WORD kFirstButtonId = 100;

// The program's window the dialog is modal over: the active one or, when
// the program is not in front, its first visible one. The system disables
// it while the dialog is up.
HWND DialogOwner() {
  HWND owner = GetActiveWindow();
  if (owner) return owner;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found) {
        if (!IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&owner));
  return owner;
}

// The dialog is gone: what it covered is repainted now, before the answer
// is acted on, which may take a while without a turn of the message loop.
void RepaintAfterDialog(HWND owner) {
  if (owner) UpdateWindow(owner);
}

// The system's own icons are named by number; the A form takes those as they are.
HICON SystemIcon(DialogIcon icon) {
  switch (icon) {
    case DialogIcon::Information: return LoadIconA(nullptr, IDI_INFORMATION);
    case DialogIcon::Question: return LoadIconA(nullptr, IDI_QUESTION);
    case DialogIcon::Error: return LoadIconA(nullptr, IDI_ERROR);
    case DialogIcon::Absent: break;
  }
  return nullptr;
}

int MessageBoxOf(const std::string& caption, const std::string& text, UINT type) {
  const HWND owner = DialogOwner();
  const int answer = MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), type | MB_APPLMODAL);
  RepaintAfterDialog(owner);
  return answer;
}

// A dialog template in memory. The controls get their places in pixels when
// the dialog starts, once their texts can be measured in its font.
class DialogTemplate {
 public:
  DialogTemplate(const std::wstring& caption, int controls) {
    PutDword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    PutDword(0);  // extended style
    Put(static_cast<WORD>(controls));
    PutPlace();
    Put(0);  // no menu
    Put(0);  // the dialog class
    PutString(caption);
    Put(kFontPoints);
    PutString(kFontName);
  }

  void AddControl(WORD controlClass, DWORD style, WORD id, const std::wstring& text) {
    if (words_.size() % 2) Put(0);  // each item starts on a 4-byte boundary
    PutDword(style | WS_CHILD | WS_VISIBLE);
    PutDword(0);  // extended style
    PutPlace();
    Put(id);
    Put(0xFFFF);  // a predefined class follows
    Put(controlClass);
    PutString(text);
    Put(0);  // no creation data
  }

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Put(WORD word) { words_.push_back(word); }
  void PutDword(DWORD value) {
    Put(LOWORD(value));
    Put(HIWORD(value));
  }
  void PutPlace() {
    for (int i = 0; i < 4; ++i) Put(0);  // x, y, width, height: set when the dialog starts
  }
  void PutString(const std::wstring& text) {
    words_.insert(words_.end(), text.begin(), text.end());
    Put(0);
  }

  std::vector<WORD> words_;
};

class Dialog {
 public:
  explicit Dialog(const DialogLayout& layout) : layout_(layout), result_(layout.whenClosed) {}

  DialogResult Run() {
    const int controls = 1 + (layout_.icon != DialogIcon::Absent) + (layout_.input != nullptr) +
                         static_cast<int>(layout_.buttons.size());
    DialogTemplate dialog(Widen(layout_.caption), controls);
    if (layout_.icon != DialogIcon::Absent) dialog.AddControl(kStaticClass, SS_ICON, kIconId, L"");
    dialog.AddControl(kStaticClass, SS_LEFT | SS_NOPREFIX, kTextId, Widen(layout_.text));
    if (layout_.input)
      dialog.AddControl(kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kInputId, Widen(*layout_.input));
    for (std::size_t i = 0; i < layout_.buttons.size(); ++i)
      dialog.AddControl(kButtonClass, (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, ButtonId(i),
                        Widen(layout_.buttons[i].label));
    // A dialog that cannot be made gives the safe answer.
    const HWND owner = DialogOwner();
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner, &Dialog::Procedure,
                            reinterpret_cast<LPARAM>(this));
    RepaintAfterDialog(owner);
    return result_;
  }

 private:
  static WORD ButtonId(std::size_t index) { return static_cast<WORD>(kFirstButtonId + index); }

  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      reinterpret_cast<Dialog*>(lParam)->Start(window);
      return TRUE;  // the first control that takes the focus gets it
    }
    auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message != WM_COMMAND || !dialog) return FALSE;
    dialog->Command(window, LOWORD(wParam));
    return TRUE;
  }

  void Command(HWND window, WORD id) {
    if (id == IDCANCEL) {  // Escape or the close box
      EndDialog(window, IDCANCEL);
      return;
    }
    if (id < kFirstButtonId || id >= kFirstButtonId + layout_.buttons.size()) return;
    result_ = layout_.buttons[id - kFirstButtonId].result;
    if (layout_.input && result_ == DialogResult::Ok) *layout_.input = Narrow(ControlText(window, kInputId));
    EndDialog(window, IDOK);
  }

  static std::wstring ControlText(HWND window, WORD id) {
    const HWND control = GetDlgItem(window, id);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  void Start(HWND window) {
    if (layout_.icon != DialogIcon::Absent)
      SendDlgItemMessageW(window, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(SystemIcon(layout_.icon)), 0);
    Arrange(window);
    SendMessageW(window, DM_SETDEFID, ButtonId(0), 0);
  }

  // Icon and text side by side, the edit field below them, then the buttons
  // in a row, centred; the dialog is sized to that and centred on the screen.
  void Arrange(HWND window) {
    const int margin = Units(window, kMargin);
    const int spacing = Units(window, kSpacing);
    const SIZE icon = layout_.icon == DialogIcon::Absent
                          ? SIZE{0, 0}
                          : SIZE{GetSystemMetrics(SM_CXICON) + margin, GetSystemMetrics(SM_CYICON)};
    const SIZE text = Measure(window, kTextId, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS, Units(window, kWrapWidth));
    std::vector<int> buttonWidths;
    int buttonsWidth = 0;
    for (std::size_t i = 0; i < layout_.buttons.size(); ++i) {
      const int labelWidth = Measure(window, ButtonId(i), DT_SINGLELINE, 0).cx + 2 * spacing;
      buttonWidths.push_back(std::max<int>(Units(window, kButtonWidth), labelWidth));
      buttonsWidth += buttonWidths.back() + (i ? spacing : 0);
    }
    const int inputWidth = layout_.input ? Units(window, kInputWidth) : 0;
    const int width = std::max<int>({icon.cx + text.cx, buttonsWidth, inputWidth}) + 2 * margin;
    const int bodyHeight = std::max<int>(text.cy, icon.cy);
    int y = margin;
    Place(window, kIconId, margin, y, icon.cx - margin, icon.cy);
    Place(window, kTextId, margin + icon.cx, y, text.cx, text.cy);
    y += bodyHeight + spacing;
    if (layout_.input) {
      Place(window, kInputId, margin, y, width - 2 * margin, Units(window, kInputHeight));
      y += Units(window, kInputHeight) + spacing;
    }
    int x = (width - buttonsWidth) / 2;
    const int buttonHeight = Units(window, kButtonHeight);
    for (std::size_t i = 0; i < buttonWidths.size(); ++i) {
      Place(window, ButtonId(i), x, y, buttonWidths[i], buttonHeight);
      x += buttonWidths[i] + spacing;
    }
    Resize(window, width, y + buttonHeight + margin);
  }

  // Horizontal dialog units in pixels; the vertical ones differ little
  // enough at this font for the few sizes here.
  static int Units(HWND window, int units) {
    RECT r{0, 0, units, units};
    MapDialogRect(window, &r);
    return r.right;
  }

  // The extent of a control's text in the dialog's font, wrapped at
  // `wrapWidth` when that is not 0.
  static SIZE Measure(HWND window, WORD id, UINT format, int wrapWidth) {
    const std::wstring text = ControlText(window, id);
    const HDC dc = GetDC(window);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
    RECT r{0, 0, wrapWidth, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return {r.right, r.bottom};
  }

  static void Place(HWND window, WORD id, int x, int y, int width, int height) {
    if (const HWND control = GetDlgItem(window, id)) MoveWindow(control, x, y, width, height, FALSE);
  }

  static void Resize(HWND window, int clientWidth, int clientHeight) {
    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  const DialogLayout& layout_;
  DialogResult result_;
};

DialogResult Ask(const DialogLayout& layout) { return Dialog(layout).Run(); }

class Win32Dialogs : public Dialogs {
 public:
  void ShowMessage(const std::string& caption, const std::string& text) override {
    MessageBoxOf(caption, text, MB_OK);
  }
  void ShowError(const std::string& caption, const std::string& text) override {
    MessageBoxOf(caption, text, MB_OK | MB_ICONERROR);
  }
  DialogResult AskYesNoAll(const std::string& caption, const std::string& text) override {
    return Ask(YesNoAllLayout(caption, text));
  }
  DialogResult AskAbortRetryIgnore(const std::string& caption, const std::string& text) override {
    switch (MessageBoxOf(caption, text, MB_ABORTRETRYIGNORE | MB_ICONERROR)) {
      case IDRETRY: return DialogResult::Retry;
      case IDIGNORE: return DialogResult::Ignore;
      default: return DialogResult::Abort;
    }
  }
  DialogResult AskOkCancel(const std::string& caption, const std::string& text) override {
    return MessageBoxOf(caption, text, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK ? DialogResult::Ok
                                                                               : DialogResult::Cancel;
  }
  bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) override {
    return Ask(InputBoxLayout(caption, prompt, value)) == DialogResult::Ok;
  }
  void SetCursor(Cursor cursor) override { SetScreenCursor(cursor); }
};

}  // namespace

std::unique_ptr<Dialogs> MakeDialogs() { return std::make_unique<Win32Dialogs>(); }

}  // namespace plat::win32
