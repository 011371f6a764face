// The terminal on Linux: libedit's line editing, with history in a file.
#include <editline/readline.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "hexfile/user_file.h"
#include "hosttool/terminal/line_reader.h"

namespace zelkar::tool {
namespace {

// The history's bounds: the last commands only, each of a length a person
// types, so the file stays small however long the sessions.
constexpr int kHistoryLines = 1000;
constexpr std::size_t kHistoryLineLength = 1024;
constexpr std::uint64_t kHistoryBytes = kHistoryLines * (kHistoryLineLength + 1) + 64;

// libedit starts every history file it writes with this line.
constexpr char kHistoryMark[] = "_HiStOrY_V2_";

// Whether the file at path is one libedit wrote (or there is none yet), so
// that it may be read and replaced; a file of anything else is left alone.
bool IsOurHistory(const std::string& path, std::string* why) {
    std::error_code failed;
    if (std::filesystem::symlink_status(path, failed).type() == std::filesystem::file_type::not_found) return true;
    const std::uint64_t size = std::filesystem::file_size(path, failed);
    if (!failed && size > kHistoryBytes) {
        *why = path + " is larger than any history zelkar writes";
        return false;
    }
    const std::optional<std::string> text = hexfile::ReadUserFile(path, why, kHistoryBytes);
    if (!text) return false;
    if (text->empty() || text->rfind(std::string(kHistoryMark) + "\n", 0) == 0) return true;
    *why = path + " is not a history zelkar wrote";
    return false;
}

class EditLineReader final : public LineReader {
public:
    EditLineReader(std::string prompt, std::string historyPath);
    ~EditLineReader() override;
    std::optional<std::string> Next() override;

private:
    std::string prompt_;
    std::string historyPath_;
    std::string last_;
};

EditLineReader::EditLineReader(std::string prompt, std::string historyPath)
    : prompt_(std::move(prompt)), historyPath_(std::move(historyPath)) {
    rl_catch_signals = 0;  // Ctrl-C belongs to the stop key
    using_history();
    stifle_history(kHistoryLines);
    std::string why;
    if (!historyPath_.empty() && !IsOurHistory(historyPath_, &why)) {
        std::fprintf(stderr, "zelkar: %s; leaving it alone, this session keeps no history\n", why.c_str());
        historyPath_.clear();
    }
    if (!historyPath_.empty()) read_history(historyPath_.c_str());
}

EditLineReader::~EditLineReader() {
    if (!historyPath_.empty()) write_history(historyPath_.c_str());
}

std::optional<std::string> EditLineReader::Next() {
    char* line = readline(prompt_.c_str());
    if (line == nullptr) return std::nullopt;
    std::string text = line;
    std::free(line);
    // An empty line repeats the last command, as debuggers do for step and next.
    if (text.find_first_not_of(" \t") == std::string::npos) return last_;
    if (text != last_ && text.size() <= kHistoryLineLength) add_history(text.c_str());
    last_ = text;
    return text;
}

}  // namespace

std::unique_ptr<LineReader> OpenTerminalReader(std::string prompt, std::string historyPath) {
    return std::make_unique<EditLineReader>(std::move(prompt), std::move(historyPath));
}

}  // namespace zelkar::tool
