/*
 * Answers for the standard streams with isatty and C stdio, flushing after each write so that text
 * doesn't wait in the buffer.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "hosttool/terminal/terminal_io.h"

namespace zelkar::tool {

TerminalStreams PrepareTerminalStreams() {
    TerminalStreams streams;
    streams.inputIsTerminal = isatty(STDIN_FILENO) != 0;
    streams.outputIsTerminal = isatty(STDOUT_FILENO) != 0;
    streams.outputHighlights = streams.outputIsTerminal;
    return streams;
}

void WriteStandardOutput(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void WriteStandardError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::string HistoryFilePath() {
    const char* home = std::getenv("HOME");
    // HOME=/home/u gives /home/u/.zelkar_history; getenv returns null for an unset HOME, from
    // which no std::string may be built.
    return home != nullptr ? std::string(home) + "/.zelkar_history" : std::string();
}

}  // namespace zelkar::tool
