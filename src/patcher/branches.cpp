/*
 * Fetches the signed branches document of a patch URL and parses such a document into branches. A
 * failed fetch or verification gives empty text, from which parseBranches makes an empty list.
 * Malformed lines are skipped one by one and do not spoil the rest.
 */
#include "patcher/branches.h"

#include "patcher/patcher.h"
#include "patcher/signed_pair.h"
#include "settings/build_settings.h"
#include "settings/channel.h"
#include "settings/paths.h"

#include <algorithm>

namespace orvendal {

std::vector<Branch> parseBranches(std::wstring_view document)
{
    std::vector<Branch> branches;
    while (!document.empty()) {
        // Both min calls handle a last line without a line feed: find then gives npos, and
        // remove_prefix must not go past the end.
        const std::size_t end = std::min(document.find(L'\n'), document.size());
        std::wstring_view line = document.substr(0, end);
        document.remove_prefix(std::min(end + 1, document.size()));
        if (line.ends_with(L'\r'))
            line.remove_suffix(1);
        const std::size_t tab = line.find(L'\t');
        // Wants exactly one tab with text after it; the part before it may be empty.
        if (tab == std::wstring_view::npos || tab + 1 == line.size() ||
            line.find(L'\t', tab + 1) != std::wstring_view::npos)
            continue;
        std::string name;
        bool ascii = true;
        for (wchar_t c : line.substr(0, tab)) {
            ascii = ascii && c > 0 && c < 0x80;
            // The cast loses data for wide characters, but `ascii` is then false and the name is
            // dropped unused.
            name += static_cast<char>(c);
        }
        // An empty name skips the channel name check, and of several lines with one name the first
        // wins.
        if (!ascii || (!name.empty() && !isChannelName(name)) ||
            std::any_of(branches.begin(), branches.end(), [&](const Branch& b) { return b.channel == name; }))
            continue;
        branches.push_back({std::move(name), std::wstring(line.substr(tab + 1))});
    }
    return branches;
}

std::wstring Patcher::fetchBranches(const std::string& patchUrl)
{
    const SignedSource source{"branches document", patchUrl + std::string(branchesFileName),
                              patchUrl + std::string(branchesSignatureName), digestSignaturesFor(patchUrl)};
    // A channel without branches is the rule: its absence shows no box.
    std::string document;
    std::string signature;
    if (!fetchSignedPair(source, document, signature, environment_.transfer, noBox))
        return {};
    if (!verifySignedPair(source, document, signature, environment_.deployment, environment_.transfer, {}, noBox))
        return {};
    return toWide(document);
}

} // namespace orvendal
