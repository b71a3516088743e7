#pragma once
// Public suffixes: names under which anyone may register a domain of their
// own ("com", "co.uk"), so that no certificate may stand for every name
// beneath one. The rules are the ICANN section of the Public Suffix List,
// compiled in (cmake/public_suffixes.py).

#include <string_view>

namespace orvendal::winhttp {

// Whether `domain` (lower-case ASCII labels, punycode for others, no
// trailing dot) is a public suffix: a single label ("localhost", "com"), a
// listed suffix ("co.uk"), or one a wildcard rule covers ("x.ck" under
// "*.ck") and no exception rule exempts ("www.ck"). Any thread.
bool isPublicSuffix(std::string_view domain);

// The rules, one a line: "co.uk", "*.ck", "!www.ck".
extern const char icannSuffixRules[];

} // namespace orvendal::winhttp
