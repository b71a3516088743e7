#pragma once
// Options of one subcommand: "--name VALUE" (or "--name=VALUE") and bare
// "--flag" switches. Every failure is a Usage failure naming the option.

#include "failure.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::publish {

struct OptionSpec {
    std::string_view name; // without the leading "--"
    bool takesValue;
    bool repeatable = false;
};

class Options {
public:
    // Parses `arguments` (the words after the subcommand) against `specs`.
    // Unknown options, missing values, stray words and repeats of a
    // non-repeatable option fail.
    static Result<Options> parse(std::span<char* const> arguments, std::span<const OptionSpec> specs);

    bool has(std::string_view name) const;
    // The option's value; Usage failure when it was not given.
    Result<std::string> required(std::string_view name) const;
    std::optional<std::string> optional(std::string_view name) const;
    std::vector<std::string> all(std::string_view name) const;

    // A whole decimal number in [min, max]: digits only (no sign, spaces or
    // suffix). `fallback` when the option is absent, if given.
    Result<std::int32_t> number(std::string_view name, std::int32_t min, std::int32_t max,
                                std::optional<std::int32_t> fallback = std::nullopt) const;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

} // namespace orvendal::publish
