#pragma once
// The fields of the tab-separated lists the publisher writes and both it and
// the launcher read strictly: one tab between fields, sizes in plain decimal.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvendal {

// The fields of `line` between single tabs, empty ones included ("a\t\tb"
// has three); views into `line`.
std::vector<std::string_view> splitTabs(std::string_view line);

// A size in plain decimal: digits only, no sign, no leading zero, at most
// 2^63 - 1. nullopt for anything else.
std::optional<std::int64_t> parsePlainDecimal(std::string_view text);

} // namespace orvendal
