// The tool's standard streams, whatever the system: whether they are a
// terminal (a console on Windows), writing UTF-8 text to them, and where the
// line history is kept.
#pragma once

#include <string>
#include <string_view>

namespace zelkar::tool {

struct TerminalStreams {
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    // The terminal shows the console's attribute escapes (reverse video).
    bool outputHighlights = false;
};

// Looks at the streams and readies the output for UTF-8 text.
TerminalStreams PrepareTerminalStreams();

// All of the text, UTF-8, to standard output or standard error.
void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

// The file the interactive line history is kept in (empty: none).
std::string HistoryFilePath();

}  // namespace zelkar::tool
