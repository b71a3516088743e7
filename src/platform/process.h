#pragma once
// Processes: the running executable, its command line, detached starts and
// the desktop's handler for files and links.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::platform {

// Full path of the running executable, as the system reports it (Linux: its
// bytes kept as widePath keeps them, so that a directory name that is no
// UTF-8 still names the same directory); empty on failure.
std::wstring executablePath();

// The program's arguments after its own name, in UTF-8. Linux: argv as
// given; Windows: the wide command line, so that no argument passes through
// the ANSI code page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Starts `program` with `arguments`, not waited for and independent of this
// process; standard output and error are inherited where the system has
// them. True only when the program was started.
bool startDetached(const std::string& program, const std::vector<std::string>& arguments);

// Starts `path` as the system's shell would: a program directly (with
// `parameters` as its single argument when not empty), any other existing
// file with its default handler. True when the start was accepted; a missing
// file gives false. The program is not waited for; on Linux the desktop's
// opener is, for three seconds at most: it accepts by ending with success or
// by being still at work then (it may run the chosen program in the
// foreground), and refuses by ending with a failure.
bool shellStart(std::wstring_view path, std::wstring_view parameters);

// shellStart with a list of UTF-8 arguments, each reaching the program as it
// is (Windows: quoted into one parameter string). A file that is not a
// program goes to the desktop's handler without them.
bool shellStart(std::wstring_view path, const std::vector<std::string>& arguments);

// Opens `target` (a file path or URL) with the desktop's default handler,
// never through a command interpreter. True when the handler took it: on
// Windows the shell's answer; on Linux the desktop's opener ended with
// success within three seconds or is still at work then (it may run the
// chosen program in its foreground). May take those seconds: not for the
// window thread.
bool openWithDefaultHandler(const std::string& target);

// The environment variable `name` of the programs this process starts from
// now on: set to `value`, or left out for nullopt, whatever this process's
// own environment holds. Linux keeps this process's own variables as they
// are (other threads may be reading them) and gives each start its own
// environment; Windows changes this process's block, which its starts
// inherit. Any thread.
void setStartedProgramsVariable(const std::string& name, const std::optional<std::string>& value);

// Whether `path` is a regular file the caller may start as a program.
bool isExecutableFile(const std::string& path);

// Whether the process runs with administrative rights (Linux: effective user
// id 0; Windows: an elevated token).
bool isElevated();

// Ends the process at once with `code`, without running destructors.
[[noreturn]] void exitProcess(int code);

} // namespace orvendal::platform
