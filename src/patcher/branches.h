#pragma once
// The branches a channel offers its players: a signed document beside its
// version document (branchesFileName, branchesSignatureName) whose lines
// are NAME, a tab and TITLE: a channel the player may switch to, under the
// title the menu shows it by ("Public test"), the channel itself included.
// An empty NAME is the default layout (patch/ itself). Titles are in the
// build's ANSI code page, like the news. Patcher::fetchBranches fetches and
// verifies it.

#include <string>
#include <string_view>
#include <vector>

namespace orvendal {

struct Branch {
    std::string channel; // a channel name, or empty for the default layout
    std::wstring title;
};

// The branches of a document as wide text, in its order. A line ends at a
// line feed (a carriage return before it is dropped); a line that is not
// NAME, one tab and a title, or whose name is no channel name
// (settings/channel.h) or one listed before, is skipped.
std::vector<Branch> parseBranches(std::wstring_view document);

} // namespace orvendal
