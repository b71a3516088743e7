#pragma once
// Where a text may be cut: the places the Unicode line-breaking rules allow
// a line to end, and the boundaries of its grapheme clusters (a letter with
// its marks, an emoji sequence with its joiners and modifiers, a flag, a
// surrogate pair), found by the system's text library rather than tables of
// our own. Pure functions; any thread.

#include <string_view>
#include <vector>

namespace orvendal::platform {

struct TextBoundary {
    bool lineBreak = false; // a line may end here, the next one start
    bool grapheme = false;  // between two grapheme clusters
};

// One entry for each position of `text`, from before its first wide
// character to after its last (text.size() + 1 entries): the start is a
// grapheme boundary, the end both a boundary and a place to break. A line
// break lies on a grapheme boundary. Never fails: where the library cannot
// judge a text, each character is its own cluster, breaks only after blanks.
std::vector<TextBoundary> textBoundaries(std::wstring_view text);

} // namespace orvendal::platform
