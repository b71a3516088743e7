#include "platform/gui/window_message_box.h"

#include "platform/gui/video.h"
#include "platform/message_box.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvendal::platform {
namespace {

// The launcher started again to show one box: these variables carry it.
constexpr const char* boxTitleVariable = "ORVENDAL_MESSAGE_BOX_TITLE";
constexpr const char* boxTextVariable = "ORVENDAL_MESSAGE_BOX_TEXT";
constexpr const char* boxIconVariable = "ORVENDAL_MESSAGE_BOX_ICON";

bool isBoxVariable(const char* entry)
{
    for (const char* name : {boxTitleVariable, boxTextVariable, boxIconVariable}) {
        const std::size_t length = std::strlen(name);
        if (std::strncmp(entry, name, length) == 0 && entry[length] == '=')
            return true;
    }
    return false;
}

void showInThisProcess(const std::string& title, const std::string& text, MessageBoxIcon icon)
{
    // A box that cannot be shown has still been logged by showMessageBox.
    SDL_ShowSimpleMessageBox(icon == MessageBoxIcon::Error ? SDL_MESSAGEBOX_ERROR : 0, title.c_str(), text.c_str(),
                             nullptr);
}

// SDL shows an X11 box from a forked copy of the calling process, which then
// runs Xlib and the allocator: in a process whose other threads may hold their
// locks at that moment (the update runs several transfers at once) the copy
// can hang before the box appears, and the run with it. So the box is shown
// by a fresh, single-threaded start of the launcher's own executable; the
// forked child here only executes it. False when that could not be started.
bool showInOwnProcess(const std::string& title, const std::string& text, MessageBoxIcon icon)
{
    std::vector<std::string> added{std::string(boxTitleVariable) + "=" + title,
                                   std::string(boxTextVariable) + "=" + text,
                                   std::string(boxIconVariable) + "=" + (icon == MessageBoxIcon::Error ? "error" : "none")};
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        if (!isBoxVariable(*entry))
            environment.push_back(*entry);
    for (auto& entry : added)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Only async-signal-safe calls from here to the exec. The box goes
        // when the thread waiting for it does (the launcher was ended).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        ::close_range(3, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program, argv, environment.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

} // namespace

void installWindowMessageBoxes()
{
    if (!hasDisplay())
        return;
    setMessageBoxPresenter([](const std::string& title, const std::string& text, MessageBoxIcon icon) {
        if (!showInOwnProcess(title, text, icon))
            showInThisProcess(title, text, icon);
    });
}

std::optional<int> runAsMessageBoxProcess()
{
    const char* title = std::getenv(boxTitleVariable);
    const char* text = std::getenv(boxTextVariable);
    const char* icon = std::getenv(boxIconVariable);
    if (!title || !text || !icon)
        return std::nullopt;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    const int shown = SDL_ShowSimpleMessageBox(std::strcmp(icon, "error") == 0 ? SDL_MESSAGEBOX_ERROR : 0, title, text,
                                               nullptr);
    SDL_Quit();
    return shown == 0 ? 0 : 1;
}

} // namespace orvendal::platform
