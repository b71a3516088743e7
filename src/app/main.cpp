// The launcher's entry: the uninstaller, or the single-instance guard, the
// window, the first patcher run and the main loop. Exit code 0 on every path.

#include "settings/build_settings.h"
#include "app/command_line.h"
#include "app/error_box.h"
#include "app/launcher.h"
#include "app/main_loop.h"
#include "settings/paths.h"
#include "settings/translation.h"
#include "patcher/elevated_changes.h"
#include "patcher/install_record.h"
#include "platform/gui/native_window.h"
#include "platform/gui/video.h"
#include "platform/gui/window_message_box.h"
#include "platform/file_system.h"
#include "platform/instance_guard.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/program_entry.h"
#include "platform/text_encoding.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace orvendal {
namespace {

// The box before anything is set up: the window system's when a display can
// be opened, otherwise only the log line every box leaves.
[[noreturn]] void endEarlyWithErrorBox(const std::string& text)
{
    try {
        platform::initVideo();
        platform::installWindowMessageBoxes();
    } catch (const std::exception&) {
    }
    endWithErrorBox(text);
}

// Another launcher holds the lock: bring its window forward, or tell the
// user when it does not answer (it is still starting, or in an error box).
[[noreturn]] void handOver(const platform::InstanceGuard& guard)
{
    if (guard.activateRunningInstance()) {
        platform::logLine("Another launcher is running; its window was brought to the front");
        platform::exitProcess(0);
    }
    endWithErrorBox(std::string(translate("Please close any previous instances of this program and try again.")));
}

// The log a player can send: beside the launcher, named after it, this run
// and the one before.
constexpr std::uint64_t logFileLimit = 1024 * 1024;

// Once this launcher is the one that runs: a second start must not turn the
// running launcher's log into the previous one.
void startLogFile()
{
    const LogFilePaths files = logFilePaths(moduleFilePath());
    const std::wstring directory = moduleDirectory();
    if (!mayChange(directory, files.current, LinkAtEnd::Followed) ||
        !mayChange(directory, files.previous, LinkAtEnd::NotFollowed)) {
        platform::logLine("No log file: a link leads out of the program directory");
        return;
    }
    if (!platform::startLogFile(files.current, files.previous, logFileLimit))
        platform::logLine("No log file: " + platform::nativePath(files.current) + " cannot be written");
}

PatcherEnvironment launcherEnvironment()
{
    PatcherEnvironment environment = PatcherEnvironment::forThisProcess();
    // Runs on the patcher thread, one run at a time. An empty message only
    // means that progress bars are shown, and a caption set again is no news.
    environment.onStatusMessage = [last = std::wstring()](const std::wstring& message) mutable {
        if (message.empty() || message == last)
            return;
        last = message;
        platform::logLine(platform::toUtf8(message));
    };
    return environment;
}

} // namespace

int programMain(std::wstring_view commandLine)
{
    platform::setDesktopClass(std::string(desktopClassName));
    CommandWord word = recognisedCommandWord(commandLine);
    // Every file the launcher changes lies in the directory of its own
    // executable; without that path they would resolve against the root of
    // the file system.
    if (moduleFilePath().empty())
        endEarlyWithErrorBox(std::string(translate("The launcher could not determine the folder it was started from, "
                                                   "so it cannot find the game. Nothing was changed.")));
    platform::logLine(platform::toUtf8(gameName) + " launcher v" + platform::toUtf8(launcherVersionText) +
                      " started in " + platform::nativePath(moduleDirectory()));
    if (word == CommandWord::Uninstall) {
        uninstall(moduleDirectory(), moduleFilePath(), {playerFiles.begin(), playerFiles.end()});
        return 0;
    }

    try {
        platform::initVideo();
        platform::installWindowMessageBoxes();
    } catch (const std::exception& e) {
        endWithErrorBox(std::string(translate(std::string_view(e.what()))));
    }

    // Kept for the life of the process: the system drops the lock when it ends.
    std::unique_ptr<platform::InstanceGuard> guard;
    if (word != CommandWord::IgnoreInstances) {
        guard = platform::InstanceGuard::forThisUser(instanceMutexName);
        if (!guard) {
            platform::logLine("No private runtime directory; starting without the instance lock");
        } else {
            switch (guard->lock()) {
            case platform::InstanceLockResult::Acquired:
                break;
            case platform::InstanceLockResult::HeldElsewhere:
                handOver(*guard);
            case platform::InstanceLockResult::Unavailable:
                platform::logLine("Instance lock " + guard->lockName() + " unavailable; starting without it");
                guard.reset();
                break;
            }
        }
    }

    startLogFile();

    try {
        // Lives until the process ends; never destroyed.
        LauncherOptions options;
        options.patcherEnvironment = launcherEnvironment();
        auto* launcher = new Launcher(std::move(options));
        platform::logLine("Window shown");
        if (guard && !guard->listen(&platform::NativeWindow::requestActivation))
            platform::logLine("Activation channel unavailable: a second start will not find this window");
        launcher->startPatcher(false);
        runMainLoop(*launcher);
    } catch (const std::exception& e) {
        endWithErrorBox(std::string(translate(std::string_view(e.what()))), guard.get());
    }
    // A run still in progress is abandoned with the process.
    platform::exitProcess(0);
}

} // namespace orvendal
