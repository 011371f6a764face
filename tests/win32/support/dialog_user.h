// A user at the keyboard, from a thread of the test's own: finds a dialog of
// this process by its caption, works its controls the way clicks and
// keystrokes would (the dialog's thread handles every message), and takes
// a picture of it.
#pragma once

#include <windows.h>

#include <string>

namespace zelkar::wintest {

// A visible dialog of this process (or of `process`) with this caption
// (UTF-8), other than `except`, or null after timeoutMs.
HWND WaitForDialog(const std::string& caption, int timeoutMs = 20000, DWORD process = 0, HWND except = nullptr);
// True once no such dialog is left, false after timeoutMs.
bool WaitUntilGone(HWND dialog, int timeoutMs = 20000);

void Click(HWND dialog, int id);
void PickRow(HWND dialog, int id, int row);  // selects, then tells the dialog
void Type(HWND dialog, int id, const std::string& text);
bool Checked(HWND dialog, int id);
int Selection(HWND dialog, int id);  // -1: none
int RowCount(HWND dialog, int id);
std::string RowText(HWND dialog, int id, int row);
std::string Text(HWND dialog, int id);  // UTF-8

// The window as it is on the screen, written as a 24-bit BMP file.
bool SaveScreenshot(HWND window, const std::string& path);

}  // namespace zelkar::wintest
