#pragma once
// Checking a tree as an update server serves it: fetched over HTTPS with the
// launcher's own transfer code, through whatever caches are on the way, so
// that what is checked is what players get (a stale pair a cache mixed, a
// chunk store that was never uploaded, a host that tells caches to keep the
// version document for a day).

#include "tree_verifier.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvendal::publish {

struct ServedVerifyRequest {
    std::string url;                    // "https://HOST[:PORT]", no path
    std::optional<std::string> channel; // reads patch/channels/NAME/ instead of patch/
    std::vector<std::string> publicKeys; // PEM; a document passes under any of them
    std::string extraCaBundle;          // PEM certificates trusted beside the system's
    const char* codePage = nullptr;     // iconv name the paths are published in
    bool allChunks = false;             // every chunk of every index, not a sample
    std::size_t threads = 8;            // transfers at once
    std::int64_t now = 0;               // seconds since the Unix epoch, UTC: what `expires` is held against
};

// How many chunks of one index are fetched without allChunks: spread evenly
// over the file, the first and the last among them.
inline constexpr std::size_t sampledChunksPerIndex = 8;

// Fetches, as a launcher does (plain requests, no Cache-Control of its own),
// latest.txt and latest.sig, the launcher latest.txt publishes, the
// version's checksums.txt/.sig and chunks.txt/.sig, every gzip copy, every
// index and a sample of chunks (all with allChunks), and news.txt/.sig when
// the host serves either. Problems, one line each, naming the file by its
// path on the host: a document that is not served or whose signature does
// not verify, a list whose SHA-256 is not the one latest.txt binds, a copy,
// index or chunk that is not served or is not what the lists name, and a
// Cache-Control that lets a cache keep latest.*, latest_launcher.exe or
// news.* longer than a minute (absent, or neither no-cache nor a max-age of
// 60 at most), a signature by digest that does not verify its document.
// Warnings: version folders, chunks and signatures by digest not cacheable
// for a day at least (each kind of file once), a signed document whose
// signature by digest is not served, a stale pair that its signature by
// digest covers. Returns after all checks; any thread.
VerifyReport verifyServedTree(const ServedVerifyRequest& request);

// Why `name` is no channel name (letters a-z, digits and '-', 1 to 32), or
// nullopt when it is one.
std::optional<std::string> channelNameProblem(const std::string& name);

} // namespace orvendal::publish
