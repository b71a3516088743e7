#include "app/demo_release.h"

#include "support/child_process.h"
#include "support/test_certificates.h"

#include <random>
#include <stdexcept>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(generator() & 0xFF);
    return bytes;
}

void publisher(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{(buildDirectory() / "tools" / "publish" / "orvendal-publish").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    if (int code = runCommand(argv, &output); code != 0)
        throw std::runtime_error("orvendal-publish failed (" + std::to_string(code) + "): " + output);
}

std::string firstKey()
{
    return (buildDirectory() / "demo-keys" / "first.key").string();
}

} // namespace

std::map<std::string, std::string> demoGameFiles()
{
    return {
        {"system/Velquin.exe", "#!/bin/sh\nhere=$(cd \"$(dirname \"$0\")\" && pwd)\n"
                               "echo \"Velquin started $*\" >>\"$here/../velquin-started.log\"\n"},
        {"system/velquin.bin", randomBytes(300000, 1)},
        {"data/maps/ashen_vale.map", randomBytes(250000, 2)},
        {"data/maps/frost_moor.map", randomBytes(200000, 3)},
        {"data/textures/terrain/stone.tex", randomBytes(150000, 4)},
        {"data/config/units.cfg", std::string(20000, 'u')},
        {"docs/readme.txt", "Velquin demo\n"},
    };
}

void writeGame(const fs::path& directory, const std::map<std::string, std::string>& files)
{
    for (const auto& [path, content] : files) {
        fs::create_directories((directory / path).parent_path());
        writeFile(directory / path, content);
        if (path.ends_with(".exe"))
            fs::permissions(directory / path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
    }
}

void ReleaseTree::publish(const fs::path& game, int version)
{
    std::string v = std::to_string(version);
    publisher({"release", "--game", game.string(), "--version", v, "--out", root().string(), "--key", firstKey()});
    publisher({"version", "--out", root().string(), "--game-version", v, "--key", firstKey()});
}

void ReleaseTree::publishNews(const std::string& text)
{
    fs::path news = root() / "news-source.txt";
    writeFile(news, text);
    publisher({"news", "--in", news.string(), "--out", root().string(), "--key", firstKey()});
}

fs::path ReleaseTree::copyOf(int version, const std::string& path) const
{
    return root() / "patch" / std::to_string(version) / "files" / (path + ".gz");
}

std::string demoNews()
{
    return "15.12\nPatch 1: the Ashen Vale opens its gates\nRead the patch notes\n"
           "https://example.com/velquin/news/patch-1\n\n"
           "20.12\nWinter festival on Frost Moor\nUntil the end of the month\n"
           "https://example.com/velquin/events/winter\n\n"
           "22.12\nServer maintenance, 06:00 to 08:00 UTC\nShort downtime for upgrades\n"
           "https://example.com/velquin/status\n";
}

fs::path installLauncher(const fs::path& programDirectory)
{
    fs::path target = programDirectory / "Orvendal.exe";
    fs::copy_file(buildDirectory() / "src" / "app" / "orvendal", target, fs::copy_options::overwrite_existing);
    return target;
}

std::map<std::string, std::string> filesUnder(const fs::path& directory)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), directory).generic_string()] = readFile(entry.path());
    return files;
}

} // namespace orvendal::test
