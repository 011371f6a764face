// list and where, and reading the program's source files.
#include "hosttool/commands/command_interpreter.h"

#include <optional>

#include "hexfile/user_file.h"

namespace zelkar::tool {

std::string CommandInterpreter::SourceText(const std::string& file, unsigned line) {
    auto found = sources_.find(file);
    if (found == sources_.end()) {
        // A source that cannot be read lists as no lines, as a missing one does.
        std::vector<std::string> lines;
        std::string unread;
        const std::optional<std::string> text = hexfile::ReadUserFile(info_.SourceFilePath(file), &unread);
        for (std::size_t at = 0; text && at < text->size();) {
            std::size_t end = text->find('\n', at);
            if (end == std::string::npos) end = text->size();
            std::string read = text->substr(at, end - at);
            if (!read.empty() && read.back() == '\r') read.pop_back();
            lines.push_back(std::move(read));
            at = end + 1;
        }
        found = sources_.emplace(file, std::move(lines)).first;
    }
    if (line == 0 || line > found->second.size()) return {};
    return found->second[line - 1];
}

CommandInterpreter::Outcome CommandInterpreter::List(const Arguments& args) {
    if (!info_.HasLines())
        return Fail("no line information: the .cdb file sdcc --debug writes is not beside the HEX file");
    unsigned first = 0;
    if (!args.empty()) {
        std::string described;
        const auto address = ResolveLocation(args[0], &described);
        if (!address) return Outcome::Failed;
        const SourceLine* line = info_.LineAt(*address);
        if (line == nullptr) return Fail("no source line at " + described);
        listFile_ = line->file;
        first = line->line > 5 ? line->line - 5 : 1;
    } else if (listCentre_ != 0) {
        first = listCentre_ > 5 ? listCentre_ - 5 : 1;  // around where the target stopped
    } else if (!listFile_.empty()) {
        first = listNext_;  // go on after what was shown
    } else {
        const SourceLine* line = info_.LineAt(session_.Pc());
        if (line == nullptr) return Fail("the PC is not in a C line; name a LOCATION");
        listFile_ = line->file;
        first = line->line > 5 ? line->line - 5 : 1;
    }
    listCentre_ = 0;
    SourceText(listFile_, first);  // loads the file
    if (sources_[listFile_].empty()) return Fail("cannot read " + info_.SourceFilePath(listFile_));
    if (first > sources_[listFile_].size())
        return Fail("line " + std::to_string(first) + " is past the end of " + listFile_);
    const SourceLine* current = info_.LineAt(session_.Pc());
    std::string text;
    unsigned line = first;
    for (; line < first + 10 && line <= sources_[listFile_].size(); ++line) {
        const bool here = current != nullptr && current->file == listFile_ && current->line == line;
        text += (here ? "=> " : "   ") + std::to_string(line) + "\t" + SourceText(listFile_, line) + "\n";
    }
    listNext_ = line;
    console_.Print(text);
    return Outcome::Done;
}

}  // namespace zelkar::tool
