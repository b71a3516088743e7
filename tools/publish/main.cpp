// orvendal-publish: turns a game directory into a signed release tree that
// any static HTTPS host can serve to the launcher.

#include "settings/build_settings.h"
#include "settings/deployment.h"
#include "command_line.h"
#include "failure.h"
#include "file_io.h"
#include "news_document.h"
#include "platform/text_encoding.h"
#include "progress.h"
#include "release_builder.h"
#include "signing.h"
#include "tree_verifier.h"
#include "version_document.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace orvendal::publish {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view signatureNote =
    "Signatures are the raw 256-byte RSA PKCS#1 v1.5 signatures over SHA-256 that\n"
    "'openssl dgst -sha256 -sign PRIVATE.key -out DOC.sig DOC' writes; documents\n"
    "signed either way are interchangeable.\n";

constexpr std::string_view overview =
    "usage: orvendal-publish COMMAND [OPTIONS]\n"
    "\n"
    "Builds the signed tree an update server publishes for the launcher.\n"
    "\n"
    "commands:\n"
    "  keygen    make an RSA-2048 signing key pair\n"
    "  release   publish the files of one game version (patch/V/...)\n"
    "  version   publish the version document patch/latest.txt (and a launcher)\n"
    "  news      publish the news document patch/news.txt\n"
    "  verify    check a whole tree as the launcher will read it\n"
    "\n"
    "Run 'orvendal-publish COMMAND --help' for the options of a command.\n"
    "Exit status: 0 done, 1 usage error, 2 unusable or refused input, 3 verification\n"
    "failed, 4 output could not be written, 5 key generation or signing failed.\n";

constexpr OptionSpec helpOption{"help", false};

Status keygen(const Options& options)
{
    Result<std::string> privateFile = options.required("private");
    if (!privateFile)
        return privateFile.failure();
    Result<std::string> publicFile = options.required("public");
    if (!publicFile)
        return publicFile.failure();
    if (Status problem = generateKeyPair(*privateFile, *publicFile, options.has("force") ? Existing::Replace : Existing::Keep))
        return problem;
    std::fprintf(stderr, "wrote private key %s (mode 0600) and public key %s\n", privateFile->c_str(), publicFile->c_str());
    return std::nullopt;
}

// The code page option, checked against iconv.
Result<std::string> codePage(const Options& options)
{
    std::string name = options.optional("code-page").value_or(ansiCodePageName());
    if (!platform::encodeCodePage(L"a", name.c_str()))
        return Failure{ExitCode::Usage, "option '--code-page': unknown code page '" + name + "'"};
    return name;
}

Status release(const Options& options)
{
    ReleaseRequest request;
    Result<std::string> game = options.required("game");
    Result<std::int32_t> version = options.number("version", 1, INT32_MAX);
    Result<std::string> out = options.required("out");
    Result<std::string> keyFile = options.required("key");
    Result<std::int32_t> level = options.number("level", 1, 9, 6);
    Result<std::string> page = codePage(options);
    for (const Failure* failure : {game ? nullptr : &game.failure(), version ? nullptr : &version.failure(),
                                   out ? nullptr : &out.failure(), keyFile ? nullptr : &keyFile.failure(),
                                   level ? nullptr : &level.failure(), page ? nullptr : &page.failure()}) {
        if (failure)
            return *failure;
    }
    Result<SigningKey> key = SigningKey::load(*keyFile);
    if (!key)
        return key.failure();
    request.gameDirectory = *game;
    request.version = *version;
    request.tree = *out;
    request.codePage = page->c_str();
    request.level = *level;
    request.existing = options.has("force") ? Existing::Replace : Existing::Keep;

    auto started = std::chrono::steady_clock::now();
    Result<ReleaseSummary> summary = publishRelease(request, *key);
    if (!summary)
        return summary.failure();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "published version %d: %zu files, %s MB as %s MB of gzip copies in %.1f s (%.1f MB/s)\n",
                 request.version, summary->files, megabytes(summary->bytes).c_str(),
                 megabytes(summary->gzipBytes).c_str(), seconds, static_cast<double>(summary->bytes) / 1e6 / seconds);
    return std::nullopt;
}

// A value that goes into latest.txt verbatim: the INI reader would cut it at
// '#' or ';', trim blanks and end it at a line break.
Status checkDocumentValue(std::string_view option, std::string_view value)
{
    bool control = std::any_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (control || value.find_first_of("#;") != std::string_view::npos ||
        (!value.empty() && (value.front() == ' ' || value.back() == ' ')))
        return Failure{ExitCode::Usage, "option '--" + std::string(option) +
                                            "': the value must not hold control characters, '#', ';' or "
                                            "leading or trailing blanks"};
    return std::nullopt;
}

Status version(const Options& options)
{
    VersionRequest request;
    Result<std::string> out = options.required("out");
    Result<std::int32_t> gameVersion = options.number("game-version", 1, INT32_MAX);
    Result<std::string> keyFile = options.required("key");
    Result<std::int32_t> servers = options.number("update-servers", 1, INT32_MAX, 1);
    Result<std::int32_t> launcher =
        options.number("launcher-version", 0, INT32_MAX, options.has("launcher") ? std::nullopt : std::optional(launcherVersion));
    for (const Failure* failure : {out ? nullptr : &out.failure(), gameVersion ? nullptr : &gameVersion.failure(),
                                   keyFile ? nullptr : &keyFile.failure(), servers ? nullptr : &servers.failure(),
                                   launcher ? nullptr : &launcher.failure()}) {
        if (failure)
            return *failure;
    }
    if (*launcher > launcherVersion && !options.has("launcher"))
        return Failure{ExitCode::Usage, "a launcher version above " + std::to_string(launcherVersion) +
                                            " makes launchers download latest_launcher.exe: give it with --launcher"};
    if (std::optional<std::string> checksum = options.optional("launcher-checksum")) {
        if (Status problem = checkDocumentValue("launcher-checksum", *checksum))
            return problem;
        request.checksumOverride = *checksum;
    }
    if (options.has("launcher-size")) {
        Result<std::int32_t> size = options.number("launcher-size", 0, INT32_MAX);
        if (!size)
            return size.failure();
        request.sizeOverride = *size;
    }
    Result<SigningKey> key = SigningKey::load(*keyFile);
    if (!key)
        return key.failure();
    request.tree = *out;
    request.document.gameVersion = *gameVersion;
    request.document.launcherVersion = *launcher;
    request.document.updateServers = *servers;
    if (std::optional<std::string> file = options.optional("launcher"))
        request.launcher = fs::path(*file);

    Result<VersionDocument> published = publishVersion(request, *key);
    if (!published)
        return published.failure();
    std::fprintf(stderr, "published patch/latest.txt: game version %d, launcher version %d\n", published->gameVersion,
                 published->launcherVersion);
    if (request.launcher && published->launcherVersion <= launcherVersion)
        std::fprintf(stderr, "warning: launcher version %d is not above %d; launchers will not update themselves\n",
                     published->launcherVersion, launcherVersion);
    fs::path list = request.tree / std::string(patchPath.substr(1)) / std::to_string(*gameVersion) /
                    std::string(fileListName.substr(1));
    std::error_code ec;
    if (!fs::exists(list, ec))
        std::fprintf(stderr, "warning: %s does not exist yet; launchers fail until that version is released\n",
                     list.c_str());
    return std::nullopt;
}

Status news(const Options& options)
{
    Result<std::string> in = options.required("in");
    Result<std::string> out = options.required("out");
    Result<std::string> keyFile = options.required("key");
    for (const Failure* failure : {in ? nullptr : &in.failure(), out ? nullptr : &out.failure(),
                                   keyFile ? nullptr : &keyFile.failure()}) {
        if (failure)
            return *failure;
    }
    Result<SigningKey> key = SigningKey::load(*keyFile);
    if (!key)
        return key.failure();
    Result<std::size_t> usable = publishNews(*in, *out, *key);
    if (!usable)
        return usable.failure();
    std::fprintf(stderr, "published patch/news.txt: %zu usable line(s)\n", *usable);
    if (*usable < 4)
        std::fprintf(stderr, "warning: %s has fewer than 4 non-blank lines; the launcher shows no news entry\n",
                     in->c_str());
    return std::nullopt;
}

Status verify(const Options& options)
{
    Result<std::string> tree = options.required("tree");
    if (!tree)
        return tree.failure();
    std::vector<std::string> keyFiles = options.all("key");
    if (keyFiles.empty())
        return Failure{ExitCode::Usage, "option '--key' is required"};
    Result<std::string> page = codePage(options);
    if (!page)
        return page.failure();
    VerifyRequest request;
    request.tree = *tree;
    request.codePage = page->c_str();
    for (const std::string& file : keyFiles) {
        Result<std::string> pem = readWholeFile(file, 1u << 20);
        if (!pem)
            return pem.failure();
        if (!isPublicKeyPem(*pem))
            return Failure{ExitCode::InputProblem, file + ": not a PEM public key (SubjectPublicKeyInfo)"};
        request.publicKeys.push_back(std::move(*pem));
    }
    VerifyReport report = verifyTree(request);
    for (const std::string& problem : report.problems)
        std::printf("%s\n", problem.c_str());
    std::fflush(stdout);
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "warning: %s\n", warning.c_str());
    if (!report.problems.empty())
        return Failure{ExitCode::VerificationFailed, tree->c_str() + std::string(": ") +
                                                         std::to_string(report.problems.size()) + " problem(s)"};
    std::fprintf(stderr, "%s: sound (game version %d, %zu files)\n", tree->c_str(), report.gameVersion, report.files);
    return std::nullopt;
}

struct Command {
    std::string_view name;
    std::string_view help;
    std::vector<OptionSpec> options;
    Status (*run)(const Options&);
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> list{
        {"keygen",
         "usage: orvendal-publish keygen --private OUT.key --public OUT.pem [--force]\n"
         "\n"
         "Generates an RSA-2048 signing key pair. The private key is written as PKCS#8\n"
         "PEM with mode 0600; keep it off the update server. The public key is written\n"
         "as SubjectPublicKeyInfo PEM (451 characters), the form the launcher is built\n"
         "with. Existing files are kept unless --force is given.\n",
         {helpOption, {"private", true}, {"public", true}, {"force", false}},
         keygen},
        {"release",
         "usage: orvendal-publish release --game DIR --version V --out TREE --key PRIVATE.key\n"
         "                                [--code-page NAME] [--level 1-9] [--force]\n"
         "\n"
         "Publishes every regular file under DIR as game version V (1 to 2147483647):\n"
         "  TREE/patch/V/files/PATH.gz   gzip copy of each file\n"
         "  TREE/patch/V/checksums.txt   PATH, size, gzip size, CRC-32, SHA-256 of the copy\n"
         "  TREE/patch/V/checksums.sig   signature of checksums.txt\n"
         "Paths are published in the launcher's ANSI code page (default: the build's,\n"
         "--code-page overrides); names it cannot write, names with control characters\n"
         "or backslashes, symbolic links (never followed) and special files are refused\n"
         "before anything is written. The same input gives a byte-identical tree.\n"
         "An existing TREE/patch/V is replaced only with --force. --level sets the gzip\n"
         "compression level (default 6; 9 is several times slower for copies a few\n"
         "tenths of a percent smaller).\n",
         {helpOption, {"game", true}, {"version", true}, {"out", true}, {"key", true}, {"code-page", true},
          {"level", true}, {"force", false}},
         release},
        {"version",
         "usage: orvendal-publish version --out TREE --game-version V --key PRIVATE.key\n"
         "                                [--launcher FILE --launcher-version N]\n"
         "                                [--update-servers N] [--launcher-checksum TEXT]\n"
         "                                [--launcher-size N]\n"
         "\n"
         "Writes TREE/patch/latest.txt (game_version, launcher_version, launcher_checksum,\n"
         "launcher_size, update_servers) and its signature latest.sig. With --launcher the\n"
         "file is copied to TREE/patch/latest_launcher.exe and its SHA-256 and size are\n"
         "published; launchers older than N (in hundredths, 103 = 1.03) replace\n"
         "themselves with it. Without it, launcher_version is 102 (no self-update).\n"
         "--launcher-checksum and --launcher-size publish the given values instead\n"
         "(for testing launchers against a bad document).\n",
         {helpOption, {"out", true}, {"game-version", true}, {"key", true}, {"launcher", true},
          {"launcher-version", true}, {"update-servers", true}, {"launcher-checksum", true},
          {"launcher-size", true}},
         version},
        {"news",
         "usage: orvendal-publish news --in NEWS.txt --out TREE --key PRIVATE.key\n"
         "\n"
         "Copies NEWS.txt byte for byte to TREE/patch/news.txt and signs it into\n"
         "news.sig. The text is read in the launcher's ANSI code page; every four\n"
         "non-blank lines make one entry (large text, upper text, lower text, link), at\n"
         "most three entries are shown. Fewer than four lines draw a warning.\n",
         {helpOption, {"in", true}, {"out", true}, {"key", true}},
         news},
        {"verify",
         "usage: orvendal-publish verify --tree TREE --key PUBLIC.pem [--key SECOND.pem]\n"
         "                               [--code-page NAME]\n"
         "\n"
         "Checks TREE as the launcher reads it: the signatures of latest.txt,\n"
         "checksums.txt and news.txt under any of the keys, the version document's\n"
         "syntax and game_version, the published launcher's digest and size, every line\n"
         "of the file list, and every gzip copy's size, SHA-256, unpacked size and\n"
         "CRC-32. Every problem is printed on its own line naming the file; the exit\n"
         "status is 3 if there is any.\n",
         {helpOption, {"tree", true}, {"key", true, true}, {"code-page", true}},
         verify},
    };
    return list;
}

int runCommand(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(overview.data(), stderr);
        return static_cast<int>(ExitCode::Usage);
    }
    std::string_view name = argv[1];
    if (name == "--help" || name == "help") {
        std::fputs(overview.data(), stdout);
        std::fputs(signatureNote.data(), stdout);
        return 0;
    }
    auto command = std::find_if(commands().begin(), commands().end(), [&](const Command& c) { return c.name == name; });
    if (command == commands().end()) {
        std::fprintf(stderr, "orvendal-publish: unknown command '%s'\n\n%s", argv[1], overview.data());
        return static_cast<int>(ExitCode::Usage);
    }
    Result<Options> options = Options::parse(std::span<char* const>(argv + 2, static_cast<std::size_t>(argc - 2)), command->options);
    if (options && options->has("help")) {
        std::fwrite(command->help.data(), 1, command->help.size(), stdout);
        std::fputs("\n", stdout);
        std::fputs(signatureNote.data(), stdout);
        return 0;
    }
    Status problem = options ? command->run(*options) : Status(options.failure());
    if (!problem)
        return 0;
    std::fprintf(stderr, "orvendal-publish %s: %s\n", argv[1], problem->message.c_str());
    if (problem->code == ExitCode::Usage)
        std::fprintf(stderr, "Run 'orvendal-publish %s --help' for its options.\n", argv[1]);
    return static_cast<int>(problem->code);
}

} // namespace
} // namespace orvendal::publish

int main(int argc, char** argv)
{
    return orvendal::publish::runCommand(argc, argv);
}
