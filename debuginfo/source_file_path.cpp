// Finding a source file for listings. The cdb names sources by base name
// only; when sdcc compiled them from another folder, the .asm it wrote
// beside the program still has the full path in its line comments:
// ";\t/home/me/src/blink.c:23: for (i = 0; i < 8; i++) {".
#include <cctype>
#include <filesystem>

#include "debuginfo/debug_info.h"
#include "debuginfo/parse_text.h"
#include "debuginfo/read_file.h"

namespace zelkar::tool {
namespace {

bool IsFile(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// The path in the first comment of asmPath that names a file with this
// base name.
std::optional<std::string> PathNotedInAsm(const std::filesystem::path& asmPath, std::string_view base) {
    std::string unread;
    const std::optional<std::string> text = detail::ReadFileText(asmPath.string(), &unread);
    if (!text) return std::nullopt;
    const std::string marker = std::string(base) + ":";
    std::optional<std::string> found;
    detail::ForEachLine(*text, [&](std::string_view line, size_t) {
        if (line.size() < 3 || line[0] != ';' || line[1] != '\t') return true;
        const size_t at = line.find(marker, 2);
        if (at == std::string_view::npos || at == 2) return true;
        const char before = line[at - 1];
        const size_t digits = at + marker.size();
        if ((before == '/' || before == '\\') && digits < line.size() && std::isdigit(uint8_t(line[digits]))) {
            found = std::string(line.substr(2, at + base.size() - 2));
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace

std::string DebugInfo::SourceFilePath(std::string_view file) const {
    if (directory_.empty() && stem_.empty()) return std::string(file);  // read from text: nothing to go by
    const std::string base(detail::BaseName(file));
    const std::filesystem::path folder(directory_);
    const std::filesystem::path beside = folder / base;
    if (IsFile(beside)) return beside.string();
    // The program's own .asm (sdcc -o NAME.ihx names it NAME.asm), then one
    // named after the source (a module compiled on its own with -c).
    for (const std::filesystem::path& asmPath :
         {folder / (stem_ + ".asm"), folder / (std::filesystem::path(base).stem().string() + ".asm")}) {
        if (const std::optional<std::string> noted = PathNotedInAsm(asmPath, base)) {
            // A relative path is from where sdcc ran: the output folder.
            const std::filesystem::path notedPath(*noted);
            const std::filesystem::path path = notedPath.is_absolute() ? notedPath : folder / notedPath;
            if (IsFile(path)) return path.string();
        }
    }
    return beside.string();
}

}  // namespace zelkar::tool
