#pragma once
// Command lines for programs started on Windows. Internal to
// src/platform/win32.

#include <string>
#include <vector>

namespace orvendal::platform {

// One argument quoted so that the started program's parser (the
// CommandLineToArgvW rules) gives it back unchanged: backslashes count only
// before a quote.
std::wstring quotedArgument(const std::wstring& argument);

// UTF-8 arguments as one parameter string: each quoted, separated by blanks.
std::wstring quotedArguments(const std::vector<std::string>& arguments);

} // namespace orvendal::platform
