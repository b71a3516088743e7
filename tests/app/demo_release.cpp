/*
 * Prepares what the end-to-end tests start from: a small game on disk, a signed release tree made
 * of it and a directory holding the launcher. Publishing runs the publishing tool as a child
 * process, signs with the first demo key and turns a failed run into an exception that carries the
 * tool's output. Environment variables choose between the native launcher and a Windows one under
 * Wine, and the choice is made at run time, so the launcher, client and port must be set together.
 * A test writes the game with writeGame() before it hands that directory to
 * ReleaseTree::publish().
 */
#include "app/demo_release.h"

#include "settings/deployment.h"
#include "support/build_directory.h"
#include "support/child_process.h"
#include "support/test_certificates.h"
#include "support/wine.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace orvendal::test {

std::string randomBytes(std::size_t size, unsigned seed)
{
    // The standard fixes the sequence std::mt19937 gives for a seed, so the bytes are equal with
    // each standard library; a std distribution would not promise that.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(generator() & 0xFF);
    return bytes;
}

namespace {

namespace fs = std::filesystem;

// The value of environment variable `name`; empty when unset.
std::string environment(const char* name)
{
    // std::getenv gives null for an unset variable, which must not reach std::string's
    // constructor. Unset and empty look the same to callers.
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Every command used here signs, and the publisher trusts only its own build's
// keys unless told otherwise; under Wine it comes from the Linux build, whose
// demo keys are not the ones the Windows launcher under test was built with.
void publisher(const std::vector<std::string>& arguments)
{
    std::string tool = environment("ORVENDAL_PUBLISH_TOOL");
    if (tool.empty())
        tool = (buildDirectory() / "tools" / "publish" / "orvendal-publish").string();
    // The command and its options come first and the trusted keys last, so argv ends in --trust
    // first.pem --trust second.pem, each with its full path.
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    for (const char* key : {"first.pem", "second.pem"})
        argv.insert(argv.end(), {"--trust", (buildDirectory() / "demo-keys" / key).string()});
    std::string output;
    if (int code = runCommand(argv, &output); code != 0)
        throw std::runtime_error("orvendal-publish failed (" + std::to_string(code) + "): " + output);
}

std::string firstKey()
{
    return (buildDirectory() / "demo-keys" / "first.key").string();
}

} // namespace

bool windowsLauncher()
{
    return !environment("ORVENDAL_WINDOWS_LAUNCHER").empty();
}

std::uint16_t deploymentPort()
{
    if (windowsLauncher())
        return static_cast<std::uint16_t>(std::stoi(requiredEnvironment("ORVENDAL_DEPLOYMENT_PORT")));
    // The suffix ends in ":port" (each test build picks its own at configure time).
    const std::string& suffix = Deployment::builtIn().updateDomainSuffix;
    // A suffix ".example.test:8443" gives 8443; one without a colon gives 443, the default port of
    // HTTPS.
    std::size_t colon = suffix.rfind(':');
    return colon == std::string::npos ? 443 : static_cast<std::uint16_t>(std::stoi(suffix.substr(colon + 1)));
}

std::vector<std::string> launcherCommand(const fs::path& executable, const std::vector<std::string>& arguments,
                                         LauncherUser user)
{
    if (windowsLauncher())
        return user == LauncherUser::Normal ? wineCommandAsNormalUser(executable, arguments)
                                            : wineCommand(executable, arguments);
    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

std::map<std::string, std::string> demoGameFiles()
{
    const std::string client = windowsLauncher()
                                   ? readFile(requiredEnvironment("ORVENDAL_WINDOWS_DEMO_CLIENT"))
                                   : std::string("#!/bin/sh\nhere=$(cd \"$(dirname \"$0\")\" && pwd)\n"
                                                 "echo \"Velquin started $*\" >>\"$here/../velquin-started.log\"\n");
    // The seeds are fixed, so a second call returns equal content and a test can compare installed
    // files with it. The random files differ from one another and keep their size under gzip,
    // while units.cfg, one repeated letter, shrinks to almost nothing.
    return {
        {"system/Velquin.exe", client},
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
        // The native client is a shell script despite its name, so it needs the execute bits to be
        // started. The mode set is 0755.
        if (path.ends_with(".exe"))
            fs::permissions(directory / path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
    }
}

namespace {

// The list is taken by value, so the caller's own stays unchanged. An empty channel adds no option
// at all.
std::vector<std::string> inChannel(std::vector<std::string> arguments, const std::string& channel)
{
    if (!channel.empty()) {
        arguments.push_back("--channel");
        arguments.push_back(channel);
    }
    return arguments;
}

} // namespace

void ReleaseTree::publish(const fs::path& game, int version, const std::string& channel)
{
    std::string v = std::to_string(version);
    // The release goes first: publisher() throws when it fails, so no version document is then
    // made for a release that does not exist.
    publisher(inChannel(
        {"release", "--game", game.string(), "--version", v, "--out", root().string(), "--key", firstKey()}, channel));
    publisher(inChannel({"version", "--out", root().string(), "--game-version", v, "--key", firstKey()}, channel));
}

void ReleaseTree::publishNews(const std::string& text, bool utf8, const std::string& channel)
{
    fs::path news = root() / "news-source.txt";
    writeFile(news, text);
    std::vector<std::string> arguments{"news", "--in", news.string(), "--out", root().string(), "--key", firstKey()};
    if (utf8)
        arguments.push_back("--utf8");
    publisher(inChannel(arguments, channel));
}

void ReleaseTree::publishBranches(const std::string& list, const std::string& channel)
{
    fs::path source = root() / "branches-source.txt";
    writeFile(source, list);
    publisher(inChannel({"branches", "--in", source.string(), "--out", root().string(), "--key", firstKey()}, channel));
}

// Only builds the path, without a look at the disk: version 2 of docs/readme.txt is
// patch/2/files/docs/readme.txt.gz under the root. No channel folder is part of it.
fs::path ReleaseTree::copyOf(int version, const std::string& path) const
{
    return root() / "patch" / std::to_string(version) / "files" / (path + ".gz");
}

std::string demoNews()
{
    // An entry is four lines, date, headline, text and link, and an empty line parts it from the
    // next.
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
    const fs::path built = windowsLauncher() ? fs::path(environment("ORVENDAL_WINDOWS_LAUNCHER"))
                                             : buildDirectory() / "src" / "app" / "orvendal";
    // The directory must exist already, as copy_file creates none. Without overwrite_existing a
    // second install into the same place would throw.
    fs::copy_file(built, target, fs::copy_options::overwrite_existing);
    return target;
}

std::map<std::string, std::string> filesUnder(const fs::path& directory)
{
    // Keys have forward slashes, as in demoGameFiles(), so the two maps can be compared directly.
    // Empty directories leave no trace here.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), directory).generic_string()] = readFile(entry.path());
    return files;
}

} // namespace orvendal::test
