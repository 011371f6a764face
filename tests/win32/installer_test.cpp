// Zelkar Drive in a real window under Wine: the test starts the program from
// its release folder, works its main dialog from outside (another process,
// as a user would), picks folders in the folder picker, installs into fake
// Keil folders and reads every message box.
//   installer_test RELEASE_FOLDER WORK_FOLDER SCREENSHOTS
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/wide_text.h"
#include "tests/win32/support/box_answerer.h"
#include "tests/win32/support/check.h"
#include "tests/win32/support/dialog_user.h"

namespace {

using namespace zelkar::wintest;

constexpr int kInstall = 1000;
constexpr int kBrowse = 1001;
constexpr int kFolderBox = 1002;
constexpr UINT kSetSelection = WM_USER + 103;  // BFFM_SETSELECTIONW

std::wstring Wide(const std::string& utf8) { return zelkar::WideFromUtf8(utf8); }

std::string ReadFileText(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

void WriteFileText(const std::string& path, const std::string& text) {
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

// A fake Keil installation: C51\BIN, UV4 and, unless told otherwise, a
// TOOLS.INI with an entry of another driver.
std::string MakeKeilFolder(const std::string& work, const std::string& name, bool writableProfile) {
    const std::string keil = work + "\\" + name;
    for (const std::string& folder : {keil, keil + "\\C51", keil + "\\C51\\BIN", keil + "\\UV4"}) {
        CreateDirectoryW(Wide(folder).c_str(), nullptr);
    }
    if (writableProfile) {
        WriteFileText(keil + "\\TOOLS.INI", "[C51]\r\nTDRV0=BIN\\MON51.DLL (\"Monitor\")\r\n");
    } else {
        CreateDirectoryW(Wide(keil + "\\TOOLS.INI").c_str(), nullptr);  // cannot be written, not even by root
    }
    return keil;
}

class InstallerTest {
public:
    InstallerTest(const std::string& release, const std::string& screenshots)
        : release_(release), screenshots_(screenshots) {}
    ~InstallerTest() {
        if (process_.hProcess != nullptr) {
            if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
    }

    bool Start() {
        std::wstring command = L"\"" + Wide(release_ + "\\Zelkar Drive.exe") + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!Check(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, Wide(release_).c_str(),
                                  &startup, &process_) != FALSE,
                   "Zelkar Drive.exe starts")) {
            return false;
        }
        main_ = WaitForDialog("Zelkar Drive", 30000, process_.dwProcessId);
        if (!Check(main_ != nullptr, "its main dialog appears")) return false;
        CheckText(Text(main_, kInstall), "安装", "install button");
        CheckText(Text(main_, kBrowse), "浏览...", "browse button");
        Check(SaveScreenshot(main_, screenshots_ + "\\zelkar_drive.bmp"), "screenshot of Zelkar Drive");
        return true;
    }

    // Presses a button of the main dialog without waiting for its handler,
    // which may show a modal box.
    void Press(int id) {
        PostMessageW(main_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(main_, id)));
    }

    // The message box the program shows next: its text, after pressing OK.
    std::string NextBox(const std::string& what) {
        HWND box = WaitForDialog("Zelkar Drive", 30000, process_.dwProcessId, main_);
        if (!Check(box != nullptr, what + ": a message box appears")) return {};
        const std::string text = WindowTextUtf8(GetDlgItem(box, 0xFFFF));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitUntilGone(box);
        return text;
    }

    // The system menu's About entry (command 0x10) shows the About box. (Its
    // menu belongs to the program's process: only the command is sent here.)
    void About() {
        PostMessageW(main_, WM_SYSCOMMAND, 0x10, 0);
        HWND about = WaitForDialog("关于 Zelkar Drive", 30000, process_.dwProcessId);
        if (!Check(about != nullptr, "the About box appears")) return;
        PostMessageW(about, WM_COMMAND, IDOK, 0);
        Check(WaitUntilGone(about), "its button closes it");
    }

    void InstallBeforeAnyPick() {
        Type(main_, kFolderBox, "C:\\typed\\is\\not\\picked");
        Press(kInstall);
        CheckText(NextBox("install before a pick"), "请选择Keil的安装路径!", "asks for a pick first");
    }

    // The folder picker, told which folder to select, then OK. Wine's picker
    // has no edit box; now and then its first selection does not take, so
    // a pick that shows another folder is made again.
    void Pick(const std::string& folder) {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (PickOnce(folder) == folder || attempt == 3) break;
            std::printf("note: the picker chose another folder; picking again\n");
        }
        CheckText(Text(main_, kFolderBox), folder, "the picked folder is shown");
    }

    std::string PickOnce(const std::string& folder) {
        Press(kBrowse);
        HWND picker = WaitForPicker();
        if (!Check(picker != nullptr, "the folder picker opens")) return {};
        const std::wstring path = Wide(folder);
        const SIZE_T bytes = (path.size() + 1) * sizeof(wchar_t);
        void* remote = VirtualAllocEx(process_.hProcess, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
        WriteProcessMemory(process_.hProcess, remote, path.c_str(), bytes, nullptr);
        SendMessageW(picker, kSetSelection, TRUE, reinterpret_cast<LPARAM>(remote));
        Sleep(300);
        PostMessageW(picker, WM_COMMAND, IDOK, 0);
        Check(WaitUntilGone(picker), "the picker closes with OK");
        VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
        Sleep(200);
        return Text(main_, kFolderBox);
    }

    void Install(const std::string& keil, const std::string& expected, const std::string& what) {
        Pick(keil);
        Press(kInstall);
        CheckText(NextBox(what), expected, what);
    }

    void Close() {
        PostMessageW(main_, WM_CLOSE, 0, 0);
        Check(WaitForSingleObject(process_.hProcess, 20000) == WAIT_OBJECT_0, "closing the dialog ends the program");
    }

private:
    // The picker is the program's other dialog: the one with a tree.
    struct PickerSearch {
        DWORD process;
        HWND main;
        HWND picker = nullptr;
    };
    static BOOL CALLBACK FindPicker(HWND window, LPARAM context) {
        auto* search = reinterpret_cast<PickerSearch*>(context);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != search->process || window == search->main || !IsWindowVisible(window)) return TRUE;
        if (FindWindowExW(window, nullptr, L"SysTreeView32", nullptr) == nullptr) return TRUE;
        search->picker = window;
        return FALSE;
    }
    HWND WaitForPicker() {
        for (int waited = 0; waited < 30000; waited += 50) {
            PickerSearch search{process_.dwProcessId, main_};
            EnumWindows(&FindPicker, reinterpret_cast<LPARAM>(&search));
            if (search.picker != nullptr) {
                Sleep(300);  // let it fill its tree
                return search.picker;
            }
            Sleep(50);
        }
        return nullptr;
    }

    std::string release_;
    std::string screenshots_;
    PROCESS_INFORMATION process_{};
    HWND main_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 4) {
        std::printf("usage: installer_test RELEASE_FOLDER WORK_FOLDER SCREENSHOTS\n");
        return 2;
    }
    const std::string release = argv[1], work = argv[2];
    CreateDirectoryW(Wide(work).c_str(), nullptr);
    const std::string keil = MakeKeilFolder(work, "Keil_v5", true);
    const std::string locked = MakeKeilFolder(work, "Keil_locked", false);

    InstallerTest test(release, argv[3]);
    if (test.Start()) {
        test.About();
        test.InstallBeforeAnyPick();
        test.Install(keil, "安装完成！", "the first install");
        CheckText(ReadFileText(keil + "\\C51\\BIN\\ZELKAR.dll"), ReadFileText(release + "\\ZELKAR.dll"),
                  "the driver is copied");
        CheckText(ReadFileText(keil + "\\UV4\\VEDI4.cdb"), ReadFileText(release + "\\VEDI4.cdb"),
                  "the database is copied");
        const std::string tools = ReadFileText(keil + "\\TOOLS.INI");
        CheckContains(tools, "TDRV1=BIN\\ZELKAR.dll(\"ZELKAR\")", "the driver takes the next key");
        CheckContains(tools, "CDB0=UV4\\VEDI4.cdb(\"QX Custom Data Base\")", "the database is registered");
        CheckContains(tools, "TDRV0=BIN\\MON51.DLL (\"Monitor\")", "the other driver stays");

        test.Install(keil, "安装完成！", "a second install");
        CheckText(ReadFileText(keil + "\\TOOLS.INI"), tools, "a second install adds nothing");

        test.Install(locked, "写入TOOLS.INI失败，安装失败!", "a TOOLS.INI that cannot be written");
        test.Close();
    }
    return Summary();
}
