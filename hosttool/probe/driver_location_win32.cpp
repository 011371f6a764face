/*
 * Resolves an optional path to the driver DLL that should be loaded, taking the first candidate
 * that exists. LocateDriverDll either accepts a given path or fails on it. Without one it tries
 * the program's own folder, then passes each of KeilFolders to InstalledDriver, collecting the
 * places that failed for the error text. The installer's functions work on std::u16string and the
 * Windows calls on std::wstring, so Wide and Utf16 convert at each crossing.
 */
#include "hosttool/probe/driver_location_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>
#include <vector>

#include "installer/driver_install.h"
#include "installer/installer_texts.h"
#include "installer/win32/win32_install_system.h"
#include "platform/win32/wide_text.h"

namespace zelkar::tool {
namespace {

namespace texts = installer::texts;

// A directory of that name does not count, nor does a path whose attributes cannot be read.
bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Copying unit by unit loses nothing, because wchar_t on Windows is a 16-bit UTF-16 unit like
// char16_t.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::u16string Utf16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return Wide(installer::FolderOf(Utf16(std::wstring(path, length))));
}

// The C51 folder Keil's setup records (…\C51), as the folder above it.
std::optional<std::wstring> RegisteredKeilFolder() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        wchar_t path[MAX_PATH] = {};
        // In bytes, not characters. A value too long for the buffer makes the call fail, and the
        // next root is tried.
        DWORD size = sizeof path;
        if (RegGetValueW(root, L"SOFTWARE\\Keil\\Products\\C51", L"Path", RRF_RT_REG_SZ, nullptr, path, &size) !=
            ERROR_SUCCESS) {
            continue;
        }
        std::u16string c51 = Utf16(path);
        while (!c51.empty() && c51.back() == u'\\') c51.pop_back();
        const std::u16string keil = installer::FolderOf(c51);
        if (!keil.empty()) return Wide(keil);
    }
    return std::nullopt;
}

// The Keil folders to look in: the registered one, then the usual ones.
std::vector<std::wstring> KeilFolders() {
    std::vector<std::wstring> folders;
    if (auto registered = RegisteredKeilFolder()) folders.push_back(*registered);
    for (const wchar_t* usual : {L"C:\\Keil_v5", L"C:\\Keil_v4", L"C:\\Keil"}) folders.push_back(usual);
    return folders;
}

// The driver as Zelkar Drive installs it: C51\BIN\ZELKAR.dll, listed by a
// TDRVn entry of TOOLS.INI's section C51.
std::optional<std::wstring> InstalledDriver(const std::wstring& keil) {
    installer::Win32InstallSystem system;
    const std::unique_ptr<installer::Profile> profile = system.OpenProfile(Utf16(keil) + texts::kProfileFile);
    if (!profile) return std::nullopt;
    const std::u16string key =
        installer::FindProfileSlot(*profile, texts::kDriverSection, texts::kDriverKeyPrefix, texts::kDriverValue);
    // The key alone is not enough: its value must be exactly kDriverValue.
    if (key.empty() || profile->Read(texts::kDriverSection, key) != texts::kDriverValue) return std::nullopt;
    const std::wstring driver = keil + Wide(texts::kDriverDestination);
    // The entry can outlive the DLL it lists, so the file is checked as well.
    if (!IsFile(driver)) return std::nullopt;
    return driver;
}

}  // namespace

std::optional<std::wstring> LocateDriverDll(const std::wstring& given, std::string* whyNot) {
    if (!given.empty()) {
        // A given path is final: if it is missing, the search below does not run and another
        // driver is not loaded in its place.
        if (IsFile(given)) return given;
        *whyNot = "the driver " + Utf8FromWide(given) + " does not exist";
        return std::nullopt;
    }
    const std::wstring beside = ProgramFolder() + Wide(texts::kDriverSource);
    if (IsFile(beside)) return beside;
    std::string looked = Utf8FromWide(beside);
    for (const std::wstring& keil : KeilFolders()) {
        if (auto installed = InstalledDriver(keil)) return installed;
        looked += ", " + Utf8FromWide(keil + Wide(texts::kProfileFile));
    }
    *whyNot = "no driver found (looked for " + looked +
              "): give --driver PATH, put ZELKAR.dll beside zelkar.exe, or install the driver into Keil with "
              "Zelkar Drive";
    return std::nullopt;
}

}  // namespace zelkar::tool
