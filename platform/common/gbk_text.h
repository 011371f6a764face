// The driver's 8-bit texts carry Chinese in code page 936 (GBK); a terminal
// or a test wants UTF-8.
#pragma once

#include <string>

namespace zelkar {

std::string GbkToUtf8(const std::string& gbk);

}  // namespace zelkar
