#include "platform/file_facts.h"

#include "platform/win32/system_path.h"

#include <io.h>
#include <windows.h>

namespace orvendal::platform {
namespace {

// FileIdInfo of Windows 8 and later, which the build's Windows 7 headers do
// not declare: the volume's 64-bit serial number and the 128-bit file id
// that file systems such as ReFS need to tell files apart.
constexpr auto fileIdInfoClass = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct FileIdInfo {
    ULONGLONG volumeSerialNumber;
    BYTE fileId[16];
};

std::int64_t ticks(const LARGE_INTEGER& time)
{
    return static_cast<std::int64_t>(time.QuadPart);
}

std::optional<FileFacts> factsOf(HANDLE handle)
{
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        standard.Directory || (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    FileFacts facts;
    facts.size = static_cast<std::int64_t>(standard.EndOfFile.QuadPart);
    facts.modified = ticks(basic.LastWriteTime);
    facts.changed = ticks(basic.ChangeTime);
    FileIdInfo id{};
    if (::GetFileInformationByHandleEx(handle, fileIdInfoClass, &id, sizeof id)) {
        facts.volume = id.volumeSerialNumber;
        for (int i = 0; i < 8; ++i) {
            facts.fileIdLow |= static_cast<std::uint64_t>(id.fileId[i]) << (8 * i);
            facts.fileIdHigh |= static_cast<std::uint64_t>(id.fileId[8 + i]) << (8 * i);
        }
        return facts;
    }
    // Windows 7 knows only the 64-bit index.
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    facts.volume = information.dwVolumeSerialNumber;
    facts.fileIdLow = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    return facts;
}

} // namespace

const char* factsKind()
{
    return "windows-filetime";
}

std::optional<FileFacts> fileFacts(std::wstring_view path)
{
    const std::optional<std::wstring> system = systemPath(path);
    if (!system)
        return std::nullopt;
    // Attributes only: no sharing mode of another program's handle refuses
    // that, and nothing of the file is read.
    HANDLE handle = ::CreateFileW(system->c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileFacts> facts = factsOf(handle);
    ::CloseHandle(handle);
    return facts;
}

std::optional<FileFacts> fileFacts(std::FILE* file)
{
    if (!file)
        return std::nullopt;
    const intptr_t handle = ::_get_osfhandle(::_fileno(file));
    if (handle == -1)
        return std::nullopt;
    return factsOf(reinterpret_cast<HANDLE>(handle));
}

} // namespace orvendal::platform
