// scripts/package as a studio runs it, and its packages as players meet them.
//
// The packages are built once per test run, for a deployment of the test's
// own: signing keys, the update server's CA and a code-signing certificate
// are made here, and the update servers are this build's test address. The
// launchers are built in release mode in package-test/ of this build
// directory, which later runs reuse. On Linux the bundle's scripts install
// into a temporary HOME; the Windows installer runs silently under Wine in a
// fresh prefix. Each installed launcher then installs a small game from nginx.

#include "package/shell_link.h"
#include "platform/text_encoding.h"
#include "settings/deployment.h"
#include "support/build_directory.h"
#include "support/child_process.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/wine.h"
#include "support/xvfb_display.h"
#include "transfer/digests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string installedMessage = "All files have been successfully updated!";
const std::string gameName = "Velquin: Ember Tales";
// The game's name as a folder and shortcut name, and the Linux desktop id.
const std::string folderName = "Velquin Ember Tales";
const std::string applicationId = "velquin-ember-tales";
const std::string launcherName = "Velquin Launcher.exe";
const std::string publisherName = "Ashgrove & Co";
const int gameSizeMiB = 300;

fs::path sourceDirectory()
{
    return ORVENDAL_TEST_SOURCE_DIR;
}

struct CommandResult {
    int code = 0;
    std::string output;
};

CommandResult run(const std::vector<std::string>& argv)
{
    CommandResult result;
    result.code = runCommand(argv, &result.output);
    return result;
}

void mustRun(const std::vector<std::string>& argv)
{
    if (CommandResult result = run(argv); result.code != 0)
        throw std::runtime_error(argv.at(0) + " " + argv.at(1) + " failed: " + result.output);
}

// Sets an environment variable for the object's life.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name))
    {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::uint16_t deploymentPort()
{
    const std::string& suffix = Deployment::builtIn().updateDomainSuffix;
    return static_cast<std::uint16_t>(std::stoi(suffix.substr(suffix.rfind(':') + 1)));
}

std::string sha256Of(const fs::path& file)
{
    return fileSha256Hex(widePath(file));
}

// --- The deployment and its packages ------------------------------------------

// Keys, certificates and the small game of the test's deployment.
struct TestDeployment {
    TempDir directory;
    fs::path firstKey, firstPublicKey, secondPublicKey;
    CertificateFiles serverCa, server, codeSigningCa, codeSigning;
    std::map<std::string, std::string> gameFiles{
        {"system/Velquin.exe", "the game's client"},
        {"system/velquin.bin", std::string(70000, 'v')},
        {"data/maps/ashen_vale.map", std::string(90000, 'm')},
        {"data/config/units.cfg", "units\n"},
    };
    TempDir tree;

    TestDeployment()
    {
        const fs::path& dir = directory.path();
        for (const char* name : {"first", "second"}) {
            mustRun({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                     dir / (std::string(name) + ".key")});
            mustRun({"openssl", "pkey", "-in", dir / (std::string(name) + ".key"), "-pubout", "-out",
                     dir / (std::string(name) + ".pem")});
        }
        firstKey = dir / "first.key";
        firstPublicKey = dir / "first.pem";
        secondPublicKey = dir / "second.pem";
        serverCa = makeCa(dir, "Ashgrove Update CA");
        server = makeServerCertificate(dir, "patch1.localhost", serverCa, "DNS:patch1.localhost,DNS:localhost");
        // Authenticode: an RSA certificate for code signing from a CA of its own.
        codeSigningCa = makeCa(dir, "Ashgrove Code Signing CA");
        codeSigning = {dir / "code-signing.pem", dir / "code-signing.key"};
        writeFile(dir / "code-signing.ext", "[sign]\nbasicConstraints=critical,CA:FALSE\n"
                                            "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
        mustRun({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", codeSigning.privateKey,
                 "-out", dir / "code-signing.csr", "-subj", "/CN=Ashgrove & Co/O=Ashgrove"});
        mustRun({"openssl", "x509", "-req", "-in", dir / "code-signing.csr", "-CA", codeSigningCa.certificate,
                 "-CAkey", codeSigningCa.privateKey, "-set_serial", "7", "-days", "2", "-extfile",
                 dir / "code-signing.ext", "-extensions", "sign", "-out", codeSigning.certificate});

        for (const auto& [path, content] : gameFiles)
            directory.write("game/" + path, content);
        publish({"release", "--game", (dir / "game").string(), "--version", "1", "--out", tree.path().string(),
                 "--key", firstKey.string()});
        publish({"version", "--out", tree.path().string(), "--game-version", "1", "--key", firstKey.string()});
        directory.write("news.txt", "15.12\nEmber Tales opens\nRead the notes\nhttps://example.com/notes\n");
        publish({"news", "--in", (dir / "news.txt").string(), "--out", tree.path().string(), "--key",
                 firstKey.string()});
    }

    // The publisher signs only with a key the launchers trust: the
    // deployment's, not its own build's demo keys.
    void publish(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), (buildDirectory() / "tools" / "publish" / "orvendal-publish").string());
        arguments.insert(arguments.end(), {"--trust", firstPublicKey.string(), "--trust", secondPublicKey.string()});
        mustRun(arguments);
    }

    // The update server the packaged launchers look for.
    NginxServer serve() const
    {
        return NginxServer({.root = tree.path(), .certificate = server, .port = deploymentPort()});
    }
};

struct Packages {
    TestDeployment deployment;
    TempDir out;
    std::string output; // what scripts/package printed
    std::string failure;
    fs::path installer, portableZip, linuxBundle;
};

std::vector<std::string> packageCommand(const fs::path& out)
{
    return {(sourceDirectory() / "scripts" / "package").string(), "--out", out.string(), "--build-dir",
            (buildDirectory() / "package-test").string()};
}

void build(Packages& packages)
{
    const TestDeployment& deployment = packages.deployment;
    // The identity from a config file (its paths relative to the file), the
    // deployment on the command line.
    const fs::path& dir = deployment.directory.path();
    mustRun({"convert", "-size", "256x256", "radial-gradient:#e0a040-#401000", "-alpha", "set", "-channel", "A",
             "-evaluate", "set", "90%", "PNG32:" + (dir / "icon.png").string()});
    deployment.directory.write("studio.conf", "# Ashgrove's launcher\nname = " + gameName +
                                                  "\npublisher = " + publisherName + "\nicon = icon.png\n");
    std::vector<std::string> command = packageCommand(packages.out.path());
    command.insert(command.end(),
        {"--config", (dir / "studio.conf").string(), "--launcher-name", launcherName, "--domain-suffix",
          ".localhost:" + std::to_string(deploymentPort()), "--first-key", deployment.firstPublicKey.string(),
          "--second-key", deployment.secondPublicKey.string(), "--extra-ca", deployment.serverCa.certificate.string(),
          "--game-size", std::to_string(gameSizeMiB), "--sign-cert", deployment.codeSigning.certificate.string(),
          "--sign-key", deployment.codeSigning.privateKey.string()});
    CommandResult result = run(command);
    packages.output = result.output;
    if (result.code != 0) {
        packages.failure = "scripts/package failed (" + std::to_string(result.code) + "):\n" + result.output;
        return;
    }
    const fs::path& out = packages.out.path();
    packages.installer = out / "Velquin-Ember-Tales-1.02-setup.exe";
    packages.portableZip = out / "Velquin-Ember-Tales-1.02-windows.zip";
    packages.linuxBundle = out / "Velquin-Ember-Tales-1.02-linux-x86_64.tar.gz";
}

// Built by the first test that needs them; a build that failed fails every such test.
const Packages& packages()
{
    static Packages* built = [] {
        auto* p = new Packages;
        build(*p);
        return p;
    }();
    return *built;
}

#define REQUIRE_PACKAGES()                                                                                         \
    const Packages& built = packages();                                                                            \
    ASSERT_EQ(built.failure, "")

// --- Small readers ----------------------------------------------------------------

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text.substr(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
}

// Width and height of a PNG file, from its header.
std::pair<int, int> pngSize(const fs::path& file)
{
    const std::string bytes = readFile(file);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return {0, 0};
    auto number = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    return {number(16), number(20)};
}

// The value of `key` in a desktop entry's [Desktop Entry] group.
std::string desktopValue(const fs::path& entry, const std::string& key)
{
    for (const std::string& line : lines(readFile(entry)))
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    return "";
}

// The program an Exec value starts, as the desktop entry specification reads
// it: the string's escapes first, then the quoting of one argument.
std::string execProgram(const std::string& exec)
{
    std::string unescaped;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            char next = exec[++i];
            unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            unescaped += exec[i];
        }
    }
    std::string program;
    if (unescaped.empty() || unescaped[0] != '"')
        return unescaped.substr(0, unescaped.find(' '));
    for (std::size_t i = 1; i < unescaped.size() && unescaped[i] != '"'; ++i) {
        if (unescaped[i] == '\\' && i + 1 < unescaped.size())
            ++i;
        else if (unescaped[i] == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%')
            ++i;
        program += unescaped[i];
    }
    return program;
}

// --- The launchers at work ----------------------------------------------------------

// Starts a launcher (argv), waits until its log shows the game installed,
// then ends it. Returns the log.
std::string installGameWith(const std::vector<std::string>& argv, const fs::path& log)
{
    ChildProcess launcher(argv, {.pipeStdout = false, .stdoutFile = {}, .stderrFile = log});
    for (auto end = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < end;) {
        if (readFile(log).find(installedMessage) != std::string::npos)
            break;
        if (!launcher.running())
            break;
        std::this_thread::sleep_for(100ms);
    }
    launcher.stop(SIGTERM, 5s);
    return readFile(log);
}

void expectGameInstalledIn(const fs::path& folder, const TestDeployment& deployment)
{
    for (const auto& [path, content] : deployment.gameFiles)
        EXPECT_EQ(readFile(folder / path), content) << path;
}

// What the launcher leaves in its folder besides the game and the files an
// ordinary run keeps (its settings, record and log): an interrupted
// self-update's download with its resume record, the launcher it replaced, a
// refused launcher's checksum, a staging file of a write that was cut off,
// and the log of the run before. The names are the launcher's.
void leaveWhatInterruptedRunsLeave(const fs::path& folder)
{
    const std::string logStem = launcherName.substr(0, launcherName.rfind('.'));
    for (const std::string& name : {std::string("latest_launcher.download"),
                                    std::string("latest_launcher.download.orvendal-resume"),
                                    std::string("old_launcher.bak"), std::string("refused_launcher.txt"),
                                    std::string("Orvendal.ini.orvendal-new"), logStem + ".previous.log"})
        writeFile(folder / name, name);
}

void expectGameRemovedFrom(const fs::path& folder, const TestDeployment& deployment)
{
    for (const auto& [path, content] : deployment.gameFiles)
        EXPECT_FALSE(fs::exists(folder / path)) << path;
    EXPECT_FALSE(fs::exists(folder / "system"));
    EXPECT_FALSE(fs::exists(folder / "data"));
}

// ==================================================================================
// The command

struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* says;
};

// A package for players never trusts what a demo build made: its private
// halves lie in a build directory. Each case is refused before anything is built.
TEST(PackageCommand, RefusesTheDemoDeploymentWithoutDemo)
{
    TempDir scratch;
    const fs::path demoKeys = buildDirectory() / "demo-keys";
    const CertificateFiles ownCa = makeCa(scratch.path(), "Ashgrove Update CA");
    // A demo CA of another computer: the demo's name, a key of its own.
    mustRun({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Orvendal Demo CA",
             "-keyout", scratch.path() / "other-demo-ca.key", "-out", scratch.path() / "other-demo-ca.pem"});
    for (const char* name : {"first", "second"}) {
        mustRun({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                 scratch.path() / (std::string(name) + ".key")});
        mustRun({"openssl", "pkey", "-in", scratch.path() / (std::string(name) + ".key"), "-pubout", "-out",
                 scratch.path() / (std::string(name) + ".pem")});
    }
    const std::string first = (scratch.path() / "first.pem").string();
    const std::string second = (scratch.path() / "second.pem").string();
    const std::string domain = ".example.com";
    const RefusedCase cases[] = {
        {"no keys", {"--domain-suffix", domain}, "--first-key or --second-key"},
        {"one key", {"--first-key", first, "--domain-suffix", domain}, "--second-key"},
        {"no domain", {"--first-key", first, "--second-key", second}, "--domain-suffix"},
        {"a demo key", {"--first-key", first, "--second-key", (demoKeys / "second.pem").string(), "--domain-suffix",
                        domain}, "is a demo key"},
        {"the demo CA", {"--first-key", first, "--second-key", second, "--domain-suffix", domain, "--extra-ca",
                         (demoKeys / "ca.pem").string()}, "holds the demo CA"},
        {"another demo CA", {"--first-key", first, "--second-key", second, "--domain-suffix", domain,
                             "--extra-ca", (scratch.path() / "other-demo-ca.pem").string()}, "holds the demo CA"},
    };
    for (const RefusedCase& refused : cases) {
        SCOPED_TRACE(refused.name);
        const fs::path out = scratch.path() / "out";
        std::vector<std::string> command = packageCommand(out);
        command.insert(command.end(), refused.arguments.begin(), refused.arguments.end());
        CommandResult result = run(command);
        EXPECT_EQ(result.code, 2) << result.output;
        EXPECT_NE(result.output.find(refused.says), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("--demo"), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(out));
    }
    // The deployment's own CA is no demo CA: these settings pass the check
    // (and stop at the unknown option that follows, before any build).
    std::vector<std::string> command = packageCommand(scratch.path() / "out");
    command.insert(command.end(), {"--first-key", first, "--second-key", second, "--domain-suffix", domain,
                                   "--extra-ca", ownCa.certificate.string(), "--sign-cert", first});
    CommandResult result = run(command);
    EXPECT_EQ(result.code, 1) << result.output;
    EXPECT_NE(result.output.find("--sign-cert and --sign-key go together"), std::string::npos) << result.output;
}

// Settings of --channels that could not work are refused before anything is built.
TEST(PackageCommand, RefusesChannelsThatCannotWork)
{
    TempDir scratch;
    const RefusedCase cases[] = {
        {"one channel and channels", {"--channels", "--channel", "beta"}, "exclude each other"},
        {"a system's channel alone", {"--linux-channel", "beta"}, "give --channels too"},
        {"one channel for both", {"--channels", "--windows-channel", "linux"}, "both launchers would read"},
    };
    for (const RefusedCase& refused : cases) {
        SCOPED_TRACE(refused.name);
        const fs::path out = scratch.path() / "out";
        std::vector<std::string> command = packageCommand(out);
        command.insert(command.end(), refused.arguments.begin(), refused.arguments.end());
        CommandResult result = run(command);
        EXPECT_NE(result.code, 0) << result.output;
        EXPECT_NE(result.output.find(refused.says), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(out));
    }
}

// One host for both systems: each launcher is built for its own channel and
// starts its own system's game. A demo package in build trees of its own,
// read back from what configure generated for each.
TEST(PackageCommand, ChannelsBuildEachSystemsLauncherForItsChannelAndGame)
{
    TempDir out;
    const fs::path trees = buildDirectory() / "package-channels-test";
    CommandResult result = run({(sourceDirectory() / "scripts" / "package").string(), "--out", out.path().string(),
                                "--build-dir", trees.string(), "--demo", "--channels", "--linux-channel",
                                "linux-beta", "--game-executable", "shared/game.exe", "--windows-game-argument=-dx11",
                                "--linux-game-executable", "bin/velquin", "--linux-game-argument=--vulkan",
                                "--linux-game-argument", "two words"});
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_NE(result.output.find("windows launcher reads patch/channels/windows/"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("linux   launcher reads patch/channels/linux-beta/"), std::string::npos)
        << result.output;
    const struct {
        const char* system;
        std::string channel, executable, arguments;
    } launchers[] = {
        {"windows", "windows", R"("game_executable": "shared\\game.exe")", R"("game_arguments": ["-dx11"])"},
        {"linux", "linux-beta", R"("game_executable": "bin\\velquin")",
         R"("game_arguments": ["--vulkan", "two words"])"},
    };
    for (const auto& launcher : launchers) {
        SCOPED_TRACE(launcher.system);
        const fs::path generated = trees / launcher.system / "generated";
        // The channel is a deployment value of its own line.
        EXPECT_NE(readFile(generated / "deployment_values.cpp").find("\n        \"" + launcher.channel + "\",\n"),
                  std::string::npos);
        const std::string identity = readFile(generated / "identity.json");
        EXPECT_NE(identity.find(launcher.executable), std::string::npos) << identity;
        EXPECT_NE(identity.find(launcher.arguments), std::string::npos) << identity;
    }
    EXPECT_TRUE(fs::exists(out.path() / "SHA256SUMS"));
}

TEST(Packages, ChecksumsAndSummaryNameEveryPackageAndWhatItTrusts)
{
    REQUIRE_PACKAGES();
    std::map<std::string, std::string> sums;
    for (const std::string& line : lines(readFile(built.out.path() / "SHA256SUMS")))
        sums[line.substr(66)] = line.substr(0, 64);
    const std::map<std::string, std::string> expected{
        {built.installer.filename().string(), sha256Of(built.installer)},
        {built.portableZip.filename().string(), sha256Of(built.portableZip)},
        {built.linuxBundle.filename().string(), sha256Of(built.linuxBundle)},
    };
    EXPECT_EQ(sums, expected);

    // What the launchers trust: configure's lines for each, and the summary.
    const std::string& said = built.output;
    EXPECT_NE(said.find("Trusted certificate authorities: the system store and the bundle " +
                        built.deployment.serverCa.certificate.string()),
              std::string::npos)
        << said;
    const std::string firstKeyDer = [&] {
        std::string der;
        runCommand({"sh", "-c", "openssl pkey -pubin -in \"$0\" -outform DER | sha256sum",
                    built.deployment.firstPublicKey.string()},
                   &der);
        return der.substr(0, 64);
    }();
    for (const std::string& fact : {"https://patch1.localhost:" + std::to_string(deploymentPort()), firstKeyDer,
                                    std::string("CN=Ashgrove Update CA"), std::string("signed by O=Ashgrove")})
        EXPECT_NE(said.find(fact), std::string::npos) << fact << "\n" << said;
    EXPECT_EQ(said.find("DEMO"), std::string::npos);

    // The portable zip: the launcher alone, in a folder named after the game.
    CommandResult listing = run({"unzip", "-Z1", built.portableZip.string()});
    EXPECT_EQ(listing.output, folderName + "/" + launcherName + "\n");
}

// ==================================================================================
// Linux

class LinuxBundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PACKAGES();
        mustRun({"tar", "-xzf", built.linuxBundle.string(), "-C", unpacked_.path().string()});
        bundle_ = unpacked_.path() / "Velquin-Ember-Tales-1.02-linux-x86_64";
        ::chmod(runtime_.path().c_str(), 0700);
    }

    // Runs a script of the bundle (or an installed one) as the player would.
    CommandResult script(const fs::path& path, std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.begin(), path.string());
        return run(arguments);
    }

    fs::path dataHome() const { return home_.path() / ".local" / "share"; }

    TempDir unpacked_;
    fs::path bundle_;
    TempDir home_;
    TempDir runtime_;
    ScopedEnvironment homeVariable_{"HOME", home_.path().string()};
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path().string()};
};

TEST_F(LinuxBundle, InstallsIntoTheHomeRunsAndUninstallsWhatItPlaced)
{
    const Packages& built = packages();
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(listTree(home_.path()).empty());
    CommandResult installed = script(bundle_ / "install.sh");
    ASSERT_EQ(installed.code, 0) << installed.output;

    const fs::path folder = dataHome() / folderName;
    const fs::path launcher = folder / launcherName;
    ASSERT_TRUE(fs::exists(launcher));
    EXPECT_NE(fs::status(launcher).permissions() & fs::perms::owner_exec, fs::perms::none);
    const fs::path entry = dataHome() / "applications" / (applicationId + ".desktop");
    CommandResult validated = run({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.code, 0) << validated.output;
    EXPECT_EQ(validated.output, "");
    EXPECT_EQ(execProgram(desktopValue(entry, "Exec")), launcher.string());
    EXPECT_EQ(desktopValue(entry, "Name"), gameName);
    EXPECT_EQ(desktopValue(entry, "Icon"), applicationId);
    EXPECT_EQ(desktopValue(entry, "StartupWMClass"), applicationId);
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(dataHome() / "icons" / "hicolor" / name / "apps" / (applicationId + ".png")),
                  std::make_pair(size, size))
            << name;
    }

    {
        XvfbDisplay display;
        NginxServer server = built.deployment.serve();
        const std::string log = installGameWith({launcher.string()}, runtime_.path() / "launcher.log");
        EXPECT_NE(log.find(installedMessage), std::string::npos) << log;
    }
    expectGameInstalledIn(folder, built.deployment);

    writeFile(folder / "my notes.txt", "mine");
    leaveWhatInterruptedRunsLeave(folder);
    CommandResult removed = script(folder / "uninstall.sh");
    ASSERT_EQ(removed.code, 0) << removed.output;
    expectGameRemovedFrom(folder, built.deployment);
    // Nothing the scripts placed remains, and the player's file stays, with
    // the folders that hold it.
    EXPECT_EQ(listTree(home_.path()),
              (std::vector<std::string>{".local", ".local/share", ".local/share/" + folderName,
                                        ".local/share/" + folderName + "/my notes.txt"}));
    EXPECT_EQ(readFile(folder / "my notes.txt"), "mine");
}

// A folder of any name: the desktop entry's Exec still names the launcher
// (quoting and escaping), and installing again over it records nothing twice.
TEST_F(LinuxBundle, AnyFolderNameInstallsAgainAndUninstallsToNothing)
{
    const fs::path folder = home_.path() / "Games" / "It's \"$HOME\" 100% `x` \\ here";
    ScopedEnvironment dataHome("XDG_DATA_HOME", (home_.path() / "data").string());
    for (int round = 0; round < 2; ++round) {
        CommandResult installed = script(bundle_ / "install.sh", {folder.string()});
        ASSERT_EQ(installed.code, 0) << installed.output;
    }
    const fs::path entry = home_.path() / "data" / "applications" / (applicationId + ".desktop");
    CommandResult validated = run({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.code, 0) << validated.output;
    EXPECT_EQ(execProgram(desktopValue(entry, "Exec")), (folder / launcherName).string());
    const std::vector<std::string> record = lines(readFile(folder / ".install-record"));
    EXPECT_EQ(std::set<std::string>(record.begin(), record.end()).size(), record.size());

    // The bundle's own uninstall.sh, told the folder.
    CommandResult removed = script(bundle_ / "uninstall.sh", {folder.string()});
    ASSERT_EQ(removed.code, 0) << removed.output;
    EXPECT_EQ(listTree(home_.path()), std::vector<std::string>{});
}

// The Debian package that holds each of `libraries` (paths that ldd
// printed), asked of dpkg at once; a library no package holds is missing.
std::map<fs::path, std::string> packagesOf(const std::vector<fs::path>& libraries)
{
    std::map<std::string, fs::path> libraryOf; // a spelling dpkg may know -> library
    for (const fs::path& library : libraries) {
        for (std::string path : {library.string(), fs::canonical(library).string()}) {
            libraryOf.emplace(path, library);
            // Merged /usr: dpkg knows some files under /lib, others under /usr/lib.
            libraryOf.emplace(path.starts_with("/usr/") ? path.substr(4) : "/usr" + path, library);
        }
    }
    std::vector<std::string> argv{"sh", "-c", "dpkg -S \"$@\" 2>/dev/null", "sh"};
    for (const auto& [path, library] : libraryOf)
        argv.push_back(path);
    // "libc6:amd64: /lib/x86_64-linux-gnu/libc.so.6", "a, b: /path".
    std::map<fs::path, std::string> owners;
    for (const std::string& line : lines(run(argv).output)) {
        std::size_t separator = line.find(": /");
        if (separator == std::string::npos || !libraryOf.count(line.substr(separator + 2)))
            continue;
        owners[libraryOf[line.substr(separator + 2)]] = line.substr(0, line.find_first_of(":,"));
    }
    return owners;
}

// The packages and what they depend on (Depends and Pre-Depends, every
// alternative), as installed here; dpkg is asked once per level.
std::set<std::string> dependencyClosure(const std::vector<std::string>& packages)
{
    std::set<std::string> closure;
    std::vector<std::string> level = packages;
    while (!level.empty()) {
        std::vector<std::string> argv{"sh", "-c", "dpkg-query -W -f '${Depends}, ${Pre-Depends}\\n' \"$@\" 2>/dev/null",
                                      "sh"};
        for (const std::string& package : level)
            if (closure.insert(package).second)
                argv.push_back(package);
        level.clear();
        if (argv.size() == 4)
            break;
        std::string fields = run(argv).output;
        std::replace(fields.begin(), fields.end(), '|', ',');
        std::replace(fields.begin(), fields.end(), '\n', ',');
        std::istringstream in(fields);
        for (std::string alternative; std::getline(in, alternative, ',');) {
            alternative = trimmed(alternative);
            // "libc6 (>= 2.34)", "python3:any": the name alone.
            if (std::string name = alternative.substr(0, alternative.find_first_of(" :(")); !name.empty())
                level.push_back(name);
        }
    }
    return closure;
}

// The launcher runs on a fresh Debian with only the packages the README
// names (and what they depend on): every library it links directly comes
// from one of them, every library loaded at all from their dependencies.
TEST_F(LinuxBundle, LauncherNeedsOnlyThePackagesTheReadmeNames)
{
    std::vector<std::string> listed;
    for (const std::string& line : lines(readFile(sourceDirectory() / "packaging" / "linux" / "runtime-packages")))
        if (std::string name = trimmed(line.substr(0, line.find('#'))); !name.empty())
            listed.push_back(name);
    ASSERT_FALSE(listed.empty());

    // The README's paragraph that names the list gives the same packages.
    const std::string readme = readFile(sourceDirectory() / "README.md");
    std::size_t at = readme.find("`packaging/linux/runtime-packages`");
    ASSERT_NE(at, std::string::npos);
    const std::string paragraph = readme.substr(readme.rfind("\n\n", at), readme.find("\n\n", at) - readme.rfind("\n\n", at));
    std::set<std::string> named;
    for (std::size_t open = paragraph.find('`'); open != std::string::npos; open = paragraph.find('`', open + 1)) {
        std::size_t close = paragraph.find('`', open + 1);
        std::string word = paragraph.substr(open + 1, close - open - 1);
        if (word.find('/') == std::string::npos)
            named.insert(word);
        open = close;
    }
    EXPECT_EQ(named, std::set<std::string>(listed.begin(), listed.end()));

    const std::string launcher = (bundle_ / launcherName).string();
    CommandResult needed = run({"sh", "-c", "readelf -d \"$0\" | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'", launcher});
    CommandResult loaded = run({"ldd", launcher});
    ASSERT_EQ(loaded.code, 0) << loaded.output;
    EXPECT_EQ(loaded.output.find("not found"), std::string::npos) << loaded.output;
    std::map<std::string, fs::path> paths; // soname -> file
    for (const std::string& line : lines(loaded.output)) {
        std::size_t arrow = line.find(" => ");
        if (arrow != std::string::npos && line.find(" (", arrow) != std::string::npos)
            paths[trimmed(line.substr(0, arrow))] = line.substr(arrow + 4, line.find(" (", arrow) - arrow - 4);
    }
    const std::set<std::string> closure = dependencyClosure(listed);
    const std::set<std::string> direct(listed.begin(), listed.end());
    std::vector<fs::path> libraries;
    for (const auto& [soname, path] : paths)
        libraries.push_back(path);
    std::map<fs::path, std::string> owners = packagesOf(libraries);
    auto packageOf = [&](const fs::path& library) {
        return owners.count(library) ? owners[library] : "(no package: " + library.string() + ")";
    };
    ASSERT_FALSE(lines(needed.output).empty());
    for (const std::string& soname : lines(needed.output)) {
        ASSERT_TRUE(paths.count(soname)) << soname;
        EXPECT_TRUE(direct.count(packageOf(paths[soname]))) << soname << " from " << packageOf(paths[soname]);
    }
    for (const auto& [soname, path] : paths)
        EXPECT_TRUE(closure.count(packageOf(path))) << soname << " from " << packageOf(path);
}

// ==================================================================================
// Windows, under Wine

// A registry key as `wine reg export` writes it: value name -> data (a
// DWORD in decimal).
std::map<std::string, std::string> parseRegistryExport(const std::string& utf16)
{
    std::wstring units; // UTF-16LE after its byte order mark; these values need no surrogate pairs
    for (std::size_t i = 2; i + 1 < utf16.size(); i += 2)
        units += static_cast<wchar_t>(static_cast<unsigned char>(utf16[i]) | static_cast<unsigned char>(utf16[i + 1]) << 8);
    const std::string text = platform::toUtf8(units);
    std::map<std::string, std::string> values;
    for (const std::string& line : lines(text)) {
        if (!line.starts_with("\""))
            continue;
        std::size_t nameEnd = line.find("\"=");
        std::string name = line.substr(1, nameEnd - 1);
        std::string data = line.substr(nameEnd + 2);
        if (data.starts_with("dword:")) {
            values[name] = std::to_string(std::stoul(data.substr(6), nullptr, 16));
        } else if (data.starts_with("\"")) {
            std::string value;
            for (std::size_t i = 1; i + 1 < data.size(); ++i)
                value += data[i] == '\\' ? data[++i] : data[i];
            values[name] = value;
        }
    }
    return values;
}

class WindowsInstaller : public ::testing::Test {
protected:
    // One fresh prefix for the suite, with its desktop on an Xvfb display of its own.
    static void SetUpTestSuite()
    {
        if (!packages().failure.empty())
            return;
        directory_ = new TempDir;
        prefix_ = directory_->path() / "prefix";
        fs::create_directories(directory_->path() / "home");
        // Wine puts the Desktop folder into HOME and, unless told not to,
        // menu entries for every shortcut under ~/.local/share.
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"HOME", (directory_->path() / "home").string()},
                 {"WINEPREFIX", prefix_.string()},
                 {"WINEDEBUG", "-all"},
                 {"WINEDLLOVERRIDES", "winemenubuilder.exe=d"},
                 {"LC_ALL", "C.UTF-8"}})
            environment_.push_back(std::make_unique<ScopedEnvironment>(name, value));
        mustRun({"sh", (sourceDirectory() / "tests" / "wine" / "wine_prefix.sh").string(), "create", prefix_.string()});
        environment_.push_back(
            std::make_unique<ScopedEnvironment>("DISPLAY", lines(readFile(prefix_.string() + ".display")).at(0)));
    }

    static void TearDownTestSuite()
    {
        if (!directory_)
            return;
        run({"sh", (sourceDirectory() / "tests" / "wine" / "wine_prefix.sh").string(), "stop", prefix_.string()});
        while (!environment_.empty())
            environment_.pop_back();
        delete directory_;
        directory_ = nullptr;
    }

    void SetUp() override { REQUIRE_PACKAGES(); }

    static CommandResult wine(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "wine");
        return run(arguments);
    }

    // A Windows path of the prefix's drive C: as a Linux path.
    static fs::path hostPath(const std::string& windowsPath)
    {
        std::string relative = windowsPath.substr(3);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        return prefix_ / "drive_c" / relative;
    }

    static std::string windowsVariable(const std::string& name)
    {
        return trimmed(wine({"cmd", "/c", "echo", "%" + name + "%"}).output);
    }

    // The game's Apps & Features entry; empty when there is none.
    static std::map<std::string, std::string> registration()
    {
        const fs::path file = directory_->path() / "registration.reg";
        fs::remove(file);
        wine({"reg", "export", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + instanceName(),
              windowsPath(file), "/y"});
        return parseRegistryExport(readFile(file));
    }

    // The key the installer registers under: the launchers' instance name.
    static std::string instanceName()
    {
        const std::string identity =
            readFile(buildDirectory() / "package-test" / "windows" / "generated" / "identity.json");
        const std::string key = "\"instance_name\": \"";
        std::size_t at = identity.find(key) + key.size();
        return identity.substr(at, identity.find('"', at) - at);
    }

    // Runs a registered uninstall command line (a quoted program, arguments)
    // and waits until the registration is gone: the uninstaller runs on
    // from a copy of itself, and removes the registration last.
    static void uninstallWith(const std::string& commandLine, const std::string& extra)
    {
        ASSERT_TRUE(commandLine.starts_with("\"")) << commandLine;
        std::size_t close = commandLine.find('"', 1);
        std::vector<std::string> argv{hostPath(commandLine.substr(1, close - 1)).string()};
        std::istringstream rest(commandLine.substr(close + 1) + " " + extra);
        for (std::string word; rest >> word;)
            argv.push_back(word);
        CommandResult result = wine(argv);
        EXPECT_EQ(result.code, 0) << result.output;
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
            if (registration().empty())
                return;
            std::this_thread::sleep_for(250ms);
        }
        ADD_FAILURE() << "the uninstaller left its registration";
    }

    static void expectSigned(const fs::path& file)
    {
        CommandResult verified = run({"osslsigncode", "verify", "-in", file.string(), "-CAfile",
                                      packages().deployment.codeSigningCa.certificate.string()});
        EXPECT_EQ(verified.code, 0) << file << "\n" << verified.output;
        EXPECT_NE(verified.output.find("Signature verification: ok"), std::string::npos) << verified.output;
    }

    static TempDir* directory_;
    static fs::path prefix_;
    static std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
};

TempDir* WindowsInstaller::directory_ = nullptr;
fs::path WindowsInstaller::prefix_;
std::vector<std::unique_ptr<ScopedEnvironment>> WindowsInstaller::environment_;

TEST_F(WindowsInstaller, SilentInstallRegistersRunsAndUninstallsCleanly)
{
    const Packages& built = packages();
    expectSigned(built.installer);
    CommandResult setup = wine({built.installer.string(), "/S"});
    ASSERT_EQ(setup.code, 0) << setup.output;

    // Into the user's own folder, where the launcher updates without elevation.
    const std::string folder = windowsVariable("LOCALAPPDATA") + "\\" + folderName;
    const std::string launcher = folder + "\\" + launcherName;
    ASSERT_TRUE(fs::exists(hostPath(launcher))) << launcher;
    expectSigned(hostPath(launcher));
    expectSigned(hostPath(folder + "\\uninstall.exe"));

    // Start menu and desktop.
    const std::string profile = windowsVariable("USERPROFILE");
    const fs::path menuEntry = hostPath(windowsVariable("APPDATA") + "\\Microsoft\\Windows\\Start Menu\\Programs\\" +
                                        folderName + ".lnk");
    const fs::path desktopEntry = hostPath(profile + "\\Desktop\\" + folderName + ".lnk");
    EXPECT_EQ(shellLinkTarget(readFile(menuEntry)), launcher);
    EXPECT_TRUE(fs::exists(hostPath(shellLinkTarget(readFile(menuEntry)))));
    EXPECT_EQ(shellLinkTarget(readFile(desktopEntry)), launcher);

    // Apps & Features.
    std::map<std::string, std::string> registered = registration();
    EXPECT_EQ(registered["DisplayName"], gameName);
    EXPECT_EQ(registered["Publisher"], publisherName);
    EXPECT_EQ(registered["DisplayVersion"], "1.02");
    EXPECT_EQ(registered["DisplayIcon"], "\"" + launcher + "\",0");
    EXPECT_EQ(registered["InstallLocation"], folder);
    EXPECT_GE(std::stoul(registered["EstimatedSize"]), gameSizeMiB * 1024u);
    EXPECT_EQ(registered["UninstallString"], "\"" + folder + "\\uninstall.exe\"");

    // The player starts it from there, and it installs the game.
    {
        NginxServer server = built.deployment.serve();
        const std::string log = installGameWith({"wine", hostPath(launcher).string()}, directory_->path() / "launcher.log");
        EXPECT_NE(log.find(installedMessage), std::string::npos) << log;
    }
    expectGameInstalledIn(hostPath(folder), built.deployment);

    // Apps & Features runs the registered uninstaller; here silently.
    writeFile(hostPath(folder) / "my notes.txt", "mine");
    leaveWhatInterruptedRunsLeave(hostPath(folder));
    uninstallWith(registered["UninstallString"], "/S");
    expectGameRemovedFrom(hostPath(folder), built.deployment);
    EXPECT_EQ(listTree(hostPath(folder)), std::vector<std::string>{"my notes.txt"});
    EXPECT_FALSE(fs::exists(menuEntry));
    EXPECT_FALSE(fs::exists(desktopEntry));
}

// /D= takes the rest of the command line as it stands, blanks included, as
// a player types it into cmd.
TEST_F(WindowsInstaller, InstallsIntoTheFolderGivenWithD)
{
    const std::string folder = "C:\\Games\\Ember Tales (2)";
    CommandResult setup = wine({"cmd", "/c", windowsPath(packages().installer) + " /S /D=" + folder});
    ASSERT_EQ(setup.code, 0) << setup.output;
    EXPECT_TRUE(fs::exists(hostPath(folder + "\\" + launcherName)));
    std::map<std::string, std::string> registered = registration();
    EXPECT_EQ(registered["InstallLocation"], folder);

    // A self-update ended between its two renames: the launcher is there only
    // as its backup, beside the download's resume record. The uninstaller
    // puts it back, and its -uninstall leaves nothing.
    const fs::path installed = hostPath(folder);
    fs::rename(installed / launcherName, installed / "old_launcher.bak");
    writeFile(installed / "latest_launcher.download", "the start of a launcher");
    writeFile(installed / "latest_launcher.download.orvendal-resume", "a resume record");
    uninstallWith(registered["QuietUninstallString"], "");
    EXPECT_EQ(fs::exists(installed) ? listTree(installed) : std::vector<std::string>{}, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(installed));
}

} // namespace
} // namespace orvendal::test
