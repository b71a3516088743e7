#pragma once
// The fields of the tab-separated lists the publisher writes. The chunk list
// and the publisher's own reading of its lists are strict: one tab between
// fields, sizes in plain decimal. The launcher reads the file list as it
// always has, with empty fields dropped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal {

// The fields of `line` between single tabs, empty ones included ("a\t\tb"
// has three), for a reader that refuses them; views into `line`. Pure.
std::vector<std::string_view> splitTabsKeepingEmpty(std::string_view line);

// The non-empty fields of `line`, in order: a run of tabs separates like
// one, and leading or trailing tabs add nothing ("\ta\t\tb\t" has two). The
// file list's rule. Pure.
std::vector<std::string> splitTabsDroppingEmpty(std::string_view line);

// A size in plain decimal: digits only, no sign, no leading zero, at most
// 2^63 - 1. nullopt for anything else.
std::optional<std::int64_t> parsePlainDecimal(std::string_view text);

} // namespace orvendal
