#pragma once
// The published file list: one file per line, fields separated by tabs.

#include <string>
#include <string_view>
#include <vector>

namespace orvendal {

// The non-empty tab-separated fields of one line, in order: a run of tabs
// separates like one, and leading or trailing tabs add nothing. Pure.
std::vector<std::string> splitTabFields(std::string_view line);

} // namespace orvendal
