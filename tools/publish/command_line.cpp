/*
 * Turns the words after a subcommand into a map from option name to the values given, checked
 * against the caller's specs. parse makes one pass and stops at the first bad word; the lookup
 * methods then read the map without changing it. Each entry that parse leaves in the map holds at
 * least one value, which the lookups rely on when they take the first.
 */
#include "command_line.h"

#include <algorithm>

namespace orvendal::publish {

Result<Options> Options::parse(std::span<char* const> arguments, std::span<const OptionSpec> specs)
{
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view word = arguments[i];
        // The length test also refuses a bare "--", which has no name after it.
        if (word.size() < 3 || word.substr(0, 2) != "--")
            return Failure{ExitCode::Usage, "unexpected argument '" + std::string(word) + "'"};
        std::string_view name = word.substr(2);
        std::optional<std::string> inlineValue;
        // Only the first '=' splits, so "--name=a=b" gives the value "a=b". "--name=" gives an
        // empty value, which the optional keeps apart from no value at all.
        if (std::size_t equals = name.find('='); equals != std::string_view::npos) {
            inlineValue = std::string(name.substr(equals + 1));
            name = name.substr(0, equals);
        }
        auto known = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == name; });
        if (known == specs.end())
            return Failure{ExitCode::Usage, "unknown option '--" + std::string(name) + "'"};
        std::string value;
        if (known->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < arguments.size()) {
                // The next word is taken whatever it looks like: "--name --flag" makes "--flag"
                // the value. Advancing `i` keeps it from being read as an option too.
                value = arguments[++i];
            } else {
                return Failure{ExitCode::Usage, "option '--" + std::string(name) + "' needs a value"};
            }
        } else if (inlineValue) {
            return Failure{ExitCode::Usage, "option '--" + std::string(name) + "' takes no value"};
        }
        // A bare flag also pushes its empty `value`, so has() finds it and a second use sees a
        // non-empty slot.
        auto& slot = options.values_[std::string(name)];
        if (!slot.empty() && !known->repeatable)
            return Failure{ExitCode::Usage, "option '--" + std::string(name) + "' given twice"};
        slot.push_back(std::move(value));
    }
    return options;
}

bool Options::has(std::string_view name) const
{
    return values_.find(name) != values_.end();
}

Result<std::string> Options::required(std::string_view name) const
{
    auto it = values_.find(name);
    if (it == values_.end())
        return Failure{ExitCode::Usage, "option '--" + std::string(name) + "' is required"};
    return it->second.front();
}

std::optional<std::string> Options::optional(std::string_view name) const
{
    auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    return it->second.front();
}

// Values come in command-line order; an absent option gives an empty vector, not a failure.
std::vector<std::string> Options::all(std::string_view name) const
{
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
}

Result<std::int32_t> Options::number(std::string_view name, std::int32_t min, std::int32_t max,
                                     std::optional<std::int32_t> fallback) const
{
    std::optional<std::string> text = optional(name);
    if (!text) {
        // The fallback is returned as it is, without a check against min and max.
        if (fallback)
            return *fallback;
        return Failure{ExitCode::Usage, "option '--" + std::string(name) + "' is required"};
    }
    auto bad = [&] {
        return Failure{ExitCode::Usage, "option '--" + std::string(name) + "': '" + *text +
                                            "' is not a whole number from " + std::to_string(min) + " to " +
                                            std::to_string(max)};
    };
    // Ten digits are enough for 2147483647, and even 9999999999 fits std::int64_t, so std::stoll
    // cannot throw here. Leading zeros count towards the ten.
    if (text->empty() || text->size() > 10 || !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return bad();
    std::int64_t value = std::stoll(*text);
    // Compared in 64 bits before narrowing; 4294967297 cast first would become 1 and could pass.
    if (value < min || value > max)
        return bad();
    return static_cast<std::int32_t>(value);
}

} // namespace orvendal::publish
