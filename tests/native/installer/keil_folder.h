// A Keil installation in a temporary folder (C51/BIN, UV4, TOOLS.INI) and an
// installer folder beside it holding ZELKAR.dll and VEDI4.cdb.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    // Every file below the Keil folder, relative to it, sorted: nothing
    // half-written or kept aside may stay behind.
    std::vector<std::string> KeilFiles() const {
        std::vector<std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(keil)) {
            if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), keil).string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    // A TOOLS.INI of a Keil installation with many tool chains, of `size`
    // bytes: the C51 section lists two other drivers.
    static std::string LargeToolsIni(std::size_t size) {
        std::string text =
            "[UV2]\r\nORGANIZATION=\"Zelkar\"\r\nCDB0=UV4\\OTHER.cdb(\"Other\")\r\n\r\n[C51]\r\n"
            "PATH=\"C:\\Keil_v5\\C51\\\"\r\nTDRV0=BIN\\MON51.DLL (\"Monitor\")\r\nTDRV1=BIN\\ISD51.DLL "
            "(\"ISD51\")\r\n\r\n"
            "[ARM]\r\n";
        for (int n = 0; text.size() < size; ++n)
            text += "TDRV" + std::to_string(n) + "=BIN\\ULP2CM3.DLL (\"ULINK\")\r\n";
        text.resize(size - 2);
        return text + "\r\n";
    }

    fs::path root, keil, from;
};

}  // namespace zelkar::installer::testing
