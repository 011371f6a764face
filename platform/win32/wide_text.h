// The driver's 8-bit texts are code page 936 (GBK); its windows use the wide
// API with the same texts, so they read right on a Windows of any language.
#pragma once

#include <string>

namespace zelkar {

std::wstring WideFromGbk(const std::string& gbk);
std::string GbkFromWide(const std::wstring& wide);
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);
// The command line's narrow text: the system's ANSI code page.
std::wstring WideFromAnsi(const std::string& ansi);

}  // namespace zelkar
