// orvendal-publish: turns a game directory into a signed release tree that
// any static HTTPS host can serve to the launcher.

#include "settings/build_settings.h"
#include "settings/channel.h"
#include "settings/deployment.h"
#include "branches_document.h"
#include "channel_tree.h"
#include "command_line.h"
#include "expiry.h"
#include "failure.h"
#include "file_io.h"
#include "launcher_system.h"
#include "news_document.h"
#include "platform/parallel_work.h"
#include "platform/text_encoding.h"
#include "progress.h"
#include "prune.h"
#include "published_version.h"
#include "refresh.h"
#include "release_builder.h"
#include "rollback.h"
#include "served_tree_verifier.h"
#include "signing.h"
#include "signing_options.h"
#include "staged_rollout.h"
#include "tree_verifier.h"
#include "version_document.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <openssl/crypto.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvendal::publish {
namespace {
namespace fs = std::filesystem;

// Printed with fputs(signatureNote.data()), which needs a terminating zero. A string_view does not
// promise one, but this one spans a whole string literal; a substring or a view of other memory
// would not do here.
constexpr std::string_view signatureNote =
    "Signatures are the raw 256-byte RSA PKCS#1 v1.5 signatures over SHA-256 that\n"
    "'openssl dgst -sha256 -sign PRIVATE.key -out DOC.sig DOC' writes; documents\n"
    "signed either way are interchangeable.\n";

// Like signatureNote this is printed through data(), so it has to stay a whole literal. The text
// repeats by hand the command names of commands() and the values of ExitCode, so a command or
// status added there has to be added here too.
constexpr std::string_view overview =
    "usage: orvendal-publish COMMAND [OPTIONS]\n"
    "\n"
    "Builds the signed tree an update server publishes for the launcher.\n"
    "\n"
    "commands:\n"
    "  keygen    make an RSA-2048 signing key pair\n"
    "  release   publish the files of one game version (patch/V/...)\n"
    "  version   publish the version document patch/latest.txt (and a launcher)\n"
    "  refresh   sign the published latest.txt again with a later expiry\n"
    "  news      publish the news document patch/news.txt\n"
    "  branches  publish the branches players may switch to, patch/branches.txt\n"
    "  rollback  publish an older release again under a new, higher version\n"
    "  prune     remove old versions and the chunk data only they use\n"
    "  verify    check a whole tree as the launcher will read it\n"
    "\n"
    "With --channel NAME, release, version, refresh, news, branches and rollback work in the\n"
    "channel's folder patch/channels/NAME/ instead of patch/ (the chunk store\n"
    "patch/chunks/ serves every channel); verify checks every channel.\n"
    "\n"
    "Run 'orvendal-publish COMMAND --help' for the options of a command.\n"
    "Exit status: 0 done, 1 usage error, 2 unusable or refused input, 3 verification\n"
    "failed, 4 output could not be written, 5 key generation or signing failed.\n";

// The second field says whether the option takes a value: --help stands alone. runCommand looks
// for it before it runs a command, so the command functions need not handle it.
constexpr OptionSpec helpOption{"help", false};
// Shared by the option lists of the commands that write into one channel, whose functions read it
// through channelOption.
constexpr OptionSpec channelSpec{"channel", true};

// What every command that writes into one channel says about --channel.
constexpr std::string_view channelHelp =
    "\n"
    "--channel NAME works in TREE/patch/channels/NAME/ instead of TREE/patch/ (NAME:\n"
    "1 to 32 letters a-z, digits and '-'): the tree of the launchers built with\n"
    "ORVENDAL_CHANNEL=NAME. Every channel has its own latest.txt, news, launcher and\n"
    "version folders; the chunk store TREE/patch/chunks/ serves them all, so data\n"
    "that channels share is stored once.\n";

// What every signing command says about its key and the trusted keys.
constexpr std::string_view signingHelp =
    "\n"
    "The private key may be encrypted: its passphrase comes from the environment\n"
    "variable named by --passphrase-env or the first line read from the file\n"
    "descriptor --passphrase-fd (never from the terminal). Nothing is signed with a\n"
    "key whose signatures none of the deployment's public keys verifies: those are\n"
    "the --trust files (repeatable), or the two keys this build's launcher checks\n"
    "with (ORVENDAL_FIRST_PUBLIC_KEY, ORVENDAL_SECOND_PUBLIC_KEY) when none is given.\n";

// `specs` with the help switch and the signing options.
std::vector<OptionSpec> signingCommand(std::vector<OptionSpec> specs)
{
    // `specs` is taken by value, so the command's own list is extended in a copy and returned. The
    // signing options go last, in the order signingOptionSpecs gives them.
    specs.push_back(helpOption);
    for (const OptionSpec& option : signingOptionSpecs())
        specs.push_back(option);
    return specs;
}

// Makes a key pair from two required paths and an optional passphrase. The options are read one
// after the other and the first failure is returned, so no key is generated while one of them is
// still in doubt. Without --force, generateKeyPair is told to keep existing files.
Status keygen(const Options& options)
{
    Result<std::string> privateFile = options.required("private");
    if (!privateFile)
        return privateFile.failure();
    Result<std::string> publicFile = options.required("public");
    if (!publicFile)
        return publicFile.failure();
    Result<std::optional<std::string>> passphrase = passphraseOption(options);
    if (!passphrase)
        return passphrase.failure();
    Status problem = generateKeyPair(*privateFile, *publicFile, options.has("force") ? Existing::Replace : Existing::Keep,
                                     *passphrase);
    // The passphrase is wiped before `problem` is looked at, so that success and failure both pass
    // through here. OPENSSL_cleanse is used because an optimiser may remove a plain memset of
    // memory that is not read again.
    if (*passphrase)
        OPENSSL_cleanse((*passphrase)->data(), (*passphrase)->size());
    if (problem)
        return problem;
    // Wiping overwrote the characters but left the optional engaged, so *passphrase still tells
    // whether the key was encrypted.
    std::fprintf(stderr, "wrote %sprivate key %s (mode 0600) and public key %s\n",
                 *passphrase ? "encrypted " : "", privateFile->c_str(), publicFile->c_str());
    return std::nullopt;
}

// The signing key of a command, refused unless the deployment's launchers
// trust it.
Result<SigningKey> signingKey(const Options& options)
{
    // The key list is dropped once the signing key has been checked against it. Commands that also
    // verify published documents (version, rollback, refresh) call trustedKeys and
    // trustedSigningKey themselves to keep the list.
    Result<std::vector<TrustedKey>> trusted = trustedKeys(options);
    if (!trusted)
        return trusted.failure();
    return trustedSigningKey(options, *trusted);
}

// The code page option, checked against iconv.
Result<std::string> codePage(const Options& options)
{
    // Encoding one letter is a cheap probe of the name, so an unknown code page shows up as a
    // usage error before any input is read. Callers put c_str() of the returned string into their
    // requests, so they must keep the string alive for as long as the request is used.
    std::string name = options.optional("code-page").value_or(ansiCodePageName());
    if (!platform::encodeCodePage(L"a", name.c_str()))
        return Failure{ExitCode::Usage, "option '--code-page': unknown code page '" + name + "'"};
    return name;
}

// --threads: how many threads read and compress (default: every one the
// machine runs at once).
Result<std::size_t> threadsOption(const Options& options)
{
    // The default is capped at 1024 to stay within the option's own range and to fit the 32-bit
    // value: a machine reporting 2048 threads gets 1024. The comparison is made in size_t, before
    // the narrowing cast.
    Result<std::int32_t> threads =
        options.number("threads", 1, 1024, static_cast<std::int32_t>(std::min<std::size_t>(platform::hardwareThreads(), 1024)));
    if (!threads)
        return threads.failure();
    return static_cast<std::size_t>(*threads);
}

// Checks the options, loads the signing key, hands a filled ReleaseRequest to publishRelease and
// reports its summary on stderr. The option checks and the key come before publishRelease, so a
// mistyped option or an unusable key costs no compression time and leaves the tree as it was.
Status release(const Options& options)
{
    ReleaseRequest request;
    // These Results are gathered without early returns. They must stay in scope through the loop
    // below, which takes the addresses of their failures.
    Result<std::string> game = options.required("game");
    Result<std::int32_t> version = options.number("version", 1, INT32_MAX);
    Result<std::string> out = options.required("out");
    Result<std::int32_t> level = options.number("level", 1, 9, 6);
    Result<std::string> page = codePage(options);
    Result<std::size_t> threads = threadsOption(options);
    Result<std::string> channel = channelOption(options);
    // Each entry is null for an option that was read and otherwise points at its failure, so the
    // first bad option in list order is the one reported: with a bad --version and a bad --level,
    // the user hears about --version. An option added above needs an entry here, since the Results
    // are dereferenced below without another test.
    for (const Failure* failure : {game ? nullptr : &game.failure(), version ? nullptr : &version.failure(),
                                   out ? nullptr : &out.failure(), level ? nullptr : &level.failure(),
                                   page ? nullptr : &page.failure(), threads ? nullptr : &threads.failure(),
                                   channel ? nullptr : &channel.failure()}) {
        if (failure)
            return *failure;
    }
    // One switch drops the gzip copy where chunk data stands in for it, the other drops the chunk
    // data, so the two contradict each other.
    if (options.has("chunks-only") && options.has("no-chunks"))
        return Failure{ExitCode::Usage, "options '--chunks-only' and '--no-chunks' exclude each other"};
    Result<SigningKey> key = signingKey(options);
    if (!key)
        return key.failure();
    request.gameDirectory = *game;
    request.version = *version;
    request.tree = *out;
    request.channel = *channel;
    // A borrowed pointer into `page`, which lives until the end of this function and so outlasts
    // publishRelease.
    request.codePage = page->c_str();
    request.level = *level;
    // Existing::Keep is the default, so replacing a published version folder takes an explicit
    // --force.
    request.existing = options.has("force") ? Existing::Replace : Existing::Keep;
    request.chunks = !options.has("no-chunks");
    request.chunksOnly = options.has("chunks-only");
    request.threads = *threads;

    // steady_clock does not jump when the system time is set, so the elapsed time stays usable
    // over a long release. Option parsing and key loading lie outside the measured span.
    auto started = std::chrono::steady_clock::now();
    Result<ReleaseSummary> summary = publishRelease(request, *key);
    if (!summary)
        return summary.failure();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Stays empty without --chunks-only, so the summary line then has no such remark; with it, 3
    // such files add " (3 files as chunks only)".
    const std::string chunksOnly =
        request.chunksOnly ? " (" + std::to_string(summary->chunksOnlyFiles) + " files as chunks only)" : "";
    // The rate divides the bytes by 1e6 and by the seconds: 500,000,000 bytes in 4 s give 125.0
    // MB/s. The strings built in the arguments are temporaries whose c_str() stays valid until the
    // call ends; a pointer to one stored beforehand would dangle.
    std::fprintf(stderr, "published version %d%s: %zu files, %s MB as %s MB of gzip copies%s in %.1f s (%.1f MB/s, %zu threads)\n",
                 request.version, request.channel.empty() ? "" : (" in channel " + request.channel).c_str(), summary->files, megabytes(summary->bytes).c_str(),
                 megabytes(summary->gzipBytes).c_str(), chunksOnly.c_str(), seconds,
                 static_cast<double>(summary->bytes) / 1e6 / seconds, request.threads);
    // With --no-chunks there are no chunk counts to report, so the line is left out.
    if (request.chunks)
        std::fprintf(stderr, "chunk store: %zu files indexed in %zu chunks; %zu chunks added (%s MB with the new indexes)\n",
                     summary->chunkedFiles, summary->chunks, summary->chunksAdded,
                     megabytes(summary->chunkBytesAdded).c_str());
    // `update` is unset when publishRelease made no estimate. The comparison with whole gzip
    // copies is printed only if no file was published as chunks only, since otherwise there is no
    // complete set of copies to compare with.
    if (const std::optional<UpdateEstimate>& update = summary->update) {
        if (summary->chunksOnlyFiles == 0)
            std::fprintf(stderr, "a player on version %d: %zu changed files, fetches %s MB (%s MB as whole gzip copies)\n",
                         update->previousVersion, update->changedFiles, megabytes(update->withChunks).c_str(),
                         megabytes(update->gzipCopies).c_str());
        else
            std::fprintf(stderr, "a player on version %d: %zu changed files, fetches %s MB\n", update->previousVersion,
                         update->changedFiles, megabytes(update->withChunks).c_str());
    }
    if (summary->chunksOnlyFiles > 0)
        std::fprintf(stderr, "note: launchers that cannot install files from chunks cannot install this version\n");
    // Warnings do not change the result: the release is in place and the command still ends with
    // status 0.
    for (const std::string& warning : summary->warnings)
        std::fprintf(stderr, "warning: %s\n", warning.c_str());
    return std::nullopt;
}

// A value that goes into latest.txt verbatim: the INI reader would cut it at
// '#' or ';', trim blanks and end it at a line break.
Status checkDocumentValue(std::string_view option, std::string_view value)
{
    // The cast matters where char is signed: the byte 0xE4 would be -28 there, fall below 0x20 and
    // be refused as a control character. As unsigned char it is 228 and passes. Tabs and line
    // breaks are caught here, since 0x09, 0x0A and 0x0D lie below 0x20.
    bool control = std::any_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    // An empty value passes, and the empty() test has to come before front() and back(), which are
    // undefined on an empty view. Blanks inside the value are allowed: "a b" passes, " ab" and "ab
    // " do not.
    if (control || value.find_first_of("#;") != std::string_view::npos ||
        (!value.empty() && (value.front() == ' ' || value.back() == ' ')))
        return Failure{ExitCode::Usage, "option '--" + std::string(option) +
                                            "': the value must not hold control characters, '#', ';' or "
                                            "leading or trailing blanks"};
    return std::nullopt;
}

// The expiry --expires-in asks for, from now; nullopt without the option.
Result<std::optional<std::string>> expiryOption(const Options& options)
{
    // Absence and failure are told apart by nesting: a Result holding an empty optional means the
    // option was not given, a Result holding a Failure means its text was refused. version() takes
    // the first as a document without an expiry, while refresh() insists on the option before it
    // calls this.
    std::optional<std::string> text = options.optional("expires-in");
    if (!text)
        return std::optional<std::string>();
    Result<std::int64_t> lifetime = parseLifetime("expires-in", *text);
    if (!lifetime)
        return lifetime.failure();
    // The lifetime is counted from the moment the option is read, so the time a command spends
    // afterwards comes off it. A lifetime that parses can still end too late to be written down,
    // which is why a second check follows.
    std::optional<std::string> expires = expiryAfter(utcNow(), *lifetime);
    if (!expires)
        return Failure{ExitCode::Usage, "option '--expires-in': '" + *text +
                                            "' ends past the year 9999, which the document cannot hold"};
    return expires;
}

// What the launcher entries of a new version document are when no
// --launcher is given: the ones the tree's verified latest.txt publishes,
// while the tree's launcher file backs them; else this build's version,
// which makes no launcher update itself.
struct KeptLauncher {
    // The value for launcher_version. launcherWithoutFile fills these fields by position, so
    // reordering them here would break its initialiser.
    std::int32_t version = 0;
    // Empty, together with a size of 0, when the tree has no launcher to carry over.
    std::string checksum;
    std::int32_t size = 0;
    // True only when the entries come from the published document; version() uses it for its
    // closing message.
    bool kept = false;
};

// Chooses between two sources. If a verified document publishes a checksum, its launcher is
// carried over once checkKeptLauncher raises no problem; otherwise the entries are those of a
// document that offers no launcher. Both paths accept --launcher-version, but with different
// defaults: the published version in the first, this build's launcherVersion in the second.
Result<KeptLauncher> launcherWithoutFile(const Options& options, const fs::path& channelDirectory,
                                         const std::optional<PublishedVersion>& published,
                                         std::optional<platform::ExecutableKind> system)
{
    // The order of the tests matters: `published` may be empty, and the launcher of a document
    // that no key verifies is not used. An empty checksum means that the document offers no
    // launcher to carry over.
    const bool offered = published && published->verified && !published->launcherChecksum.empty();
    KeptLauncher launcher;
    if (offered) {
        // Leaving --launcher-version out keeps the published number. A different number is not
        // refused at this point but goes to checkKeptLauncher together with the document it would
        // change.
        Result<std::int32_t> given = options.number("launcher-version", 0, INT32_MAX, published->launcherVersion);
        if (!given)
            return given.failure();
        if (Status problem = checkKeptLauncher(channelDirectory, *published, *given, system))
            return *problem;
        launcher = {*given, published->launcherChecksum, published->launcherSize, true};
        return launcher;
    }
    // The default, launcherVersion, is the constant of this build. A number at or below it is
    // accepted: with a build at 103, 102 and 103 pass and 104 is refused by the test that follows.
    Result<std::int32_t> given = options.number("launcher-version", 0, INT32_MAX, launcherVersion);
    if (!given)
        return given.failure();
    if (*given > launcherVersion)
        return Failure{ExitCode::Usage, "a launcher version above " + std::to_string(launcherVersion) +
                                            " makes launchers download latest_launcher.exe: give it with --launcher"};
    // The checksum, the size and `kept` stay at their defaults, which is how version() learns that
    // no launcher was carried over.
    launcher.version = *given;
    return launcher;
}

// Writes the signed version document. It reads the options, settles which launcher the document
// names, compares the requested version with what the tree publishes, plans the rollout, collects
// the digests of the lists and only then calls publishVersion. The published document is read once
// and serves the version check, the kept launcher, the rollout plan and the expiry warning, so
// they judge the same state.
Status version(const Options& options)
{
    VersionRequest request;
    Result<std::string> out = options.required("out");
    Result<std::int32_t> gameVersion = options.number("game-version", 1, INT32_MAX);
    Result<std::int32_t> servers = options.number("update-servers", 1, INT32_MAX, 1);
    Result<std::optional<platform::ExecutableKind>> system = systemOption(options.optional("system"));
    Result<std::optional<std::string>> expires = expiryOption(options);
    Result<std::string> channel = channelOption(options);
    // As in release(), the first failing option in list order is reported. The loop has to run
    // before the Results are dereferenced below.
    for (const Failure* failure : {out ? nullptr : &out.failure(), gameVersion ? nullptr : &gameVersion.failure(),
                                   servers ? nullptr : &servers.failure(), system ? nullptr : &system.failure(),
                                   expires ? nullptr : &expires.failure(), channel ? nullptr : &channel.failure()}) {
        if (failure)
            return *failure;
    }
    request.tree = *out;
    request.channel = *channel;
    // `directory` is the path that files are read from and compared with; `folder` on the next
    // line is the text for the closing message.
    const fs::path directory = channelDirectory(request.tree, request.channel);
    const std::string folder = channelFolder(request.channel);
    // A launcher published under a version other than its own would find a
    // newer one published at every start.
    std::optional<std::int32_t> launcher;
    // With a file, its own contents decide: the system is checked first, then the version built
    // into it is read, and --launcher-version can only confirm that number. For a file built as
    // 104, leaving the option out or giving 104 works, while 103 and 105 are refused.
    if (std::optional<std::string> file = options.optional("launcher")) {
        request.launcher = fs::path(*file);
        Result<platform::ExecutableKind> kind = executableKindOf(*request.launcher);
        if (!kind)
            return kind.failure();
        if (Status problem = checkLauncherSystem(directory, *request.launcher, *kind, *system))
            return problem;
        Result<std::int32_t> builtIn = builtInLauncherVersion(*request.launcher);
        if (!builtIn)
            return builtIn.failure();
        Result<std::int32_t> given = options.number("launcher-version", 0, INT32_MAX, *builtIn);
        if (!given)
            return given.failure();
        if (*given != *builtIn)
            return Failure{ExitCode::InputProblem,
                           *file + ": built as launcher version " + std::to_string(*builtIn) + ", not " +
                               std::to_string(*given) + "; launchers updated to it would find a newer launcher "
                               "published at every start"};
        // `launcher` is set here or, without a file, from launcherWithoutFile further down. One of
        // the two has to happen, because the document is filled from *launcher without another
        // test.
        launcher = *given;
    }
    // The text goes into the document as it was given, so it must come through the reader
    // unchanged. It is stored as an override and is not compared with a launcher file here.
    if (std::optional<std::string> checksum = options.optional("launcher-checksum")) {
        if (Status problem = checkDocumentValue("launcher-checksum", *checksum))
            return problem;
        request.checksumOverride = *checksum;
    }
    // has() is asked first because number() is called without a default to fall back on. The
    // override stays unset when the option is missing, so a given size of 0 remains distinct from
    // no size at all.
    if (options.has("launcher-size")) {
        Result<std::int32_t> size = options.number("launcher-size", 0, INT32_MAX);
        if (!size)
            return size.failure();
        request.sizeOverride = *size;
    }
    // The key list is kept in this function because it serves three purposes: to check the signing
    // key, to verify the published document and to verify the released lists.
    Result<std::vector<TrustedKey>> trusted = trustedKeys(options);
    if (!trusted)
        return trusted.failure();
    Result<SigningKey> key = trustedSigningKey(options, *trusted);
    if (!key)
        return key.failure();

    // An empty optional means there is no published document to compare with. One that no key
    // verifies still comes back, with `verified` false, while a Failure ends the command.
    Result<std::optional<PublishedVersion>> published = readPublishedVersion(directory, *trusted);
    if (!published)
        return published.failure();
    const fs::path latest = directory / "latest.txt";
    // An unverified document is reported but does not stop the command. Its launcher is not
    // carried over, yet its game version still counts in the comparison below.
    if (*published && !(*published)->verified)
        std::fprintf(stderr, "warning: %s: no trusted key verifies it; the launcher it publishes is not kept\n",
                     latest.string().c_str());
    // Launchers ignore a version below their own: publishing one splits the
    // players into those who have it and those who never get it.
    if (*published && *gameVersion < (*published)->gameVersion)
        return Failure{ExitCode::InputProblem,
                       "--game-version " + std::to_string(*gameVersion) + " is below the game_version " +
                           std::to_string((*published)->gameVersion) + " that " + latest.string() +
                           " publishes: installed launchers would ignore it. To go back, publish the old release "
                           "under a higher version: orvendal-publish rollback --out " + request.tree.string() +
                           (request.channel.empty() ? "" : " --channel " + request.channel) + " --to " + std::to_string(*gameVersion) + " --as " +
                           std::to_string((*published)->gameVersion + 1) + " --key ..., then version --game-version " +
                           std::to_string((*published)->gameVersion + 1)};
    bool keptLauncher = false;
    // Runs after the published document has been read, since the launcher may come from it. With
    // --launcher the document's checksum and size are not set here; publishVersion gets the file
    // itself in request.launcher.
    if (!request.launcher) {
        Result<KeptLauncher> kept = launcherWithoutFile(options, directory, *published, *system);
        if (!kept)
            return kept.failure();
        launcher = kept->version;
        request.document.launcherChecksum = kept->checksum;
        request.document.launcherSize = kept->size;
        keptLauncher = kept->kept;
    }
    // Unset and 0 mean different things: unset is a plain version command, 0 is a rollout that so
    // far reaches no installation. That is why the percentage is an optional and not a number with
    // a default.
    std::optional<std::int32_t> percent;
    if (options.has("rollout")) {
        Result<std::int32_t> given = options.number("rollout", 0, 100);
        if (!given)
            return given.failure();
        percent = *given;
    }
    // The plan says which version goes into game_version and which one, if any is being rolled
    // out, beside it. With 40 published and --game-version 41 --rollout 10, the document keeps 40
    // as its game version and names 41 for 10 percent; a rolloutVersion of 0 means that no rollout
    // is written.
    Result<RolloutPlan> plan = planRollout(*published, *gameVersion, percent, latest);
    if (!plan)
        return plan.failure();
    // The lists of the version published (or rolled out), and of the one
    // the others stay on during a rollout.
    Result<ReleasedLists> lists = checkReleasedLists(directory, *gameVersion, *trusted);
    if (!lists)
        return lists.failure();
    // Without a rollout both names stand for the same version, so the lists just checked are used
    // again. A rollout needs a second check, since installations outside the share go on using the
    // lists of plan->gameVersion.
    Result<ReleasedLists> stayLists =
        plan->rolloutVersion != 0 ? checkReleasedLists(directory, plan->gameVersion, *trusted) : lists;
    if (!stayLists)
        return stayLists.failure();
    // The digests have to match the version they stand beside: the top-level ones come from
    // stayLists, which belongs to plan->gameVersion, and the rollout's come from `lists`, which
    // belongs to the version asked for. Mixing them up would bind launchers to the lists of
    // another version.
    request.document.gameVersion = plan->gameVersion;
    request.document.launcherVersion = *launcher;
    request.document.updateServers = *servers;
    request.document.patchInfoChecksum = stayLists->patchInfoChecksum;
    request.document.chunkListChecksum = stayLists->chunkListChecksum;
    if (plan->rolloutVersion != 0)
        request.document.rollout = VersionDocument::Rollout{plan->rolloutVersion, plan->percent,
                                                            lists->patchInfoChecksum, lists->chunkListChecksum};
    request.document.expires = *expires;

    // The messages below are made from the document that comes back and not from the request, so
    // they report what publishVersion settled on.
    Result<VersionDocument> document = publishVersion(request, *key);
    if (!document)
        return document.failure();
    // Empty without a rollout; for version 41 at 10 percent it reads ", version 41 for 10% of the
    // installations". The percent sign needs no escaping, because the string is passed as an
    // argument and not as the format.
    const std::string rollout = document->rollout ? ", version " + std::to_string(document->rollout->version) +
                                                        " for " + std::to_string(document->rollout->percent) +
                                                        "% of the installations"
                                                  : std::string();
    std::fprintf(stderr, "published %s/latest.txt: game version %d%s, launcher version %d%s, %s\n", folder.c_str(),
                 document->gameVersion, rollout.c_str(), document->launcherVersion,
                 keptLauncher ? " (the launcher it published already)" : "",
                 document->expires ? ("expires " + *document->expires).c_str() : "no expiry");
    // The comparison is with this build's own launcherVersion. Publishing a launcher of version
    // 103 from a build at 103 therefore succeeds with this warning, as a launcher of that version
    // sees nothing newer.
    if (request.launcher && document->launcherVersion <= launcherVersion)
        std::fprintf(stderr, "warning: launcher version %d is not above %d; launchers will not update themselves\n",
                     document->launcherVersion, launcherVersion);
    // The count is taken from `lists`, the version asked for, and not from stayLists: during a
    // rollout it is the new version whose files matter here.
    if (lists->chunksOnlyFiles > 0)
        std::fprintf(stderr,
                     "warning: version %d publishes %zu file(s) without a gzip copy (release --chunks-only): a "
                     "launcher that cannot install files from chunks fails on them (\"downloading unsuccessful\"); "
                     "point latest.txt at it only when every player's launcher can, or when this document publishes "
                     "one that can (launchers update themselves first)\n",
                     *gameVersion, lists->chunksOnlyFiles);
    // Leaving out --expires-in turns an expiring document into a permanent one. The warning needs
    // a verified predecessor, since the expiry in an unverified one says nothing about what
    // launchers accepted.
    if (!document->expires && *published && (*published)->verified && !(*published)->expires.empty())
        std::fprintf(stderr,
                     "warning: the document it replaced expires at %s, this one never does: a mirror could serve it "
                     "for ever (give --expires-in)\n",
                     (*published)->expires.c_str());
    return std::nullopt;
}

// What `news` and `branches` read before they make their document: the
// options, the signing key and the input text decoded.
struct TextDocumentInput {
    // The path as it was typed, kept so that later checks can name the input file in their
    // messages.
    std::string in;
    std::string out;
    // Owned by the struct because the encoding functions take it as a C string.
    std::string page;
    // Empty for the default layout.
    std::string channel;
    // Moved in from the Result it was loaded into; it stays here until the command has signed its
    // document.
    SigningKey key;
    // The bytes as read from the file. news() compares its encoded document with them to tell
    // whether anything was converted.
    std::string input;
    // The same input decoded to wide characters, from which the document is encoded again.
    std::wstring text;
};

// Does the common first half of news() and branches(): the options, then the key, then the input
// file, stopping at the first failure. It writes nothing, so a refusal leaves the published
// documents as they were.
Result<TextDocumentInput> readTextDocumentInput(const Options& options)
{
    Result<std::string> in = options.required("in");
    Result<std::string> out = options.required("out");
    Result<std::string> page = codePage(options);
    Result<std::string> channel = channelOption(options);
    for (const Failure* failure : {in ? nullptr : &in.failure(), out ? nullptr : &out.failure(),
                                   page ? nullptr : &page.failure(), channel ? nullptr : &channel.failure()}) {
        if (failure)
            return *failure;
    }
    Result<SigningKey> key = signingKey(options);
    if (!key)
        return key.failure();
    // The limit passed here bounds how much memory a wrong path to a huge file can take.
    Result<std::string> input = readWholeFile(*in, maxDocumentBytes);
    if (!input)
        return input.failure();
    // The language names a file of every launcher's URL: nothing else.
    const std::string language = options.optional("lang").value_or("");
    if (options.has("lang") && !isNewsLanguage(language))
        return Failure{ExitCode::Usage, "--lang: \"" + language +
                                                   "\" is no language name as the launcher's are (de, pt_BR: a-z, "
                                                   "2 or 3 of them, then _ and 2 of A-Z)"};
    // The decoder gets the raw bytes together with the code page, since the input may be written
    // in UTF-8 or in that code page.
    Result<std::wstring> text = decodeNewsInput(*input, page->c_str(), *in);
    if (!text)
        return text.failure();
    // The members are filled by position, so this list follows the order of the struct. The key,
    // the input and the text are moved out of Results that are not used again.
    return TextDocumentInput{*in, *out, *page, *channel, std::move(*key), std::move(*input), std::move(*text)};
}

// Turns the decoded input into news.txt or into the file of one language. The links are checked
// before encoding, and encoding comes before publishNews, so input that fails either step leaves
// the published news untouched. Warnings about entries are printed last and do not affect the
// result.
Status news(const Options& options)
{
    Result<TextDocumentInput> read = readTextDocumentInput(options);
    if (!read)
        return read.failure();
    // A reference into `read`, which therefore has to live as long as `given` is used.
    const TextDocumentInput& given = *read;
    // The language names a file of every launcher's URL: nothing else.
    const std::string language = options.optional("lang").value_or("");
    // Without --lang, `language` is empty and stands for the plain news.txt, so the name test is
    // skipped in that case.
    if (options.has("lang") && !isNewsLanguage(language))
        return Failure{ExitCode::Usage, "--lang: \"" + language +
                                            "\" is no language name as the launcher's are (de, pt_BR: a-z, "
                                            "2 or 3 of them, then _ and 2 of A-Z)"};
    if (Status problem = checkNewsLinks(given.text, given.in))
        return problem;
    // News in a language is read only by launchers that ask for it, which
    // all read UTF-8 news.
    const bool utf8 = options.has("utf8") || !language.empty();
    // The explicit Result around the UTF-8 text gives both arms of the conditional the same type.
    // The UTF-8 arm cannot fail, while encodeNews may refuse characters that the code page lacks,
    // so the test that follows matters for the second arm.
    Result<std::string> document = utf8 ? Result<std::string>(encodeUtf8News(given.text))
                                        : encodeNews(given.text, given.page.c_str(), given.in);
    if (!document)
        return document.failure();
    if (Status problem = publishNews(*document, channelDirectory(given.out, given.channel), given.key, language))
        return problem;
    // Comparing bytes separates the last two cases: if encoding gave back the very bytes of the
    // input file, nothing was converted and no remark is added.
    const std::string converted = utf8                       ? " (UTF-8, marked by its byte order mark)"
                                  : *document == given.input ? ""
                                                             : " (converted from UTF-8 to " + given.page + ")";
    // With --lang pt_BR this is news.pt_BR.txt. The string is for the message; publishNews gets
    // the language and not this name.
    const std::string published = language.empty() ? "news.txt" : "news." + language + ".txt";
    std::fprintf(stderr, "published %s/%s: %zu usable line(s)%s\n", channelFolder(given.channel).c_str(),
                 published.c_str(), usableNewsLines(given.text), converted.c_str());
    // The document is published by now, so these lines inform the user and the command still ends
    // with status 0.
    for (const std::string& warning : newsWarnings(given.text, given.in))
        std::fprintf(stderr, "warning: %s\n", warning.c_str());
    return std::nullopt;
}

// Follows the same path as news(): read, encode, publish, report. The channel goes into
// branchesDocument as well as into the target directory, because the list has to contain the
// channel it is published in.
Status branches(const Options& options)
{
    Result<TextDocumentInput> read = readTextDocumentInput(options);
    if (!read)
        return read.failure();
    const TextDocumentInput& given = *read;
    Result<std::string> document = branchesDocument(given.text, given.channel, given.page.c_str(), given.in);
    if (!document)
        return document.failure();
    if (Status problem = publishBranches(*document, channelDirectory(given.out, given.channel), given.key))
        return problem;
    // The number reported is the count of line breaks in the finished document, so it equals the
    // number of branches as long as branchesDocument ends each branch with one line break.
    // std::count returns a signed type, hence the cast for %zu.
    std::fprintf(stderr, "published %s/branches.txt: %zu branch(es)\n", channelFolder(given.channel).c_str(),
                 static_cast<std::size_t>(std::count(document->begin(), document->end(), '\n')));
    return std::nullopt;
}

// Publishes an old release a second time under another number. republishRelease gets the trusted
// keys as well as the signing key, since the old lists are verified and the new ones signed. With
// --to 38 --as 42 it reads version 38 and makes version 42: the number goes up although the
// content goes back.
Status rollback(const Options& options)
{
    Result<std::string> out = options.required("out");
    // --to names the release to go back to, which is the source of the copy, so it is stored as
    // `from`.
    Result<std::int32_t> from = options.number("to", 1, INT32_MAX);
    Result<std::int32_t> as = options.number("as", 1, INT32_MAX);
    Result<std::string> page = codePage(options);
    Result<std::string> channel = channelOption(options);
    for (const Failure* failure : {out ? nullptr : &out.failure(), from ? nullptr : &from.failure(),
                                   as ? nullptr : &as.failure(), page ? nullptr : &page.failure(),
                                   channel ? nullptr : &channel.failure()}) {
        if (failure)
            return *failure;
    }
    Result<std::vector<TrustedKey>> trusted = trustedKeys(options);
    if (!trusted)
        return trusted.failure();
    Result<SigningKey> key = trustedSigningKey(options, *trusted);
    if (!key)
        return key.failure();
    RollbackRequest request;
    request.tree = *out;
    request.channel = *channel;
    request.from = *from;
    request.as = *as;
    // Borrowed from `page`, which has to stay alive until republishRelease returns.
    request.codePage = page->c_str();
    request.existing = options.has("force") ? Existing::Replace : Existing::Keep;
    Result<RollbackSummary> summary = republishRelease(request, *key, *trusted);
    if (!summary)
        return summary.failure();
    // The second part of the message spells out the step that makes launchers move, with the same
    // --out and --channel, so that it can be copied once the key is filled in.
    std::fprintf(stderr,
                 "published version %d as version %d: %zu files, %s MB of gzip copies (%zu shared by hard links)\n"
                 "launchers move to it once latest.txt points at it: orvendal-publish version --out %s%s "
                 "--game-version %d --key ...\n",
                 *from, *as, summary->files, megabytes(summary->gzipBytes).c_str(), summary->linked, out->c_str(),
                 channel->empty() ? "" : (" --channel " + *channel).c_str(), *as);
    return std::nullopt;
}

// Renews the expiry of the published version document. The new expiry is the one value about the
// document's content that it hands to refreshVersionDocument, along with the trusted keys for the
// old signature and the signing key for the new one.
Status refresh(const Options& options)
{
    Result<std::string> out = options.required("out");
    if (!out)
        return out.failure();
    Result<std::string> channel = channelOption(options);
    if (!channel)
        return channel.failure();
    // expiryOption takes a missing option for "no expiry", which suits version() but not this
    // command. The test here is also what makes the double dereference of `expires` below valid:
    // the outer one is for the Result, the inner one for the optional.
    if (!options.has("expires-in"))
        return Failure{ExitCode::Usage, "option '--expires-in' is required"};
    Result<std::optional<std::string>> expires = expiryOption(options);
    if (!expires)
        return expires.failure();
    Result<std::vector<TrustedKey>> trusted = trustedKeys(options);
    if (!trusted)
        return trusted.failure();
    Result<SigningKey> key = trustedSigningKey(options, *trusted);
    if (!key)
        return key.failure();
    Result<std::string> document = refreshVersionDocument(channelDirectory(*out, *channel), **expires, *key, *trusted);
    if (!document)
        return document.failure();
    std::fprintf(stderr, "refreshed %s/latest.txt: expires %s, nothing else changed\n", channelFolder(*channel).c_str(),
                 (*expires)->c_str());
    return std::nullopt;
}

// Removes old versions through pruneTree. It signs nothing, so it needs the trusted keys but no
// private key, and it reads no --channel because the channels of a tree share one chunk store and
// have to be judged together.
Status prune(const Options& options)
{
    Result<std::string> out = options.required("out");
    // 0 is allowed and spares no version beyond those still named by a version document; leaving
    // the option out spares the newest two.
    Result<std::int32_t> keep = options.number("keep", 0, INT32_MAX, 2);
    for (const Failure* failure : {out ? nullptr : &out.failure(), keep ? nullptr : &keep.failure()}) {
        if (failure)
            return *failure;
    }
    Result<std::vector<TrustedKey>> trusted = trustedKeys(options);
    if (!trusted)
        return trusted.failure();
    PruneRequest request;
    request.tree = *out;
    request.keep = *keep;
    // A dry run takes the same path through pruneTree and the messages below; the flag changes the
    // wording here and what pruneTree does with the paths it lists.
    request.dryRun = options.has("dry-run");
    Result<PruneSummary> summary = pruneTree(request, *trusted);
    if (!summary)
        return summary.failure();
    // Paths go to stdout and the totals to stderr, so the list can be piped into another program
    // on its own.
    for (const std::string& path : summary->removed)
        std::printf("%s%s\n", request.dryRun ? "would remove " : "removed ", path.c_str());
    // stdout is usually buffered when it is not a terminal. Without the flush, a log that takes
    // both streams could show the totals ahead of the paths.
    std::fflush(stdout);
    std::fprintf(stderr, "%s %zu version folder(s), %zu chunk index(es), %zu chunk(s), %zu signature(s): %s MB %s\n",
                 request.dryRun ? "would remove" : "removed", summary->versions, summary->indexes, summary->chunks,
                 summary->signatures, megabytes(summary->bytesFreed).c_str(), request.dryRun ? "to free" : "freed");
    return std::nullopt;
}

// verify --url: the tree as a host (and the caches before it) serves it.
Status verifyServed(const Options& options, std::vector<std::string> publicKeys, const std::string& page)
{
    ServedVerifyRequest request;
    // verify() calls this function only when --url was given, so the optional holds a value.
    request.url = *options.optional("url");
    while (request.url.ends_with("/"))
        request.url.pop_back();
    if (!request.url.starts_with("https://") || request.url.size() == 8 ||
        request.url.find_first_of("/?#", 8) != std::string::npos)
        return Failure{ExitCode::Usage, "option '--url': '" + request.url +
                                            "' is not https://HOST[:PORT] (launchers speak only https)"};
    // The request holds the channel as an optional, which stays unset when --channel is missing.
    // The name is checked first, since it becomes part of the paths that are fetched.
    if (std::optional<std::string> channel = options.optional("channel")) {
        if (std::optional<std::string> problem = channelNameProblem(*channel))
            return Failure{ExitCode::Usage, "option '--channel': " + *problem};
        request.channel = *channel;
    }
    // Reading is limited to 16 MiB (16 << 20 = 16,777,216 bytes), and the text must hold at least
    // one PEM certificate header. That catches a wrong file, such as a key; it does not show that
    // the certificate can be parsed.
    if (std::optional<std::string> ca = options.optional("ca")) {
        Result<std::string> bundle = readWholeFile(*ca, 16u << 20);
        if (!bundle)
            return bundle.failure();
        if (bundle->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
            return Failure{ExitCode::InputProblem, *ca + ": no PEM certificate"};
        request.extraCaBundle = std::move(*bundle);
    }
    // These threads are transfers under way at once, not compression work, so the default is a
    // fixed 8 and the limit 128, where threadsOption goes by what the machine runs.
    Result<std::int32_t> threads = options.number("threads", 1, 128, 8);
    if (!threads)
        return threads.failure();
    request.threads = static_cast<std::size_t>(*threads);
    request.publicKeys = std::move(publicKeys);
    // Borrowed from the caller's string, which outlives this call.
    request.codePage = page.c_str();
    request.allChunks = options.has("all");
    // The time is taken once, so the whole check judges expiry against the same moment.
    request.now = utcNow();
    VerifyReport report = verifyServedTree(request);
    // Problems are the outcome of the check and go to stdout, one per line; warnings and the
    // verdict go to stderr.
    for (const std::string& problem : report.problems)
        std::printf("%s\n", problem.c_str());
    std::fflush(stdout);
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "warning: %s\n", warning.c_str());
    const std::string served = request.url + (request.channel ? " (channel " + *request.channel + ")" : "");
    // verifyServedTree returns its findings as lines in the report and not as a Failure, so they
    // are turned into one here. Warnings alone leave the verdict sound.
    if (!report.problems.empty())
        return Failure{ExitCode::VerificationFailed,
                       served + ": " + std::to_string(report.problems.size()) + " problem(s)"};
    std::fprintf(stderr, "%s: sound as served (game version %d, %zu files)\n", served.c_str(), report.gameVersion,
                 report.files);
    return std::nullopt;
}

// Checks a tree on disk, or hands over to verifyServed for one behind a URL. The keys and the code
// page serve both modes and are read first. The rest handles the directory: it works out which
// channel folders to check, runs verifyTree on them and adds up the problems, so that one broken
// channel does not hide the others.
Status verify(const Options& options)
{
    // --key may be repeated, so all() collects the values, and an empty list means that the option
    // was left out.
    std::vector<std::string> keyFiles = options.all("key");
    if (keyFiles.empty())
        return Failure{ExitCode::Usage, "option '--key' is required"};
    Result<std::string> page = codePage(options);
    if (!page)
        return page.failure();
    // The two flags are equal when both options are given and when neither is, so one comparison
    // refuses both cases.
    if (options.has("url") == options.has("tree"))
        return Failure{ExitCode::Usage, "give either '--tree' or '--url'"};
    // Options that would have no effect on a directory are refused; otherwise a user could
    // believe, say, that --channel had narrowed the check.
    if (!options.has("url"))
        for (const char* servedOnly : {"channel", "ca", "all"})
            if (options.has(servedOnly))
                return Failure{ExitCode::Usage, "option '--" + std::string(servedOnly) + "' goes with '--url'"};
    std::vector<std::string> publicKeys;
    for (const std::string& file : keyFiles) {
        Result<std::string> pem = readWholeFile(file, 1u << 20);
        if (!pem)
            return pem.failure();
        // Each file is tested on its own, so the message can name the one that holds no public
        // key. This happens before a tree is looked at.
        if (!isPublicKeyPem(*pem))
            return Failure{ExitCode::InputProblem, file + ": not a PEM public key (SubjectPublicKeyInfo)"};
        publicKeys.push_back(std::move(*pem));
    }
    // The branch comes before --threads is read, because that option has another range and default
    // for a served tree.
    if (options.has("url")) {
        if (options.has("system"))
            return Failure{ExitCode::Usage, "option '--system' goes with '--tree'"};
        return verifyServed(options, std::move(publicKeys), *page);
    }
    Result<std::string> tree = options.required("tree");
    if (!tree)
        return tree.failure();
    Result<std::optional<platform::ExecutableKind>> system = systemOption(options.optional("system"));
    if (!system)
        return system.failure();
    Result<std::size_t> threads = threadsOption(options);
    if (!threads)
        return threads.failure();
    VerifyRequest request;
    request.threads = *threads;
    request.tree = *tree;
    request.codePage = page->c_str();
    request.system = *system;
    request.now = utcNow();
    request.publicKeys = std::move(publicKeys);
    // Every channel of the tree, and the default layout when it publishes
    // a version document or nothing else does.
    const std::vector<std::string> channels = channelFolders(request.tree);
    std::error_code ec;
    const fs::path patch = storeDirectory(request.tree);
    // Either the version document or its signature is enough to have the default layout checked.
    // symlink_status does not follow links, so a dangling link of that name counts as present. An
    // error other than a missing file gives a type different from not_found, so in doubt the
    // layout is checked and not skipped.
    const bool defaultLayout = channels.empty() ||
                               fs::symlink_status(patch / std::string(versionFileName.substr(1)), ec).type() !=
                                   fs::file_type::not_found ||
                               fs::symlink_status(patch / std::string(versionSignatureName.substr(1)), ec).type() !=
                                   fs::file_type::not_found;
    // The names to check, in order. An empty one stands for the default layout and comes first.
    std::vector<std::string> checked;
    if (defaultLayout)
        checked.push_back({});
    checked.insert(checked.end(), channels.begin(), channels.end());
    // Added up over the channels; the verdict after the loop depends on the sum.
    std::size_t problems = 0;
    // Gets a part for each channel that verifyTree has looked at, even one with problems, but is
    // printed only if the sum above is 0.
    std::string sound;
    for (const std::string& channel : checked) {
        // Lines say whose they are once the tree has channels.
        const std::string whose = channels.empty() ? "" : channelLabel(channel) + ": ";
        // A folder whose name no channel can have counts as one problem and is not passed to
        // verifyTree. The empty name of the default layout is exempt from the test.
        if (!channel.empty() && !isChannelName(channel)) {
            std::printf("%s%s: not a channel name (1 to %zu letters a-z, digits and '-'): no launcher reads it\n",
                        whose.c_str(), channelFolder(channel).c_str(), maxChannelNameLength);
            ++problems;
            continue;
        }
        // The request is reused and just the channel changes, so the threads, keys and time are
        // the same on each pass.
        request.channel = channel;
        VerifyReport report = verifyTree(request);
        for (const std::string& problem : report.problems)
            std::printf("%s%s\n", whose.c_str(), problem.c_str());
        // Flushed on each pass, so a channel's problems appear ahead of its warnings when both
        // streams go to one place.
        std::fflush(stdout);
        for (const std::string& warning : report.warnings)
            std::fprintf(stderr, "warning: %s%s\n", whose.c_str(), warning.c_str());
        problems += report.problems.size();
        // A tree with one channel beside the default layout gives "the default layout: game
        // version 41, 120 files; channel beta: game version 42, 118 files"; a tree without
        // channels gives just "game version 41, 120 files".
        sound += (sound.empty() ? "" : "; ") + whose + "game version " + std::to_string(report.gameVersion) + ", " +
                 std::to_string(report.files) + " files";
    }
    // The failure is made after the loop, so the findings of later channels are printed as well.
    if (problems > 0)
        return Failure{ExitCode::VerificationFailed,
                       tree->c_str() + std::string(": ") + std::to_string(problems) + " problem(s)"};
    std::fprintf(stderr, "%s: sound (%s)\n", tree->c_str(), sound.c_str());
    return std::nullopt;
}

// One entry of the command table: what the user types, the text --help prints, the options the
// parser accepts and the function that gets them. runCommand knows the commands through this table
// alone, so dispatch needs no change when one is added.
struct Command {
    // A view into a literal of the table, so it needs no storage of its own.
    std::string_view name;
    // A std::string and not a view, because several of the texts are joined at run time from a
    // literal, channelHelp and signingHelp.
    std::string help;
    // Handed to Options::parse, so an option that a command function reads has to be listed here
    // as well.
    std::vector<OptionSpec> options;
    // A plain function pointer, as the commands keep no state of their own. An empty Status means
    // success.
    Status (*run)(const Options&);
};

// Returns the one table of commands. A new command needs an entry here with its help text, option
// list and function, plus a line in `overview`. The help texts state defaults and ranges by hand,
// so a change to a number() call above, such as the 1 to 9 of --level, has to be repeated in them.
const std::vector<Command>& commands()
{
    // A local static is built on the first call and not at program start, so the functions it
    // calls while building, such as signingCommand, run after main has begun. Later calls get the
    // same vector back.
    static const std::vector<Command> list{
        {"keygen",
         "usage: orvendal-publish keygen --private OUT.key --public OUT.pem [--force]\n"
         "                               [--passphrase-env VARIABLE | --passphrase-fd N]\n"
         "\n"
         "Generates an RSA-2048 signing key pair. The private key is written as PKCS#8\n"
         "PEM with mode 0600, encrypted with AES-256 under the passphrase when one is\n"
         "given; keep it off the update server. The public key is written as\n"
         "SubjectPublicKeyInfo PEM (451 characters), the form the launcher is built with.\n"
         "Existing files are kept unless --force is given.\n",
         {helpOption, {"private", true}, {"public", true}, {"force", false}, {"passphrase-env", true},
          {"passphrase-fd", true}},
         keygen},
        {"release",
         "usage: orvendal-publish release --game DIR --version V --out TREE --key PRIVATE.key\n"
         "                                [--trust PUBLIC.pem]... [--code-page NAME] [--level 1-9]\n"
         "                                [--force] [--no-chunks | --chunks-only] [--threads N]\n"
         "                                [--channel NAME]\n"
         "\n"
         "Publishes every regular file under DIR as game version V (1 to 2147483647):\n"
         "  TREE/patch/V/files/PATH.gz   gzip copy of each file (with --chunks-only, of\n"
         "                               each file without chunk data)\n"
         "  TREE/patch/V/checksums.txt   PATH, size, gzip size, CRC-32, SHA-256 of the copy\n"
         "  TREE/patch/V/checksums.sig   signature of checksums.txt\n"
         "  TREE/patch/V/chunks.txt      PATH, size, SHA-256, index digest, index size of\n"
         "                               every file of 1 MiB or more (and chunks.sig)\n"
         "  TREE/patch/chunks/           the chunk store all versions share: each index and\n"
         "                               each deflated chunk under its SHA-256, added once\n"
         "Launchers that know chunk data fetch only the chunks an installed file lacks;\n"
         "others read the tree as before. --no-chunks leaves the chunk data out. The\n"
         "summary says what the store gained and what a player on the version before\n"
         "fetches.\n"
         "--chunks-only writes no gzip copy of a file that has an index: its line keeps\n"
         "its five fields, with gzip size 0 and the file's own SHA-256, and launchers\n"
         "install it from its chunks. A launcher that cannot install files from chunks\n"
         "cannot install such a version.\n"
         "Paths are published in the launcher's ANSI code page (default: the build's,\n"
         "--code-page overrides); names it cannot write, names with control characters\n"
         "or backslashes, symbolic links (never followed) and special files are refused\n"
         "before anything is written. The same input gives a byte-identical tree.\n"
         "An existing TREE/patch/V is replaced only with --force. --level sets the gzip\n"
         "compression level (default 6; 9 is several times slower for copies a few\n"
         "tenths of a percent smaller). --threads N reads and compresses on N threads\n"
         "(default: as many as the machine runs at once); a large file is read once\n"
         "and its blocks and chunks are compressed on all of them. Any N gives the same\n"
         "tree.\n" +
             std::string(channelHelp) + std::string(signingHelp),
         signingCommand({{"game", true}, {"version", true}, {"out", true}, {"code-page", true}, {"level", true},
                         {"force", false}, {"no-chunks", false}, {"chunks-only", false}, {"threads", true},
                         channelSpec}),
         release},
        {"version",
         "usage: orvendal-publish version --out TREE --game-version V --key PRIVATE.key\n"
         "                                [--trust PUBLIC.pem]... [--launcher FILE [--launcher-version N]]\n"
         "                                [--system linux|windows] [--expires-in DURATION]\n"
         "                                [--update-servers N] [--launcher-checksum TEXT]\n"
         "                                [--launcher-size N] [--rollout PERCENT] [--channel NAME]\n"
         "\n"
         "Writes TREE/patch/latest.txt (game_version, launcher_version, launcher_checksum,\n"
         "launcher_size, update_servers, patch_info_checksum, chunk_list_checksum, expires)\n"
         "and its signature latest.sig: launchers move to game version V, which must be\n"
         "released in TREE (its checksums.txt, and chunks.txt when it has chunk data,\n"
         "signed by a trusted key). patch_info_checksum and chunk_list_checksum are the\n"
         "SHA-256 of those lists: launchers take no other lists for this version.\n"
         "V must not be below the game_version latest.txt publishes (launchers ignore\n"
         "it; go back with 'rollback'); the same V again republishes the document.\n"
         "With --launcher the file is copied to TREE/patch/latest_launcher.exe and its\n"
         "SHA-256 and size are published; launchers older than N (in hundredths,\n"
         "103 = 1.03) replace themselves with it. N is the version built into FILE,\n"
         "which --launcher-version, when given, must equal: a launcher published above\n"
         "its own version would find a newer one at every start. FILE must be a Linux\n"
         "x86-64 (ELF) or Windows x64 (PE) executable for the system the tree's\n"
         "latest_launcher.exe is for, and the one --system names when given.\n"
         "Without --launcher, the launcher that latest.txt publishes stays published\n"
         "(launcher_version, launcher_checksum, launcher_size); refused unless\n"
         "latest_launcher.exe is that launcher, built as N. With no launcher published,\n"
         "launcher_version is this build's (no self-update).\n"
         "--expires-in DURATION (7d, 36h, 90m, 600s) writes expires, DURATION from now\n"
         "in UTC (2027-01-11T00:00:00Z): launchers refuse the document after it, so that\n"
         "a mirror replaying it is noticed; renew it with 'refresh'. Without it the\n"
         "document never expires.\n"
         "--rollout PERCENT (0 to 100) publishes V for that share of the installations\n"
         "only: game_version stays at the version latest.txt publishes to everyone, and\n"
         "rollout_version, rollout_percent and V's list digests name V beside it. Each\n"
         "installation draws a bucket from 0 to 99 once and moves when it is below\n"
         "PERCENT; launchers that know no rollout stay on game_version. Another\n"
         "--rollout of V sets a new share (lowering it moves nobody back), 100 or a plain\n"
         "'version --game-version V' moves everyone. Refused with no verified latest.txt\n"
         "to keep the others on, while another version's rollout is under way, and a\n"
         "plain version below the one rolled out.\n"
         "--launcher-checksum and --launcher-size publish the given values instead (for\n"
         "testing launchers against a bad document).\n" +
             std::string(channelHelp) + std::string(signingHelp),
         signingCommand({{"out", true}, {"game-version", true}, {"launcher", true}, {"launcher-version", true},
                         {"system", true}, {"expires-in", true}, {"update-servers", true},
                         {"launcher-checksum", true}, {"launcher-size", true}, {"rollout", true}, channelSpec}),
         version},
        {"refresh",
         "usage: orvendal-publish refresh --out TREE --expires-in DURATION --key PRIVATE.key\n"
         "                                [--trust PUBLIC.pem]... [--channel NAME]\n"
         "\n"
         "Signs TREE/patch/latest.txt again with expires set to DURATION (7d, 36h, 90m,\n"
         "600s) from now, in UTC; every other line stays byte for byte as it is. Run it\n"
         "from a machine with the key, daily say, well within the lifetime: launchers\n"
         "refuse a version document whose expiry has passed and end as when no server\n"
         "can be reached. A latest.txt that no trusted key verifies is refused.\n" +
             std::string(channelHelp) + std::string(signingHelp),
         signingCommand({{"out", true}, {"expires-in", true}, channelSpec}),
         refresh},
        {"news",
         "usage: orvendal-publish news --in NEWS.txt --out TREE --key PRIVATE.key\n"
         "                             [--trust PUBLIC.pem]... [--code-page NAME] [--utf8]\n"
         "                             [--channel NAME] [--lang LANG]\n"
         "\n"
         "Writes NEWS.txt to TREE/patch/news.txt in the launcher's ANSI code page\n"
         "(default: the build's, --code-page overrides) and signs it into news.sig.\n"
         "NEWS.txt is read as UTF-8 (and converted) when it is, otherwise as text in the\n"
         "code page; characters the code page cannot write are refused. Every four\n"
         "non-blank lines make one entry (large text, upper text, lower text, link); the\n"
         "launcher shows the first three, whose links must be https:// addresses.\n"
         "Warnings say what will not appear: fewer than four lines, entries beyond the\n"
         "third, lines left over after the last whole entry.\n"
         "--utf8: news.txt is written in UTF-8 after the UTF-8 byte order mark instead,\n"
         "so any language can be written; launchers read such news as UTF-8 (older\n"
         "ones show it in their code page).\n"
         "--lang LANG: the news in one language instead, in UTF-8 with the mark, as\n"
         "TREE/patch/news.LANG.txt and news.LANG.sig. Launchers in that language\n"
         "show it in place of news.txt: LANG is named as their translations are (de,\n"
         "fr, pt_BR, zh_CN), and one in pt_BR asks for news.pt_BR.txt, then news.pt.txt,\n"
         "then news.txt.\n" +
             std::string(channelHelp) + std::string(signingHelp),
         signingCommand({{"in", true}, {"out", true}, {"code-page", true}, {"utf8", false}, {"lang", true}, channelSpec}),
         news},
        {"branches",
         "usage: orvendal-publish branches --in BRANCHES.txt --out TREE --key PRIVATE.key\n"
         "                                 [--trust PUBLIC.pem]... [--code-page NAME] [--channel NAME]\n"
         "\n"
         "Writes BRANCHES.txt to TREE/patch/branches.txt (with --channel, to the channel's\n"
         "folder) in the launcher's ANSI code page and signs it into branches.sig: the\n"
         "branches a player of that channel may switch to. Each non-blank line is a\n"
         "channel's NAME, a tab and the TITLE players see (\"public-test<TAB>Public test\");\n"
         "an empty NAME is the default layout, patch/ itself. The channel the file is\n"
         "published in must be listed (under its own title). NAME is a channel name\n"
         "(1 to 32 letters a-z, digits and '-'), listed once; a TITLE holds no tab or\n"
         "control character and only what the code page can write. BRANCHES.txt is read\n"
         "as UTF-8 when it is, otherwise as text in the code page.\n" +
             std::string(channelHelp) + std::string(signingHelp),
         signingCommand({{"in", true}, {"out", true}, {"code-page", true}, channelSpec}),
         branches},
        {"rollback",
         "usage: orvendal-publish rollback --out TREE --to OLD --as NEW --key PRIVATE.key\n"
         "                                 [--trust PUBLIC.pem]... [--code-page NAME] [--force]\n"
         "                                 [--channel NAME]\n"
         "\n"
         "Publishes release OLD again as game version NEW: TREE/patch/NEW gets OLD's file\n"
         "list (and chunk list), signed again, and its gzip copies (hard links where the\n"
         "file system allows), each checked against the list first. Installed launchers ignore a\n"
         "game_version that is not above their own, so NEW must be above OLD and above\n"
         "the game_version latest.txt publishes. Then point launchers at it:\n"
         "  orvendal-publish version --out TREE --game-version NEW --key PRIVATE.key\n"
         "which binds NEW's lists and keeps the launcher latest.txt publishes (give\n"
         "--expires-in again when the document is to expire).\n"
         "An existing TREE/patch/NEW is replaced only with --force.\n" +
             std::string(channelHelp) + std::string(signingHelp),
         signingCommand({{"out", true}, {"to", true}, {"as", true}, {"code-page", true}, {"force", false}, channelSpec}),
         rollback},
        {"prune",
         "usage: orvendal-publish prune --out TREE [--keep N] [--dry-run] [--trust PUBLIC.pem]...\n"
         "\n"
         "Removes from TREE, in every channel (patch/ and each patch/channels/NAME/), the\n"
         "version folders that its latest.txt does not name (game_version, and\n"
         "rollout_version during a staged rollout), except the newest N (default 2: players\n"
         "in the middle of an update keep what they fetch), then every chunk index and\n"
         "chunk in patch/chunks/ that no kept version's chunk list names, and the\n"
         "signatures stored by digest (signatures/DIGEST.sig) of the removed versions'\n"
         "lists that no kept document has. Prints every path it removes (stdout) and the\n"
         "bytes freed (stderr); --dry-run prints what it would remove and removes nothing.\n"
         "Refused, before anything is removed, unless every channel's latest.txt, news.txt\n"
         "and branches.txt, and the lists and chunk indexes of every kept version, verify\n"
         "under the deployment's public keys (the --trust files, repeatable, or the two keys\n"
         "this build's launcher checks with) and each version a latest.txt names is there.\n"
         "Do not run it while a release is being made into TREE: the chunks a release adds\n"
         "before its version folder is in place belong to no list yet.\n",
         {helpOption, {"out", true}, {"keep", true}, {"dry-run", false}, {"trust", true, true}},
         prune},
        {"verify",
         "usage: orvendal-publish verify --tree TREE --key PUBLIC.pem [--key SECOND.pem]\n"
         "                               [--code-page NAME] [--system linux|windows]\n"
         "                               [--threads N]\n"
         "\n"
         "Checks TREE as the launcher reads it: the signatures of latest.txt,\n"
         "checksums.txt and news.txt under any of the keys, the version document's\n"
         "syntax and game_version, that patch_info_checksum and chunk_list_checksum are\n"
         "the SHA-256 of the version's checksums.txt and chunks.txt, that expires is an\n"
         "RFC 3339 time (a warning when it is not in UTC, has passed or is less than a\n"
         "day away), the published launcher's digest, size and kind (an executable for\n"
         "Linux or Windows, for the system --system names when given), every line of\n"
         "the file list, every gzip copy's size, SHA-256, unpacked size and CRC-32, and\n"
         "the version's chunk data: chunks.txt's signature and lines, every index and\n"
         "chunk in the store (present, named by its digest, within the caps) and that\n"
         "the chunks rebuild the gzip copy's content; a file listed with gzip size 0\n"
         "(--chunks-only) must have chunk data that rebuilds it to its listed size and\n"
         "CRC-32. Every problem is printed on its own line naming the file; the exit\n"
         "status is 3 if there is any. --threads N checks on N threads (default: as\n"
         "many as the machine runs at once).\n"
         "A tree with channels (TREE/patch/channels/NAME/) has each of them checked,\n"
         "and the default layout TREE/patch/ when it holds a latest.txt; every line\n"
         "then begins with whose it is (\"channel NAME: \" or \"the default layout: \").\n"
         "\n"
         "       orvendal-publish verify --url https://HOST[:PORT] [--channel NAME]\n"
         "                               --key PUBLIC.pem [--key SECOND.pem] [--ca CA.pem]\n"
         "                               [--all] [--code-page NAME] [--threads N]\n"
         "\n"
         "Reads the tree a host serves as a launcher does, with the launcher's transfer\n"
         "code and through whatever caches are on the way (--ca: certificates trusted\n"
         "beside the system's; --channel: patch/channels/NAME/ instead of patch/). It\n"
         "reports documents that are not served or whose signature does not verify (a\n"
         "stale pair a cache mixed), lists whose SHA-256 is not the one latest.txt\n"
         "binds, every gzip copy that is not served or not the listed bytes, every\n"
         "index of the chunk list and a sample of chunks of each (--all: every chunk)\n"
         "that is not served or not what the index names, and a Cache-Control on\n"
         "latest.*, latest_launcher.exe or news.* that lets caches keep them longer\n"
         "than a minute, and a signature by digest (patch/signatures/) that does not\n"
         "verify its document. Warnings: version folders, chunks and signatures by\n"
         "digest that caches may not keep for a day at least, a document without its\n"
         "signature by digest, and a stale pair that the signature by digest covers.\n"
         "--threads N: transfers at once (default 8).\n",
         {helpOption, {"tree", true}, {"key", true, true}, {"code-page", true}, {"system", true}, {"threads", true},
          {"url", true}, {"channel", true}, {"ca", true}, {"all", false}},
         verify},
    };
    return list;
}

// Picks the command, parses its options, runs it and turns the outcome into an exit status. Help
// that was asked for goes to stdout with status 0, while usage shown because of a mistake goes to
// stderr with the status for usage errors.
int runCommand(int argc, char** argv)
{
    // argv[1] is read below, so a call without a command must end here.
    if (argc < 2) {
        std::fputs(overview.data(), stderr);
        return static_cast<int>(ExitCode::Usage);
    }
    std::string_view name = argv[1];
    // These two words are not in the command table, so they are tested before the lookup, which
    // would call them unknown.
    if (name == "--help" || name == "help") {
        std::fputs(overview.data(), stdout);
        std::fputs(signatureNote.data(), stdout);
        return 0;
    }
    // begin() and end() come from separate calls of commands(). They form one range because the
    // calls return a reference to the same static vector.
    auto command = std::find_if(commands().begin(), commands().end(), [&](const Command& c) { return c.name == name; });
    if (command == commands().end()) {
        // `overview` is printed with %s here, which again relies on the terminating zero of its
        // literal.
        std::fprintf(stderr, "orvendal-publish: unknown command '%s'\n\n%s", argv[1], overview.data());
        return static_cast<int>(ExitCode::Usage);
    }
    // Skips the program and the command name. For "orvendal-publish prune --dry-run" argc is 3, so
    // the span starts at argv[2] and has length 1; with nothing after the command it is empty.
    Result<Options> options = Options::parse(std::span<char* const>(argv + 2, static_cast<std::size_t>(argc - 2)), command->options);
    // Tested before the command runs, so --help works without the options that the command
    // requires. If the options do not parse, the failure is reported below instead, even with
    // --help among them.
    if (options && options->has("help")) {
        // Written by its length, as `help` is a std::string; the line break after it sets the
        // signature note apart.
        std::fwrite(command->help.data(), 1, command->help.size(), stdout);
        std::fputs("\n", stdout);
        std::fputs(signatureNote.data(), stdout);
        return 0;
    }
    // A parse failure is turned into a Status, so it shares the message and the exit status below
    // with the failures of the command itself.
    Status problem = options ? command->run(*options) : Status(options.failure());
    if (!problem)
        return 0;
    std::fprintf(stderr, "orvendal-publish %s: %s\n", argv[1], problem->message.c_str());
    // The hint is for mistakes on the command line; after a failed write or an unusable file the
    // option list would not help.
    if (problem->code == ExitCode::Usage)
        std::fprintf(stderr, "Run 'orvendal-publish %s --help' for its options.\n", argv[1]);
    // The enumerator's number is the exit status itself, so renumbering ExitCode would change what
    // calling scripts see and what `overview` has to say.
    return static_cast<int>(problem->code);
}

} // namespace
} // namespace orvendal::publish

// Sits outside the namespaces, as the language requires of main, and hands on the status of
// runCommand as that of the process.
int main(int argc, char** argv)
{
    return orvendal::publish::runCommand(argc, argv);
}
