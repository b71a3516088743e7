#pragma once
// Starting a program again with administrator rights, through the system's
// standard elevation prompt, for work that the user's own rights cannot do.

#include <string>
#include <string_view>
#include <vector>

namespace orvendal::platform {

// Starts `executable` (a wide path as the file layer takes it, handed to the
// system as it is: no conversion may change the name of the directory it is
// in) with `arguments` elevated and waits until the prompt
// is settled; blocks the calling (window) thread meanwhile, as a modal system
// prompt does. `elevationProgram` names the program that asks (tests put a
// stand-in there); empty: the system's own (polkit's pkexec).
//
// The elevated program gets a clean environment from the system, so what it
// needs to reach the user's display (DISPLAY, XAUTHORITY, WAYLAND_DISPLAY,
// XDG_RUNTIME_DIR, as they are set here) is handed to it explicitly, without
// a shell.
//
// True when accepted: the elevated program is running (the started process
// has become `executable`) or the elevation program ended with a status
// other than a refusal. False when refused: the elevation program is missing
// or cannot start, the user dismissed the prompt or may not elevate, nobody
// can ask, or it was killed; also when `executable` cannot be passed on.
bool startElevated(std::wstring_view executable, const std::vector<std::string>& arguments,
                   const std::string& elevationProgram = {});

} // namespace orvendal::platform
