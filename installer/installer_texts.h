// The installer's fixed texts, UTF-16, used exactly as they stand.
#pragma once

namespace zelkar::installer::texts {

// Supplies the fixed paths, profile entries and messages as compile-time UTF-16 constants. Each
// file path begins with a backslash, so the folder put in front of it must not end in one.
inline constexpr char16_t kProfileFile[] = u"\\TOOLS.INI";
inline constexpr char16_t kDriverSource[] = u"\\ZELKAR.dll";
inline constexpr char16_t kDriverDestination[] = u"\\C51\\BIN\\ZELKAR.dll";
inline constexpr char16_t kDatabaseSource[] = u"\\VEDI4.cdb";
inline constexpr char16_t kDatabaseDestination[] = u"\\UV4\\VEDI4.cdb";

inline constexpr char16_t kDriverSection[] = u"C51";
inline constexpr char16_t kDriverKeyPrefix[] = u"TDRV";
// Relative to C51, without a leading backslash: it repeats the tail of kDriverDestination, so the
// two must change together.
inline constexpr char16_t kDriverValue[] = u"BIN\\ZELKAR.dll(\"ZELKAR\")";
inline constexpr char16_t kDatabaseSection[] = u"UV2";
inline constexpr char16_t kDatabaseKeyPrefix[] = u"CDB";
// Repeats kDatabaseDestination without its first backslash, so both must name the same place.
inline constexpr char16_t kDatabaseValue[] = u"UV4\\VEDI4.cdb(\"QX Custom Data Base\")";

inline constexpr char16_t kPickFolderFirst[] = u"请选择Keil的安装路径!";
inline constexpr char16_t kDriverCopyFailed[] = u"缺少ZELKAR.dll文件或选择的Keil安装路径不正确，安装失败!";
inline constexpr char16_t kDatabaseCopyFailed[] = u"缺少VEDI4.cdb文件或选择的Keil安装路径不正确，安装失败!";
inline constexpr char16_t kProfileWriteFailed[] = u"写入TOOLS.INI失败，安装失败!";
inline constexpr char16_t kInstalled[] = u"安装完成！";

inline constexpr char16_t kPickerTitle[] = u"请选择查找目录";

}  // namespace zelkar::installer::texts
