// Finding a source file for listings. The cdb names sources by base name
// only; when sdcc compiled them from another folder, the .asm it wrote
// beside the program still has the path it read in its line comments:
// ";\tsrc/blink.c:23: for (i = 0; i < 8; i++) {". A relative one is from
// where sdcc ran, which the linker script beside the program tells by the
// output path it was given ("-i build/blink.ihx": one folder up).
#include <cctype>
#include <filesystem>

#include "debuginfo/debug_info.h"
#include "debuginfo/parse_text.h"
#include "debuginfo/read_file.h"

namespace zelkar::tool {
namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

bool Exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// Absolute and without "." and "..", so that one place is named one way.
fs::path Normal(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : path, error);
    if (error) absolute = path;
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

// The path in the first comment of asmPath that names a file with this
// base name.
std::optional<std::string> PathNotedInAsm(const fs::path& asmPath, std::string_view base) {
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

// The folder sdcc ran in, from the output path in the linker script it
// wrote (lkPath): that path's folders are the last ones of lkPath's.
std::optional<fs::path> SdccRunFolder(const fs::path& lkPath) {
    std::string unread;
    const std::optional<std::string> text = detail::ReadFileText(lkPath.string(), &unread);
    if (!text) return std::nullopt;
    std::optional<fs::path> output;
    detail::ForEachLine(*text, [&](std::string_view line, size_t) {
        if (line.size() < 4 || line.substr(0, 3) != "-i ") return true;
        std::string_view rest = line.substr(3);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        output = fs::path(std::string(rest));
        return false;
    });
    if (!output || output->is_absolute() || output->has_root_name()) return std::nullopt;
    fs::path folder = Normal(lkPath.parent_path());
    const fs::path written = output->parent_path().lexically_normal();
    std::vector<fs::path> parts(written.begin(), written.end());
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (part->empty() || *part == ".") continue;
        if (*part == ".." || folder.filename() != *part) return std::nullopt;
        folder = folder.parent_path();
    }
    return folder;
}

class Candidates {
public:
    void Add(const fs::path& path) {
        const fs::path normal = Normal(path);
        for (const fs::path& known : paths_) {
            if (known == normal) return;
        }
        paths_.push_back(normal);
    }
    SourceLookup Look() const {
        SourceLookup lookup;
        for (const fs::path& path : paths_) {
            const std::string folder = path.parent_path().string();
            bool listed = false;
            for (const std::string& known : lookup.lookedIn) listed = listed || known == folder;
            if (!listed) lookup.lookedIn.push_back(folder);
            if (IsFile(path)) {
                lookup.path = path.string();
                lookup.found = true;
                return lookup;
            }
            if (lookup.path.empty() && Exists(path)) lookup.path = path.string();
        }
        return lookup;
    }

private:
    std::vector<fs::path> paths_;
};

}  // namespace

SourceLookup DebugInfo::FindSource(std::string_view file, const SourceFolders& folders) const {
    const std::string base(detail::BaseName(file));
    Candidates candidates;
    std::optional<fs::path> noted;  // where sdcc read it, when relative
    if (!stem_.empty()) {
        const fs::path folder = Normal(directory_);
        candidates.Add(folder / base);
        // The program's own .asm (sdcc -o NAME.ihx names it NAME.asm), then one
        // named after the source (a module compiled on its own with -c).
        const fs::path programAsm = folder / (stem_ + ".asm");
        const fs::path moduleAsm = folder / (fs::path(base).stem().string() + ".asm");
        std::vector<fs::path> asmPaths{programAsm};
        if (moduleAsm != programAsm) asmPaths.push_back(moduleAsm);
        const std::optional<fs::path> ran = SdccRunFolder(folder / (stem_ + ".lk"));
        for (const fs::path& asmPath : asmPaths) {
            const std::optional<std::string> text = PathNotedInAsm(asmPath, base);
            if (!text) continue;
            const fs::path notedPath(*text);
            if (notedPath.is_absolute()) {
                candidates.Add(notedPath);
                continue;
            }
            if (ran) candidates.Add(*ran / notedPath);
            candidates.Add(folder / notedPath);
            if (!noted) noted = notedPath;
        }
    }
    std::vector<fs::path> searched;
    for (const std::string& added : folders.added) searched.emplace_back(added);
    searched.push_back(folders.current.empty() ? fs::path(".") : fs::path(folders.current));
    if (!folders.workspace.empty()) searched.emplace_back(folders.workspace);
    for (const fs::path& folder : searched) {
        if (noted) candidates.Add(folder / *noted);
        candidates.Add(folder / base);
    }
    return candidates.Look();
}

std::string DebugInfo::SourceFilePath(std::string_view file) const {
    if (directory_.empty() && stem_.empty()) return std::string(file);  // read from text: nothing to go by
    const SourceLookup lookup = FindSource(file, {});
    if (lookup.found) return lookup.path;
    return (fs::path(directory_) / std::string(detail::BaseName(file))).string();
}

}  // namespace zelkar::tool
