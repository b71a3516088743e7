#include "platform/gui/window_message_box.h"

#include "platform/gui/sdl/unseen_driver.h"
#include "platform/gui/video.h"
#include "platform/log.h"
#include "platform/message_box.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvendal::platform {
namespace {

// The launcher started again to show one box runs under this name and reads
// the box from this descriptor, a socket that only the launcher sets up: no
// environment variable or command-line word makes a launcher show a box and
// exit, and a box text has no size limit.
constexpr const char* boxProcessName = "orvendal-message-box";
constexpr int boxDescriptor = 3;

// On the socket: the icon ('E' error, 'N' none), the title's length (4
// bytes, native order), the title, then the text up to the end.
std::string encodeBox(const std::string& title, const std::string& text, MessageBoxIcon icon)
{
    const auto titleLength = static_cast<std::uint32_t>(title.size());
    std::string bytes(1, icon == MessageBoxIcon::Error ? 'E' : 'N');
    bytes.append(reinterpret_cast<const char*>(&titleLength), sizeof titleLength);
    return bytes + title + text;
}

struct DecodedBox {
    std::string title;
    std::string text;
    bool error = false;
};

std::optional<DecodedBox> decodeBox(const std::string& bytes)
{
    std::uint32_t titleLength = 0;
    if (bytes.size() < 1 + sizeof titleLength || (bytes[0] != 'E' && bytes[0] != 'N'))
        return std::nullopt;
    std::memcpy(&titleLength, bytes.data() + 1, sizeof titleLength);
    const std::size_t titleStart = 1 + sizeof titleLength;
    if (bytes.size() - titleStart < titleLength)
        return std::nullopt;
    return DecodedBox{bytes.substr(titleStart, titleLength), bytes.substr(titleStart + titleLength), bytes[0] == 'E'};
}

bool sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// SDL shows an X11 box from a forked copy of the calling process, which then
// runs Xlib, the allocator and setlocale: in a process whose other threads
// may hold their locks at that moment (the update runs several transfers at
// once) the copy can hang before the box appears, and the run with it. So
// the box is shown by a fresh, single-threaded start of the launcher's own
// executable; the forked child here only executes it. True when the box
// process reported a button pressed.
bool showInOwnProcess(const std::string& title, const std::string& text, MessageBoxIcon icon)
{
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return false;
    char program[] = "/proc/self/exe";
    std::string name = boxProcessName;
    char* argv[] = {name.data(), nullptr};
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    if (child < 0) {
        ::close(sockets[0]);
        ::close(sockets[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here to the exec. The box goes
        // with the launcher: the parent's death signals the box process,
        // which then ends its whole group (SDL shows the box from a child
        // of its own).
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        if (sockets[1] == boxDescriptor)
            ::fcntl(boxDescriptor, F_SETFD, 0);
        else if (::dup2(sockets[1], boxDescriptor) != boxDescriptor)
            ::_exit(127);
        ::close_range(boxDescriptor + 1, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program, argv, environ);
        ::_exit(127);
    }
    ::close(sockets[1]);
    // A box process that could not start ends the socket: the send fails
    // and the exit status says why. The end of the sending tells the box
    // process that it has the whole box; the socket stays open for its
    // answer to why it showed none.
    sendAll(sockets[0], encodeBox(title, text, icon));
    ::shutdown(sockets[0], SHUT_WR);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            ::close(sockets[0]);
            return false;
        }
    }
    // Written before the box process ended, so it is all there now.
    char reason[1024];
    const ssize_t n = ::recv(sockets[0], reason, sizeof reason, MSG_DONTWAIT);
    ::close(sockets[0]);
    const std::string why = n > 0 ? std::string(reason, static_cast<std::size_t>(n)) : std::string();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        logLine("The message box could not be shown: the launcher could not start itself to show it");
    else if (WIFEXITED(status))
        logLine("The message box could not be shown: " + (why.empty() ? "its process" : why + "; its process") +
                " ended with exit code " + std::to_string(WEXITSTATUS(status)));
    else if (WIFSIGNALED(status))
        logLine("The message box process was ended by signal " + std::to_string(WTERMSIG(status)) +
                (why.empty() ? "" : " (" + why + ")"));
    return false;
}

// The box process's word to its launcher on why it shows no box (see
// showInOwnProcess, which logs it), and its exit code.
int boxNotShown(const std::string& why)
{
    sendAll(boxDescriptor, why);
    return 1;
}

// The box process's end when its launcher ended: the whole group, the box
// SDL shows from a child of its own included.
extern "C" void endBoxGroup(int)
{
    if (::getpgrp() == ::getpid())
        ::kill(0, SIGKILL);
    ::_exit(1);
}

std::string readToEnd(int fd)
{
    std::string bytes;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

} // namespace

void installWindowMessageBoxes()
{
    if (!hasDisplay())
        return;
    // A box that cannot be shown has still been logged by showMessageBox;
    // the process never falls back to SDL's forked box (see showInOwnProcess).
    setMessageBoxPresenter([](const std::string& title, const std::string& text, MessageBoxIcon icon) {
        if (showInOwnProcess(title, text, icon))
            logLine(messageBoxAnsweredLine + title);
    });
}

std::optional<int> runAsMessageBoxProcess(const char* programName)
{
    struct stat box {};
    if (!programName || std::strcmp(programName, boxProcessName) != 0 || ::fstat(boxDescriptor, &box) != 0 ||
        !S_ISSOCK(box.st_mode))
        return std::nullopt;
    struct sigaction ending {};
    ending.sa_handler = endBoxGroup;
    ::sigaction(SIGTERM, &ending, nullptr);
    const auto decoded = decodeBox(readToEnd(boxDescriptor));
    if (!decoded)
        return boxNotShown("the box it was handed is not whole");
    // SDL's own handlers would turn the launcher's end into a quit event
    // that a message box never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return boxNotShown(std::string("SDL_Init failed: ") + SDL_GetError());
    if (const auto unseen = unaskedHeadlessDriver()) {
        SDL_Quit();
        return boxNotShown("SDL_Init failed: " + *unseen);
    }
    const int shown = SDL_ShowSimpleMessageBox(decoded->error ? SDL_MESSAGEBOX_ERROR : 0, decoded->title.c_str(),
                                               decoded->text.c_str(), nullptr);
    const std::string error = SDL_GetError();
    SDL_Quit();
    return shown == 0 ? 0 : boxNotShown("SDL_ShowSimpleMessageBox failed: " + error);
}

} // namespace orvendal::platform
