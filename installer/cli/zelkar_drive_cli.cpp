// zelkar-drive: installs ZELKAR.dll and VEDI4.cdb into a Keil folder from the
// command line, for Keil under Wine. The same steps and messages as Zelkar
// Drive.exe, in UTF-8.
//   zelkar-drive install KEIL-FOLDER [--from FOLDER]
//   zelkar-drive --version
// FOLDER holds ZELKAR.dll and VEDI4.cdb; by default the program's own.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "installer/driver_install.h"
#include "installer/posix/posix_install_system.h"
#include "installer/posix/utf8_text.h"
#include "zelkar_version.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: zelkar-drive install KEIL-FOLDER [--from FOLDER]\n"
                 "       zelkar-drive --version\n"
                 "  Copies ZELKAR.dll into KEIL-FOLDER/C51/BIN and VEDI4.cdb into KEIL-FOLDER/UV4,\n"
                 "  and registers both in KEIL-FOLDER/TOOLS.INI. FOLDER holds the two files\n"
                 "  (by default the folder of this program).\n");
    return 2;
}

std::string OwnFolder() {
    char path[4096];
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
    for (char16_t& c : windows) {
        if (c == u'/') c = u'\\';
    }
    return windows;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelkar::installer;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zelkar-drive %s\n", ZELKAR_VERSION);
        return 0;
    }
    if (argc < 3 || std::strcmp(argv[1], "install") != 0) return Usage();
    std::string keil = argv[2];
    std::string from = OwnFolder();
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc) {
            from = argv[++i];
        } else {
            return Usage();
        }
    }
    PosixInstallSystem system;
    const InstallOutcome outcome =
        InstallDriver(system, keil.empty() ? u"" : AsWindowsFolder(keil), AsWindowsFolder(from));
    std::FILE* stream = outcome.Succeeded() ? stdout : stderr;
    std::fprintf(stream, "%s\n", Utf8(outcome.message).c_str());
    return outcome.Succeeded() ? 0 : 1;
}
