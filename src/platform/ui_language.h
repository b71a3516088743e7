#pragma once
// The languages the user has chosen for the system's user interface, most
// preferred first, as the system names them: on Linux the first of
// LC_ALL, LC_MESSAGES and LANG that is set ("de_DE.UTF-8"), on Windows the
// user's preferred UI languages ("pt-BR", "en-US"). Empty when the system
// names none. Thread-safe; never fails.

#include <string>
#include <vector>

namespace orvendal::platform {

std::vector<std::string> userInterfaceLanguages();

} // namespace orvendal::platform
