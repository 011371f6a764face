// Wine's profile functions, which Keil uses on Linux, on the files of the
// table the Linux installer's reader is tested with: the two agree.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/common/profile_reading_cases.h"
#include "tests/win32/support/check.h"

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    int index = 0;
    for (const zelkar::testing::ProfileReadingCase& c : zelkar::testing::kProfileReadingCases) {
        // A file of its own per case: Wine keeps profiles it has read.
        const std::string path = std::string(folder) + "zelkar_profile_case_" + std::to_string(index++) + ".ini";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(c.ini.data(), 1, c.ini.size(), file);
            std::fclose(file);
        }
        char value[256] = {};
        GetPrivateProfileStringA(c.section, "K", "", value, sizeof value, path.c_str());
        zelkar::wintest::CheckText(value, c.value, c.what);
        DeleteFileA(path.c_str());
    }
    return zelkar::wintest::Summary();
}
