// Zelkar Drive --version: a window program has no console of its own, so
// the version goes to the standard output it was given (a pipe, a file),
// else to the console it was started from, else into a message box.
#pragma once

#include <windows.h>

namespace zelkar::installer {

// True when the command line asks for the version; it has then been shown.
bool ShowVersionIfAsked(PCWSTR commandLine);

}  // namespace zelkar::installer
