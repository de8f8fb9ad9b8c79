/* Holds the Wine prefix's desktop open while the Windows build's tests run.
 *
 * Wine closes a desktop a second after the last program on it ends, and the
 * next program opens a new one. A program that starts during that changeover
 * can fail to start (status 0xC0000142) or meet a desktop that is closing;
 * one started with a display the prefix cannot reach can also open the next
 * desktop for everybody. One program that stays on the desktop avoids all
 * of that. It ends when the prefix's server is stopped. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showMode) {
  (void)previous;
  (void)commandLine;
  (void)showMode;
  /* A message-only window joins the desktop without showing anything. */
  WNDCLASSW windowClass = {0};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"HoldWineDesktop";
  if (!RegisterClassW(&windowClass)) return 1;
  if (!CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, instance, NULL))
    return 1;
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
