/*
 * Parses the compiled-in rule text into three hash sets on the first query, then answers each
 * query with a few exact lookups whose order decides which rule wins.
 */
#include "transfer/winhttp/public_suffixes.h"

#include <unordered_set>

namespace orvendal::winhttp {
namespace {

// The sets hold views into icannSuffixRules, whose static storage outlives them, so no rule text
// is copied.
struct Rules {
    std::unordered_set<std::string_view> suffixes;   // "co.uk"
    std::unordered_set<std::string_view> wildcards;  // "ck" for "*.ck"
    std::unordered_set<std::string_view> exceptions; // "www.ck" for "!www.ck"

    Rules()
    {
        std::string_view rest(icannSuffixRules);
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            std::string_view rule = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (rule.substr(0, 2) == "*.")
                wildcards.insert(rule.substr(2));
            else if (rule.substr(0, 1) == "!")
                exceptions.insert(rule.substr(1));
            else if (!rule.empty())
                suffixes.insert(rule);
        }
    }
};

} // namespace

bool isPublicSuffix(std::string_view domain)
{
    static const Rules rules;
    const std::size_t dot = domain.find('.');
    if (dot == std::string_view::npos)
        return true;
    if (rules.suffixes.count(domain) != 0)
        return true;
    if (rules.exceptions.count(domain) != 0)
        return false;
    // A wildcard covers exactly one label: "x.ck" looks up "ck".
    return rules.wildcards.count(domain.substr(dot + 1)) != 0;
}

} // namespace orvendal::winhttp
