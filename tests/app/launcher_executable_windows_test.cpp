// What the built orvendal.exe carries for Windows, read back from the file
// as the system reads it: the manifest's DPI awareness and the icon.

#include "support/build_directory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <windows.h>

namespace orvendal {
namespace {

// Maps the built executable before each test and releases it afterwards, so module_ and the
// resources found through it are valid only while a test runs.
class LauncherExecutable : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring path = (test::buildDirectory() / "src" / "app" / "orvendal.exe").wstring();
        // Mapping the file as data runs none of its code and resolves no imports. The handle
        // therefore serves resource lookups, not GetProcAddress.
        module_ = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << ::GetLastError();
    }
    void TearDown() override
    {
        // TearDown also runs after the assertion in SetUp fails, when module_ is still null.
        if (module_)
            ::FreeLibrary(module_);
    }

    // Returns a copy of the resource's raw bytes, or an empty string if it is not found or cannot
    // be locked; callers check the size before indexing.
    std::string resource(LPCWSTR type, WORD id) const
    {
        HRSRC found = ::FindResourceW(module_, MAKEINTRESOURCEW(id), type);
        if (!found)
            return {};
        HGLOBAL loaded = ::LoadResource(module_, found);
        const auto* bytes = static_cast<const char*>(::LockResource(loaded));
        // The explicit length matters: icon data contains zero bytes and a resource need not end
        // in one.
        return bytes ? std::string(bytes, ::SizeofResource(module_, found)) : std::string();
    }

    HMODULE module_ = nullptr;
};

TEST_F(LauncherExecutable, ManifestAsksForPerMonitorDpiAwareness)
{
    const std::string manifest = resource(RT_MANIFEST, 1);
    ASSERT_FALSE(manifest.empty());
    // Windows 10 reads dpiAwareness first; older systems read dpiAware.
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
}

TEST_F(LauncherExecutable, IconHoldsEverySizeAndLoads)
{
    // GRPICONDIR: reserved, type, count; then 14-byte entries that begin
    // with width and height (0 meaning 256).
    const std::string group = resource(RT_GROUP_ICON, 1);
    ASSERT_GE(group.size(), 6u);
    // The count is little-endian, so bytes 4 and 0 give 4. The casts keep bytes above 127 from
    // turning negative.
    const auto count = static_cast<unsigned char>(group[4]) | (static_cast<unsigned char>(group[5]) << 8);
    // Four entries make 6 + 56 = 62 bytes. An exact match also keeps the loop below inside the
    // string.
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i) {
        const int width = static_cast<unsigned char>(group[6 + 14 * i]);
        sizes.push_back(width == 0 ? 256 : width);
    }
    // The comparison covers order too, so reordering the images in the icon fails here.
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));

    for (int size : {16, 32, 48, 256}) {
        HICON icon = static_cast<HICON>(::LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        // GetIconInfo creates both bitmaps for the caller, so they are deleted separately from the
        // icon.
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        BITMAP bitmap{};
        ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        EXPECT_EQ(bitmap.bmHeight, size);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
}

} // namespace
} // namespace orvendal
