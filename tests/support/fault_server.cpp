/*
 * Runs the Python fault server as a child process and learns its port from the first line it
 * prints. The constructor pipes standard output for that line and sends standard error to a log,
 * whose text goes into the exception when the start fails.
 */
#include "support/fault_server.h"

#include "support/build_directory.h"

#include <filesystem>
#include <stdexcept>

namespace orvendal::test {
namespace {

std::filesystem::path scriptPath()
{
    return sourceDirectory() / "tests" / "support" / "fault_server.py";
}

// Debian's interpreter: its ssl module is the one the setup script installs.
std::string pythonProgram()
{
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

} // namespace

FaultServer::FaultServer(const CertificateFiles& certificate)
{
    auto log = logDirectory_.path() / "fault_server.log";
    ChildProcess::Options output;
    output.pipeStdout = true;
    output.stderrFile = log;
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{pythonProgram(), scriptPath().string(), "--cert", certificate.certificate.string(),
                                 "--key", certificate.privateKey.string()},
        output);
    auto line = process_->readLine(std::chrono::seconds(20));
    if (!line || line->rfind("port ", 0) != 0) {
        // Ends the process first, so that nothing more is written to the log while it is read.
        process_.reset();
        throw std::runtime_error("fault server did not start:\n" + readFile(log));
    }
    // "port " is five characters long: "port 40123" gives 40123.
    port_ = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
}

// Members are destroyed in reverse order, so the process ends before logDirectory_ goes.
FaultServer::~FaultServer() = default;

std::string FaultServer::url(std::string_view pathAndQuery, std::string_view host) const
{
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(pathAndQuery);
}

} // namespace orvendal::test
