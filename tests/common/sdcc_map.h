// Symbol addresses from an sdcc map file, for tests that debug an sdcc-built
// program: "C:   0000007F  _main" (CODE) and "D:   00001234  _counter" (XDATA)
// as "C:_main" and "D:_counter"; "0008  _last" (DATA) as "DATA:_last".
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace zelkar::testing {

inline std::map<std::string, std::uint32_t> ReadSdccMap(const std::string& path) {
    std::map<std::string, std::uint32_t> symbols;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string first, second, third;
        fields >> first >> second >> third;
        if (first == "C:" || first == "D:") {
            symbols[first + third] = static_cast<std::uint32_t>(std::stoul(second, nullptr, 16));
        } else if (!first.empty() && first.find_first_not_of("0123456789ABCDEF") == std::string::npos &&
                   second.rfind('_', 0) == 0) {
            symbols["DATA:" + second] = static_cast<std::uint32_t>(std::stoul(first, nullptr, 16));
        }
    }
    return symbols;
}

}  // namespace zelkar::testing
