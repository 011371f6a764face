// A Keil installation in a temporary folder (C51/BIN, UV4, TOOLS.INI) and an
// installer folder beside it holding ZELKAR.dll and VEDI4.cdb.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "installer/posix/utf8_text.h"

namespace zelkar::installer::testing {

namespace fs = std::filesystem;

class KeilFolder : public ::testing::Test {
protected:
    KeilFolder() {
        char pattern[] = "/tmp/zelkar-install-XXXXXX";
        root = mkdtemp(pattern);
        keil = root / "Keil_v5";
        from = root / "Zelkar Drive";
        fs::create_directories(keil / "C51" / "BIN");
        fs::create_directories(keil / "UV4");
        fs::create_directories(from);
        Write(from / "ZELKAR.dll", "driver v2");
        Write(from / "VEDI4.cdb", "database v2");
    }
    ~KeilFolder() override { fs::remove_all(root); }

    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static std::u16string Windows(const fs::path& path) {
        std::u16string text = Utf16(path.string());
        for (char16_t& c : text) {
            if (c == u'/') c = u'\\';
        }
        return text;
    }
    std::string Tools() const { return Read(keil / "TOOLS.INI"); }

    fs::path root, keil, from;
};

}  // namespace zelkar::installer::testing
