#include "run_options.h"

#include "settings/build_settings.h"
#include "platform/text_encoding.h"

namespace orvendal::run {

const char* usageText()
{
    return "usage: orvendal-run --dir DIR --server BASE_URL --key PUBLIC.pem [--key SECOND.pem]\n"
           "                    [--ca CA.pem] [--launcher PATH] [--repair] [--answer continue|stop]\n"
           "\n"
           "Runs one patcher run for the program directory DIR against the update server\n"
           "BASE_URL (the URL before \"/patch\"), trusting documents signed by the given\n"
           "public keys (the first key serves twice when only one is given) and, besides the\n"
           "system store, the certificates in CA.pem.\n"
           "\n"
           "  --launcher PATH   the launcher file a self-update replaces (default DIR/Orvendal.exe);\n"
           "                    after replacing it, it is started with -ignoreinstances\n"
           "  --repair          check every file even when the installed version is current\n"
           "  --answer A        answer to a failed-files report: continue or stop (default stop)\n"
           "\n"
           "Every caption and the final message are printed on standard output, one line each\n"
           "(a line break inside a message is written as \\n); a report is printed whole.\n"
           "Error boxes go to standard error.\n"
           "\n"
           "Exit status: 0 when the run finished well or the launcher was replaced; 8 to 12,\n"
           "the state the run ended in, otherwise; 1 for an unusable command line or files.\n";
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    ParsedCommandLine parsed;
    RunOptions options;
    bool haveDir = false;
    bool haveServer = false;
    bool haveAnswer = false;
    auto fail = [&](std::string error) {
        parsed.error = std::move(error);
        return parsed;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--help" || name == "-h") {
            parsed.helpRequested = true;
            return parsed;
        }
        if (name == "--repair") {
            options.repair = true;
            continue;
        }
        const bool takesValue = name == "--dir" || name == "--server" || name == "--key" || name == "--ca" ||
                                name == "--launcher" || name == "--answer";
        if (!takesValue)
            return fail("unknown argument '" + name + "'");
        if (i + 1 >= arguments.size() || arguments[i + 1].empty())
            return fail(name + " needs a value");
        const std::string& value = arguments[++i];

        if (name == "--dir") {
            if (haveDir)
                return fail("--dir given twice");
            haveDir = true;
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
    if (options.launcherPath.empty()) {
        std::string separator = options.programDirectory == "/" ? "" : "/";
        options.launcherPath = options.programDirectory + separator + platform::toUtf8(launcherExecutableName);
    }
    parsed.options = std::move(options);
    return parsed;
}

} // namespace orvendal::run
