// Which driver DLL zelkar loads on Windows: the one --driver names; else
// ZELKAR.dll beside zelkar.exe; else the one Zelkar Drive installed into a
// Keil installation, which its TOOLS.INI lists.
#pragma once

#include <optional>
#include <string>

namespace zelkar::tool {

// The DLL's path, or nullopt with *whyNot saying where it looked.
std::optional<std::wstring> LocateDriverDll(const std::wstring& given, std::string* whyNot);

}  // namespace zelkar::tool
