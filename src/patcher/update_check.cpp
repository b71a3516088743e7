/*
 * Reads the installed version from a local file and the published one from the patch URL, each
 * after entering its own phase. The published document is parsed only once its signature has been
 * verified; its launcher size then also becomes the file progress maximum.
 */
#include "patcher/patcher.h"

#include "settings/build_settings.h"
#include "config/ini_reader.h"
#include "platform/file_system.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace orvendal {

std::int32_t Patcher::readInstalledVersion(const std::wstring& programDirectory)
{
    enterPhase(PatcherState::ReadingInstalledVersion, L"Determining installed version...");

    // Stays empty when the file cannot be opened, so toInt then gets an empty text.
    std::string content;
    if (std::FILE* file = platform::openFile(programDirectory + std::wstring(settingsFileName), "r")) {
        char buffer[256];
        std::size_t n;
        // A 600-byte file arrives as 256, 256 and 88 bytes; the next read returns 0 and ends the
        // loop.
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, n);
        std::fclose(file);
    }
    return toInt(content);
}

bool Patcher::checkForUpdates(const std::string& patchUrl, PublishedVersion& published)
{
    enterPhase(PatcherState::CheckingForUpdates, L"Checking for updates...");

    const std::string documentUrl = patchUrl + std::string(versionFileName);
    const std::string signatureUrl = patchUrl + std::string(versionSignatureName);
    std::string document;
    std::string signature;
    if (!getRemoteTextFile(documentUrl, &document, environment_.transfer))
        return false;
    if (!getRemoteTextFile(signatureUrl, &signature, environment_.transfer))
        return false;
    // May replace document with a freshly fetched copy, so parsing has to come after it.
    if (!verifySignedPair(documentUrl, signatureUrl, document, signature))
        return false;

    // Clears what an earlier call left; the failures above return with the caller's value
    // untouched.
    published = PublishedVersion{};
    std::istringstream stream(document);
    try {
        IniReader reader(stream);
        const IniSection& root = reader.root();
        published.gameVersion = toInt(root.value("game_version"));
        published.launcherVersion = toInt(root.value("launcher_version"));
        published.launcherChecksum = root.value("launcher_checksum");
        published.launcherSize = toInt64(root.value("launcher_size"));
        fileProgressMax = published.launcherSize;
        currentFile.set(L"Launcher Update");
        published.updateServerCount = toInt(root.value("update_servers"));
    } catch (const std::runtime_error&) {
        // Some fields may already be filled here, so published counts only when the result is
        // true.
        return false;
    }
    return true;
}

} // namespace orvendal
