// zelkar-drive: installs ZELKAR.dll and VEDI4.cdb into a Keil folder from the
// command line, for Keil under Wine. The same steps and messages as Zelkar
// Drive.exe, in UTF-8.
//   zelkar-drive install KEIL-FOLDER [--from FOLDER]
//   zelkar-drive --version | --help
// FOLDER holds ZELKAR.dll and VEDI4.cdb; by default the program's own.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "installer/driver_install.h"
#include "installer/posix/posix_install_system.h"
#include "installer/posix/utf8_text.h"
#include "zelkar_version.h"

namespace {

// Printed to stdout when asked for with --help, and to stderr after a wrong command line.
constexpr char kUsage[] =
    "usage: zelkar-drive install KEIL-FOLDER [--from FOLDER]\n"
    "       zelkar-drive --version | --help\n"
    "  Copies ZELKAR.dll into KEIL-FOLDER/C51/BIN and VEDI4.cdb into KEIL-FOLDER/UV4,\n"
    "  and registers both in KEIL-FOLDER/TOOLS.INI. FOLDER holds the two files\n"
    "  (by default the folder of this program). A folder whose name starts\n"
    "  with '-' follows \"--\".\n";

// Exit status 2 marks a wrong command line, apart from 1 for an installation that failed.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

std::string OwnFolder() {
    char path[4096];
    // readlink adds no NUL, so one byte of the buffer is held back for it. If the link can't be
    // read, the current folder stands in.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string text(path);
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// A Linux folder in the installer's Windows spelling, without a trailing
// separator.
std::u16string AsWindowsFolder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::u16string windows = zelkar::installer::Utf16(folder);
    // Together with the trimming above, "/home/me/keil//" becomes "\home\me\keil", the form
    // InstallDriver joins its file names to.
    for (char16_t& c : windows) {
        if (c == u'/') c = u'\\';
    }
    return windows;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelkar::installer;
    std::vector<std::string> words;
    std::optional<std::string> from;
    bool help = false, version = false, optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An empty argument and a lone "-" count as words, and so does everything after "--":
        // "install -- -keil" gives the words "install" and "-keil".
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            words.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--from" && i + 1 < argc) {
            // Takes the next argument whatever it looks like, even one starting with '-'; a
            // repeated --from replaces the earlier one. As the last argument, --from falls through
            // to the error below.
            from = argv[++i];
        } else {
            std::fprintf(stderr, "zelkar-drive: %s\n",
                         argument == "--from" ? "--from needs a folder" : ("unknown option " + argument).c_str());
            return Usage();
        }
    }
    // Help wins over the other words and options, but only once the loop is through: an unknown
    // option has already ended the program with status 2.
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (version && words.empty() && !from) {
        std::printf("zelkar-drive %s\n", ZELKAR_VERSION);
        return 0;
    }
    // A --version that gets here was mixed with words or --from, which is refused.
    if (version || words.size() != 2 || words[0] != "install") return Usage();
    const std::string& keil = words[1];
    PosixInstallSystem system;
    // An empty KEIL-FOLDER is passed on as empty, and InstallDriver answers it with its own
    // message before touching a file.
    const InstallOutcome outcome =
        InstallDriver(system, keil.empty() ? u"" : AsWindowsFolder(keil), AsWindowsFolder(from.value_or(OwnFolder())));
    std::FILE* stream = outcome.Succeeded() ? stdout : stderr;
    std::fprintf(stream, "%s\n", Utf8(outcome.message).c_str());
    return outcome.Succeeded() ? 0 : 1;
}
