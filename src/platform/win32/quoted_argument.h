#pragma once
// Command lines for programs started on Windows. Internal to
// src/platform/win32.

#include <string>

namespace orvendal::platform {

// One argument quoted so that the started program's parser (the
// CommandLineToArgvW rules) gives it back unchanged: backslashes count only
// before a quote.
std::wstring quotedArgument(const std::wstring& argument);

} // namespace orvendal::platform
