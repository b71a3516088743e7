#include "platform/file_permissions.h"

namespace orvendal::platform {

// Windows starts a program by its name (".exe"), not by a permission bit.

void grantExecuteIfProgram(std::FILE*) {}

void copyFilePermissions(std::wstring_view, std::wstring_view) {}

} // namespace orvendal::platform
