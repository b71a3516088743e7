/*
 * Turns the command line into either a filled set of options, a request for help or one error
 * message, and builds the help text that goes with it. The parser makes a single pass over the
 * arguments and stops at the first one it cannot accept. What depends on several options, such as
 * the required ones and the default launcher path, is settled after that pass, so options may come
 * in any order. Nothing here prints or opens a file: the caller does both with the result.
 */
#include "run_options.h"

#include "settings/build_settings.h"
#include "settings/channel.h"
#include "settings/deployment.h"
#include "platform/text_encoding.h"

namespace orvendal::run {

// The exit statuses in the text are written by hand, while main returns the number of the final
// PatcherState, so a change to those numbers has to be repeated here.
const char* usageText()
{
    // Built on the first call, because some defaults come from build settings, and static so that
    // the returned pointer stays valid after the function ends.
    static const std::string text = "usage: orvendal-run --dir DIR --server BASE_URL --key PUBLIC.pem [--key SECOND.pem]\n"
           "                    [--ca CA.pem] [--launcher PATH] [--repair] [--answer continue|stop]\n"
           "                    [--files-at-once N] [--max-rate BYTES_PER_SECOND] [--channel NAME]\n"
           "\n"
           "Runs one patcher run for the program directory DIR against the update server\n"
           "BASE_URL (the URL before \"/patch\"), trusting documents signed by the given\n"
           "public keys (the first key serves twice when only one is given) and, besides the\n"
           "system store, the certificates in CA.pem.\n"
           "\n"
           "  --launcher PATH   the launcher file a self-update replaces (default DIR/" +
           platform::toUtf8(launcherExecutableName) + ");\n"
           "                    it is replaced but never started: the run ends there (exit status 3)\n"
           "  --repair          check every file even when the installed version is current\n"
           "  --answer A        answer to a failed-files report: continue or stop (default stop)\n"
           "  --files-at-once N files the update verifies and unpacks at once, 1 to 99\n"
           "                    (1: one after another, in list order; default " +
           std::to_string(fileUpdateConcurrency) + ")\n"
           "  --max-rate B      download at most B bytes a second, all transfers together\n"
           "                    (default: no limit; the window's own limit is not read)\n"
           "  --channel NAME    read the channel NAME: BASE_URL/patch/channels/NAME/ instead of\n"
           "                    BASE_URL/patch/ (the chunk store stays BASE_URL/patch/chunks/),\n"
           "                    whatever branch the player chose; default the branch chosen in\n"
           "                    DIR/branch.txt, else " +
           (Deployment::builtIn().channel.empty() ? std::string("none, as this build's launcher")
                                                  : "this build's channel, " + Deployment::builtIn().channel) +
           "\n"
           "\n"
           "Every caption and the final message are printed on standard output, one line each\n"
           "(a line break inside a message is written as \\n); a report is printed whole.\n"
           "Error boxes go to standard error.\n"
           "\n"
           "Exit status:\n"
           "   0  the run finished well (the game is up to date)\n"
           "   1  unusable command line, key or CA file\n"
           "   3  the launcher file was replaced by the published launcher, which was not\n"
           "      started; the game files were not looked at (the new launcher does that)\n"
           "   8  could not connect to the update server (or its version document is not\n"
           "      signed by a given key)\n"
           "   9  the file list could not be loaded or verified\n"
           "  10  some local files could not be checked\n"
           "  11  some files could not be downloaded\n"
           "  12  some files could not be written here (in use, no access, not enough disk\n"
           "      space, or the code page of published names is missing)\n";
    return text.c_str();
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    ParsedCommandLine parsed;
    RunOptions options;
    bool haveDir = false;
    bool haveServer = false;
    // "stop" is stored as false, which is also the default, so the field alone cannot show that
    // --answer was already given.
    bool haveAnswer = false;
    bool haveChannel = false;
    // Returns a copy of the result with only the error set; the options read so far stay in the
    // local variable and never reach the caller.
    auto fail = [&](std::string error) {
        parsed.error = std::move(error);
        return parsed;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Help wins over whatever follows it, but an error earlier on the line is reported first.
        if (name == "--help" || name == "-h") {
            parsed.helpRequested = true;
            return parsed;
        }
        if (name == "--repair") {
            options.repair = true;
            continue;
        }
        // An option named here needs its own branch below, since the last branch takes whatever is
        // left as --answer.
        const bool takesValue = name == "--dir" || name == "--server" || name == "--key" || name == "--ca" ||
                                name == "--launcher" || name == "--answer" || name == "--files-at-once" ||
                                name == "--max-rate" || name == "--channel";
        if (!takesValue)
            return fail("unknown argument '" + name + "'");
        // As empty values are refused here, an empty caFile or launcherPath below can only mean
        // that the option has not been given. A value that looks like an option is accepted:
        // "--dir --repair" names a directory "--repair".
        if (i + 1 >= arguments.size() || arguments[i + 1].empty())
            return fail(name + " needs a value");
        // Steps over the value too, so that the loop does not read it as the next option.
        const std::string& value = arguments[++i];

        if (name == "--dir") {
            if (haveDir)
                return fail("--dir given twice");
            haveDir = true;
            // "/srv/game//" becomes "/srv/game", while "/" keeps its only character.
            options.programDirectory = value;
            // Local paths are the directory, a separator and a name.
            while (options.programDirectory.size() > 1
                   && (options.programDirectory.back() == '/' || options.programDirectory.back() == '\\'))
                options.programDirectory.pop_back();
        } else if (name == "--server") {
            if (haveServer)
                return fail("--server given twice");
            haveServer = true;
            options.baseUrl = value;
        } else if (name == "--key") {
            if (options.keyFiles.size() == 2)
                return fail("--key given more than twice");
            options.keyFiles.push_back(value);
        } else if (name == "--ca") {
            if (!options.caFile.empty())
                return fail("--ca given twice");
            options.caFile = value;
        } else if (name == "--launcher") {
            if (!options.launcherPath.empty())
                return fail("--launcher given twice");
            options.launcherPath = value;
        } else if (name == "--channel") {
            if (haveChannel)
                return fail("--channel given twice");
            haveChannel = true;
            if (!isChannelName(value))
                return fail("--channel must be 1 to " + std::to_string(maxChannelNameLength) +
                            " letters a-z, digits and '-', not '" + value + "'");
            options.channel = value;
        } else if (name == "--files-at-once") {
            // Zero is refused as a value, so anything else means an earlier --files-at-once.
            if (options.filesAtOnce != 0)
                return fail("--files-at-once given twice");
            // Digits only and at most two of them, so stoi can neither throw nor exceed 99: "07"
            // gives 7, while "100" and "+5" become 0 and are refused below.
            const bool number = value.size() <= 2 && value.find_first_not_of("0123456789") == std::string::npos;
            options.filesAtOnce = number ? std::stoi(value) : 0;
            if (options.filesAtOnce < 1)
                return fail("--files-at-once must be a number from 1 to 99, not '" + value + "'");
        } else if (name == "--max-rate") {
            if (options.maxRate != 0)
                return fail("--max-rate given twice");
            // Twelve digits, at most 999999999999, fit in 64 bits, so stoll cannot overflow.
            const bool number = value.size() <= 12 && value.find_first_not_of("0123456789") == std::string::npos;
            options.maxRate = number ? std::stoll(value) : 0;
            if (options.maxRate < 1)
                return fail("--max-rate must be a number of bytes a second from 1 on, not '" + value + "'");
        } else {
            if (haveAnswer)
                return fail("--answer given twice");
            if (value != "continue" && value != "stop")
                return fail("--answer must be 'continue' or 'stop', not '" + value + "'");
            haveAnswer = true;
            options.answerContinue = value == "continue";
        }
    }

    if (!haveDir)
        return fail("--dir is missing");
    if (!haveServer)
        return fail("--server is missing");
    if (options.keyFiles.empty())
        return fail("--key is missing");
    // Has to wait until the loop is over, because --dir may come after other options.
    if (options.launcherPath.empty()) {
        // The root already ends in its separator, and a second one would make the path start with
        // "//".
        std::string separator = options.programDirectory == "/" ? "" : "/";
        options.launcherPath = options.programDirectory + separator + platform::toUtf8(launcherExecutableName);
    }
    // The only place where the result receives options, reached once every check has passed.
    parsed.options = std::move(options);
    return parsed;
}

} // namespace orvendal::run
