#include "installer/posix/posix_install_system.h"

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "installer/posix/profile_text.h"
#include "installer/posix/utf8_text.h"

namespace zelkar::installer {

namespace fs = std::filesystem;

std::string ResolvePath(const std::u16string& windowsPath) {
    std::string path = Utf8(windowsPath);
    if (path.empty()) return path;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    fs::path resolved = path.front() == '/' ? fs::path("/") : fs::path();
    bool exists = true;
    for (const fs::path& part : fs::path(path).relative_path()) {
        fs::path next = resolved / part;
        std::error_code error;
        if (exists && !fs::exists(next, error) && fs::is_directory(resolved.empty() ? "." : resolved, error)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(resolved.empty() ? "." : resolved, error)) {
                if (strcasecmp(entry.path().filename().c_str(), part.c_str()) == 0) {
                    next = resolved / entry.path().filename();
                    break;
                }
            }
        }
        exists = exists && fs::exists(next, error);
        resolved = next;
    }
    return resolved.string();
}

bool PosixInstallSystem::CopyFileOver(const std::u16string& from, const std::u16string& to) {
    std::error_code error;
    const std::string source = ResolvePath(from);
    if (!fs::is_regular_file(source, error)) return false;
    return fs::copy_file(source, ResolvePath(to), fs::copy_options::overwrite_existing, error) && !error;
}

namespace {
bool ReadWhole(const std::string& path, std::string& contents) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    contents = text.str();
    return true;
}
}  // namespace

std::u16string PosixInstallSystem::ReadProfileEntry(const std::u16string& section, const std::u16string& key,
                                                    const std::u16string& path) {
    std::string contents;
    if (!ReadWhole(ResolvePath(path), contents)) return {};
    std::u16string value = Utf16(ReadProfileValue(contents, Utf8(section), Utf8(key)).value_or(""));
    if (value.size() > kProfileReadBuffer - 1) value.resize(kProfileReadBuffer - 1);
    return value;
}

bool PosixInstallSystem::WriteProfileEntry(const std::u16string& section, const std::u16string& key,
                                           const std::u16string& value, const std::u16string& path) {
    const std::string file = ResolvePath(path);
    std::error_code error;
    if (fs::exists(file, error) && !fs::is_regular_file(file, error)) return false;
    std::string contents;
    ReadWhole(file, contents);  // a missing file is made
    const std::string updated = WriteProfileValue(contents, Utf8(section), Utf8(key), Utf8(value));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << updated;
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace zelkar::installer
