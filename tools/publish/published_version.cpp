/*
 * Reads a channel's version document into one record. Only an unreadable document is a failure; a
 * bad signature or malformed text is reported through flags, so callers must check `verified` and
 * `wellFormed` before relying on the values. The two checks are independent, and a document can
 * pass either one alone.
 */
#include "published_version.h"

#include "settings/build_settings.h"
#include "config/ini_reader.h"
#include "file_io.h"

#include <sstream>
#include <stdexcept>

namespace orvendal::publish {
namespace fs = std::filesystem;

Result<std::optional<PublishedVersion>> readPublishedVersion(const fs::path& patchDirectory,
                                                             const std::vector<TrustedKey>& trusted)
{
    const fs::path document = patchDirectory / std::string(versionFileName.substr(1));
    std::error_code ec;
    // Only a document that is really absent gives nullopt. Any other status error goes on to the
    // read.
    if (fs::symlink_status(document, ec).type() == fs::file_type::not_found)
        return std::optional<PublishedVersion>();
    Result<std::string> text = readWholeFile(document, maxDocumentBytes);
    if (!text)
        return text.failure();
    PublishedVersion published;
    // Moved before the checks, so everything below must use `published.text`; `*text` no longer
    // holds the document.
    published.text = std::move(*text);
    Result<std::string> signature =
        readWholeFile(patchDirectory / std::string(versionSignatureName.substr(1)), 1u << 20);
    // A signature that cannot be read makes this false without trying any key.
    published.verified = signature && verifiesUnderAny(published.text, *signature, trusted);
    std::istringstream stream(published.text);
    try {
        // Throws on malformed text before any value is assigned, so the fields keep their
        // defaults.
        IniReader reader(stream);
        const IniSection& root = reader.root();
        published.wellFormed = true;
        published.gameVersion = toInt(root.value("game_version"));
        published.launcherVersion = toInt(root.value("launcher_version"));
        published.launcherChecksum = root.value("launcher_checksum");
        published.launcherSize = toInt(root.value("launcher_size"));
        published.expires = root.value("expires");
        published.rolloutVersion = toInt(root.value("rollout_version"));
        published.rolloutPercent = toInt(root.value("rollout_percent"));
    } catch (const std::runtime_error&) {
        published.wellFormed = false;
    }
    return std::optional<PublishedVersion>(std::move(published));
}

} // namespace orvendal::publish
