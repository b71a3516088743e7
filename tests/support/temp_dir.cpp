/*
 * Provides temporary directories and the file and path helpers that go with them. A TempDir claims
 * a new random name at construction and removes the whole tree at destruction. Its write() and
 * read() turn UTF-8 names into paths with utf8Path and leave the bytes to writeFile and readFile,
 * which work in binary so that line ends are kept.
 */
#include "support/temp_dir.h"

#include "platform/file_system.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace orvendal::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path())
{
}

TempDir::TempDir(const std::filesystem::path& base)
{
    // create_directory reports whether it made the directory, so a name
    // another process took at the same moment is simply skipped.
    static std::random_device random;
    std::uniform_int_distribution<std::uint64_t> digits;
    // An existing name and a failed creation both lead to another try, so a base that is missing
    // or not writable ends in the throw after 100 attempts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("orvendal-test-" + std::to_string(digits(random) % 1000000000000));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary directory could be created under " + base.string());
}

TempDir::~TempDir()
{
    // With an error code remove_all does not throw on a file system error, which would end the
    // program in a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::wstring TempDir::wide() const
{
    return widePath(path_);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const
{
    // An absolute `relative` would replace path_ instead of being appended to it.
    auto target = path_ / utf8Path(relative);
    std::filesystem::create_directories(target.parent_path());
    writeFile(target, content);
    return target;
}

std::string TempDir::read(std::string_view relative) const
{
    return readFile(path_ / utf8Path(relative));
}

std::filesystem::path utf8Path(std::string_view utf8)
{
    // The char8_t string makes the path constructor read the bytes as UTF-8 whatever the
    // platform's narrow encoding is.
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::wstring widePath(const std::filesystem::path& path)
{
    return platform::widePath(utf8Of(path));
}

std::vector<std::string> listTree(const std::filesystem::path& directory)
{
    std::vector<std::string> paths;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(directory, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A file that goes while the tree is listed (a run still at work)
        // is no longer in it.
        std::error_code gone;
        const std::u8string relative = std::filesystem::relative(it->path(), directory, gone).generic_u8string();
        if (!gone)
            paths.emplace_back(reinterpret_cast<const char*>(relative.data()), relative.size());
    }
    // Directory iteration has no defined order; sorting lets two listings be compared directly.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::filesystem::path& path, std::string_view content)
{
    // The parent directory must exist already; TempDir::write creates it first.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

} // namespace orvendal::test
