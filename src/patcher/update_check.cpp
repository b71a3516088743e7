/*
 * Finds out which version is installed and which one the server publishes. The installed version
 * is read from a local file and counts only for the channel in use. The published document passes
 * three stages: it is fetched with its signature, verified together with its expiry, and only then
 * parsed into the caller's PublishedVersion. A refusal at one of the first two stages leaves that
 * struct untouched.
 */
#include "patcher/patcher.h"

#include "settings/build_settings.h"
#include "settings/translation.h"
#include "config/date_time.h"
#include "config/ini_reader.h"
#include "patcher/signed_pair.h"
#include "platform/file_system.h"
#include "platform/log.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace orvendal {

namespace {

constexpr char expiresKey[] = "expires";

std::int64_t wallClockSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Keeps a missing key apart from an empty one: nullopt means the document does not have the key,
// an empty string that it is there without a value.
std::optional<std::string> publishedValue(const IniSection& root, const std::string& key)
{
    auto found = root.values.find(key);
    if (found == root.values.end())
        return std::nullopt;
    return found->second;
}

// Why a version document is no longer to be taken: an expiry that has
// passed on this computer's clock (set in `passed`) or that cannot be read.
// A document that is no INI text is left to the reading that follows, which
// reports it as before.
std::string expiryRefusal(const std::string& document, std::optional<std::int64_t>& passed)
{
    std::optional<std::string> expires;
    try {
        std::istringstream stream(document);
        IniReader reader(stream);
        expires = publishedValue(reader.root(), expiresKey);
    } catch (const std::runtime_error&) {
        return {};
    }
    if (!expires)
        return {};
    // An expiry that is present but unreadable refuses the document, while a missing one lets it
    // through. In the unreadable case `passed` stays unset, so the caller can tell it from a real
    // expiry.
    const std::optional<std::int64_t> at = rfc3339Seconds(*expires);
    if (!at)
        return "its expiry \"" + *expires + "\" cannot be read";
    const std::int64_t now = wallClockSeconds();
    // The expiry second itself is already too late: with an expiry of 1000, a clock at 999 passes
    // and one at 1000 is refused.
    if (now < *at)
        return {};
    passed = *at;
    return "it expired at " + rfc3339Text(*at) + ", and this computer's clock says " + rfc3339Text(now);
}

} // namespace

std::int32_t Patcher::readInstalledVersion(const std::wstring& programDirectory)
{
    enterPhase(PatcherState::ReadingInstalledVersion);

    std::string content;
    if (std::FILE* file = platform::openFile(programDirectory + std::wstring(settingsFileName), "r")) {
        char buffer[256];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, n);
        std::fclose(file);
    }
    // A version recorded with a channel is that channel's; without one, the
    // build's own.
    const std::size_t tab = content.find('\t');
    // The content "812\tbeta" belongs to channel "beta". A file that is missing or cannot be
    // opened leaves the content empty, so it has no tab and falls under the build's own channel.
    const std::string channel = tab == std::string::npos ? environment_.deployment.channel : content.substr(tab + 1);
    // Version numbers of different channels do not compare, so an installation from another
    // channel counts as version 0.
    if (channel != channel_)
        return 0;
    return toInt(content);
}

bool Patcher::checkForUpdates(const std::string& patchUrl, PublishedVersion& published, const BoxTurn& boxes)
{
    enterPhase(PatcherState::CheckingForUpdates);

    const SignedSource source{"version document", patchUrl + std::string(versionFileName),
                              patchUrl + std::string(versionSignatureName), digestSignaturesFor(patchUrl)};
    std::string document;
    std::string signature;
    if (!fetchSignedPair(source, document, signature, environment_.transfer, boxes))
        return false;
    // A mirror that replays an old document for ever would keep its players
    // on that version: past its expiry a document counts as forged.
    std::optional<std::int64_t> passed;
    const DocumentCheck current = [&](const std::string& text) {
        // Should the check run again on another text, an expiry found in the earlier one must not
        // stay behind.
        passed.reset();
        return expiryRefusal(text, passed);
    };
    if (!verifySignedPair(source, document, signature, environment_.deployment, environment_.transfer, current, boxes)) {
        // Recorded only when a readable expiry has passed; after any other refusal the member
        // keeps what it held.
        if (passed)
            expiredVersionDocument_ = passed;
        return false;
    }

    // Starts from defaults, so nothing from an earlier check survives in a reused struct. A parse
    // error further down returns false with the fields read so far already set.
    published = PublishedVersion{};
    std::istringstream stream(document);
    try {
        IniReader reader(stream);
        const IniSection& root = reader.root();
        published.gameVersion = toInt(root.value("game_version"));
        published.launcherVersion = toInt(root.value("launcher_version"));
        published.launcherChecksum = root.value("launcher_checksum");
        published.launcherSize = toInt64(root.value("launcher_size"));
        // The progress display is prepared for the launcher here, as its size has just become
        // known.
        fileProgressMax = published.launcherSize;
        currentFile.set(std::wstring(translate(L"Launcher Update")));
        published.updateServerCount = toInt(root.value("update_servers"));
        published.fileListDigest = publishedValue(root, "patch_info_checksum");
        published.chunkListDigest = publishedValue(root, "chunk_list_checksum");
        published.rolloutVersion = toInt(root.value("rollout_version"));
        published.rolloutPercent = toInt(root.value("rollout_percent"));
        published.rolloutFileListDigest = publishedValue(root, "rollout_patch_info_checksum");
        published.rolloutChunkListDigest = publishedValue(root, "rollout_chunk_list_checksum");
    } catch (const std::runtime_error& error) {
        platform::logLine("The version document " + source.documentUrl + " is malformed: " + error.what());
        return false;
    }
    // A missing game version is logged but is no failure: the caller gets true and has to cope
    // with a gameVersion of 0 or less.
    if (published.gameVersion <= 0)
        platform::logLine("The version document " + source.documentUrl + " names no game version");
    return true;
}

} // namespace orvendal
