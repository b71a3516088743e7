/*
 * Attaches the tests to servers that already run instead of starting any. Each server and the demo
 * CA file is found through an environment variable, and the first one that is unset or empty ends
 * the setup with an exception naming it.
 */
#include "support/transfer_servers.h"

#include <cstdlib>
#include <stdexcept>

namespace orvendal::test {
namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so it fails here under its own name.
    if (!value || !*value)
        throw std::runtime_error(std::string(name) + " is not set: run this test through wine-test-host --servers transfer");
    return value;
}

} // namespace

std::unique_ptr<TransferServers> startTransferServers()
{
    auto servers = std::make_unique<TransferServers>();
    servers->nginx = std::make_unique<AttachedNginx>(environment("ORVENDAL_TEST_NGINX"));
    servers->http1Only = std::make_unique<AttachedNginx>(environment("ORVENDAL_TEST_NGINX_HTTP1"));
    servers->untrusted = std::make_unique<AttachedNginx>(environment("ORVENDAL_TEST_NGINX_UNTRUSTED"));
    servers->wrongHost = std::make_unique<AttachedNginx>(environment("ORVENDAL_TEST_NGINX_WRONG_HOST"));
    servers->impostor = std::make_unique<AttachedNginx>(environment("ORVENDAL_TEST_NGINX_IMPOSTOR"));
    // The string behind c_str() lives until the whole statement ends, so the pointer is still
    // valid inside environment().
    for (const char* name : certificateCaseNames)
        servers->byCertificateCase[name] = std::make_unique<AttachedNginx>(environment(certificateCaseVariable(name).c_str()));
    servers->faults = std::make_unique<AttachedFaultServer>(
        static_cast<std::uint16_t>(std::stoi(environment("ORVENDAL_TEST_FAULT_SERVER"))));
    // An empty file is treated like an unreadable one.
    servers->demoCaPem = readFile(utf8Path(environment("ORVENDAL_TEST_DEMO_CA")));
    if (servers->demoCaPem.empty())
        throw std::runtime_error("the demo CA named by ORVENDAL_TEST_DEMO_CA cannot be read");
    return servers;
}

std::vector<std::pair<std::string, std::string>> transferServerEnvironment(const TransferServers&)
{
    return {};
}

} // namespace orvendal::test
