#pragma once
// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::test {

class TempDir {
public:
    TempDir();
    // A fresh directory inside `parent` instead.
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The directory as the engine's wide path.
    std::wstring wide() const;
    // Writes `content` to the relative path (UTF-8), creating directories.
    std::filesystem::path write(std::string_view relative, std::string_view content) const;
    std::string read(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

// A path from UTF-8 text, and back; the same bytes on Linux, converted to
// and from UTF-16 on Windows (where a narrow path would be read in the ANSI
// code page).
std::filesystem::path utf8Path(std::string_view utf8);
std::string utf8Of(const std::filesystem::path& path);
// The path as the engine's wide path (on Linux byte for byte, whatever the
// encoding of its names).
std::wstring widePath(const std::filesystem::path& path);

// Every path under `directory`, relative to it ('/'-separated), sorted; empty
// when it cannot be read. Comparing two listings shows what a run created or
// removed anywhere in a tree.
std::vector<std::string> listTree(const std::filesystem::path& directory);

// Whole content of a file, or empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view content);

} // namespace orvendal::test
