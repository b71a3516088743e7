#include "support/temp_dir.h"

#include "platform/text_encoding.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvendal::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvendal-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::wstring TempDir::wide() const
{
    return platform::fromUtf8(path_.string());
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const
{
    auto target = path_ / std::filesystem::path(std::string(relative));
    std::filesystem::create_directories(target.parent_path());
    writeFile(target, content);
    return target;
}

std::string TempDir::read(std::string_view relative) const
{
    return readFile(path_ / std::filesystem::path(std::string(relative)));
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
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

} // namespace orvendal::test
