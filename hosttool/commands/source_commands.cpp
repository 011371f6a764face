// list and where, and reading the program's source files.
#include "hosttool/commands/command_interpreter.h"

#include <filesystem>
#include <optional>

#include "hexfile/user_file.h"

namespace zelkar::tool {

namespace {

// Loads the program's source text, lists it, and keeps the folders it is looked for in. Source
// reads a file once and stores its lines, or the reason there are none, in sources_, which
// SourceText, ShownLine and List then share. A completed change of folders empties that cache, so
// the next use searches again. List also remembers its place between calls in listFile_, listNext_
// and listCentre_.
std::string CommaSeparated(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// Why FILE's text is not there, for a stop's line and for list.
std::string WhyNoText(const std::string& file, const SourceLookup& where, const std::string& unread) {
    // A path means the file was found, so the reason is the one Source stored: the read error, or
    // that the file is empty.
    if (!where.path.empty()) return unread;
    return "source not found: looked for " + file + " in " + CommaSeparated(where.lookedIn) +
           "; \"directory DIR\" adds a folder";
}

}  // namespace

// The result refers to the entry inside sources_, so it must not be used after the folders change
// and the cache is cleared. Callers may write to it, as ShownLine does with missingShown.
CommandInterpreter::LoadedSource& CommandInterpreter::Source(const std::string& file) {
    auto found = sources_.find(file);
    if (found != sources_.end()) return found->second;
    LoadedSource source;
    source.where = info_.FindSource(file, sourceFolders_);
    // A source that cannot be read lists as no lines, as a missing one does.
    std::optional<std::string> text;
    if (!source.where.path.empty()) text = hexfile::ReadUserFile(source.where.path, &source.unread);
    // Splits at line feeds without inventing a last line: "a\nb\n" gives two lines, because at
    // then equals the size and the loop ends. "a\n\nb" keeps its empty middle line, so that line
    // numbers stay true to the file.
    for (std::size_t at = 0; text && at < text->size();) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        std::string read = text->substr(at, end - at);
        // Files with CR LF endings would otherwise print a carriage return at the end of each
        // line.
        if (!read.empty() && read.back() == '\r') read.pop_back();
        source.lines.push_back(std::move(read));
        at = end + 1;
    }
    // A file of zero bytes was read without error and so has no reason yet. List and ShownLine
    // both take empty lines to mean no text and need one to show.
    if (text && source.lines.empty()) source.unread = source.where.path + " is empty";
    // Failures are cached too: a file that was not found is not searched for again until sources_
    // is cleared.
    return sources_.emplace(file, std::move(source)).first->second;
}

std::string CommandInterpreter::SourceText(const std::string& file, unsigned line) {
    const LoadedSource& source = Source(file);
    if (line == 0 || line > source.lines.size()) return {};
    return source.lines[line - 1];
}

std::string CommandInterpreter::ShownLine(const SourceLine& line, const Function* function) {
    LoadedSource& source = Source(line.file);
    const std::string number = std::to_string(line.line) + "\t";
    if (!source.lines.empty()) return number + SourceText(line.file, line.line) + "\n";
    // Without its text the line still says where the program is.
    std::string text = number + "in " + (function != nullptr ? function->name + " () at " : std::string()) + line.file;
    // The long explanation is given once for each cached file; later stops in it show only the
    // place. Clearing sources_ drops the flag, so the explanation comes back after a change of
    // folders.
    if (!source.missingShown) text += " (" + WhyNoText(line.file, source.where, source.unread) + ")";
    source.missingShown = true;
    return text + "\n";
}

void CommandInterpreter::UseSourceFolders(SourceFolders folders) {
    sourceFolders_ = std::move(folders);
    sources_.clear();
}

// directory DIR...: more folders to look for sources in; alone: where they
// are looked for.
CommandInterpreter::Outcome CommandInterpreter::Directory(const Arguments& args) {
    for (const std::string& folder : args) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            return Fail("directory: " + debug::QuotedExcerpt(folder) + " is not a folder");
        // Stored absolute and normalised, so the same folder written as "src" and "./src" is added
        // once.
        const std::string absolute = std::filesystem::absolute(folder, error).lexically_normal().string();
        bool known = false;
        for (const std::string& added : sourceFolders_.added) known = known || added == absolute;
        if (!known) sourceFolders_.added.push_back(absolute);
    }
    if (!args.empty()) sources_.clear();  // looked for again, and said again where they are not
    std::error_code error;
    const std::string current =
        sourceFolders_.current.empty() ? std::filesystem::current_path(error).string() : sourceFolders_.current;
    std::string text =
        "Sources are looked for beside the .cdb, where sdcc read them (as its .asm and .lk say), then in\n";
    for (const std::string& added : sourceFolders_.added) text += "  " + added + "\n";
    text += "  " + current + " (the current folder)\n";
    if (!sourceFolders_.workspace.empty()) text += "  " + sourceFolders_.workspace + " (the workspace)\n";
    console_.Print(text);
    return Outcome::Done;
}

CommandInterpreter::Outcome CommandInterpreter::List(const Arguments& args) {
    if (!info_.HasLines())
        return Fail("no line information: the .cdb file sdcc --debug writes is not beside the HEX file");
    // Picks the first line to show. A named location comes first, then the centre of the last
    // stop, then the place where the previous list ended, and finally the line at the PC.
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
    // The centre serves one list only; the next one without a location then goes on from
    // listNext_.
    listCentre_ = 0;
    const LoadedSource& source = Source(listFile_);
    if (source.lines.empty()) return Fail(WhyNoText(listFile_, source.where, source.unread));
    // Happens when list is repeated after the last line was shown, or when the line table names
    // lines that the file found does not have.
    if (first > source.lines.size()) return Fail("line " + std::to_string(first) + " is past the end of " + listFile_);
    const SourceLine* current = info_.LineAt(session_.Pc());
    std::string text;
    unsigned line = first;
    for (; line < first + 10 && line <= source.lines.size(); ++line) {
        const bool here = current != nullptr && current->file == listFile_ && current->line == line;
        text += (here ? "=> " : "   ") + std::to_string(line) + "\t" + SourceText(listFile_, line) + "\n";
    }
    // One past the last line shown: after 37 to 46 it is 47. In a file of 43 lines it is 44, and
    // the next plain list fails as past the end.
    listNext_ = line;
    console_.Print(text);
    return Outcome::Done;
}

}  // namespace zelkar::tool
