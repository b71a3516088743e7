/*
 * Builds a parameter string that the usual Windows argument parsing (CommandLineToArgvW) splits
 * back into the same words, quoting those that are empty or hold blanks or quotes.
 */
#include "platform/win32/quoted_argument.h"

#include "platform/text_encoding.h"

namespace orvendal::platform {

std::wstring quotedArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Backslashes are special just before a quote: one backslash and a quote become three
            // backslashes and the quote.
            quoted.append(2 * backslashes + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    // Doubled so that a trailing backslash does not escape the closing quote.
    quoted.append(2 * backslashes, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring quotedArguments(const std::vector<std::string>& arguments)
{
    std::wstring parameters;
    for (const std::string& argument : arguments) {
        if (!parameters.empty())
            parameters.push_back(L' ');
        parameters += quotedArgument(fromUtf8(argument));
    }
    return parameters;
}

} // namespace orvendal::platform
