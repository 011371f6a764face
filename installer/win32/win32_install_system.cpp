#include "installer/win32/win32_install_system.h"

#include "installer/win32/dialog_ex.h"

namespace zelkar::installer {

bool Win32InstallSystem::CopyFileOver(const std::u16string& from, const std::u16string& to) {
    return CopyFileW(Wide(from), Wide(to), FALSE) != FALSE;
}

std::u16string Win32InstallSystem::ReadProfileEntry(const std::u16string& section, const std::u16string& key,
                                                    const std::u16string& path) {
    wchar_t value[kProfileReadBuffer] = {};
    const DWORD length =
        GetPrivateProfileStringW(Wide(section), Wide(key), nullptr, value, kProfileReadBuffer, Wide(path));
    return std::u16string(reinterpret_cast<const char16_t*>(value), length);
}

bool Win32InstallSystem::WriteProfileEntry(const std::u16string& section, const std::u16string& key,
                                           const std::u16string& value, const std::u16string& path) {
    return WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value), Wide(path)) != FALSE;
}

}  // namespace zelkar::installer
