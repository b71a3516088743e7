/*
 * Starts the servers of the transfer tests on Linux and describes them as environment variables.
 * startTransferServers fills one directory tree, then starts the nginx instances that share it,
 * each differing in certificate or protocol, and the fault server. transferServerEnvironment turns
 * the running servers into text, with ports as numbers and paths in Windows form.
 */
#include "support/transfer_servers.h"

#include "support/test_certificates.h"
#include "support/wine.h"

namespace orvendal::test {
namespace {

// Three fields joined by semicolons: port, barrier port, access log.
std::string describe(const NginxServer& server)
{
    return std::to_string(server.port()) + ";" + std::to_string(server.barrierPort()) + ";"
        + windowsPath(server.accessLog());
}

} // namespace

std::unique_ptr<TransferServers> startTransferServers()
{
    const auto& certs = TestCertificates::get();
    auto servers = std::make_unique<TransferServers>();
    // `tree` is the first member of TransferServers and so is destroyed last, after the servers
    // that use it.
    servers->tree = std::make_unique<TempDir>();
    const TempDir& tree = *servers->tree;
    tree.write("patch/latest.txt", "[general]\nversion=3\n");
    tree.write("patch/empty.txt", "");
    // The length is given because a plain literal would end at its first zero byte and leave the
    // file empty.
    tree.write("patch/nul.bin", std::string("\0a\0\0b\xff\0", 7));
    tree.write("patch/big.bin", bytePattern(3 * 1024 * 1024 + 17));
    // A lone E9 byte is not valid UTF-8; on Linux utf8Path passes it through, so the file name
    // holds exactly that byte.
    tree.write("patch/3/files/dir with space/\xE9 latin.txt.gz", "latin-1 name");
    tree.write("patch/3/files/dir with space/\xC3\xA9 utf.txt.gz", "utf-8 name");
    for (int n = 0; n < manyFileCount; ++n)
        tree.write("patch/many/" + std::to_string(n) + ".bin", manyFile(n));
    servers->nginx = std::make_unique<NginxServer>(tree.path());
    NginxServer::Options http1Only{tree.path(), certs.trusted(), 0};
    http1Only.http2 = false;
    servers->http1Only = std::make_unique<NginxServer>(http1Only);
    servers->untrusted = std::make_unique<NginxServer>(NginxServer::Options{tree.path(), certs.untrusted(), 0});
    servers->wrongHost = std::make_unique<NginxServer>(NginxServer::Options{tree.path(), certs.wrongHost(), 0});
    servers->impostor = std::make_unique<NginxServer>(NginxServer::Options{tree.path(), certs.impostor(), 0});
    for (const char* name : certificateCaseNames)
        servers->byCertificateCase[name] =
            std::make_unique<NginxServer>(NginxServer::Options{tree.path(), certs.certificateCase(name), 0});
    servers->faults = std::make_unique<FaultServer>();
    servers->demoCaPem = certs.demoCaPem();
    return servers;
}

// Every server pointer is dereferenced unchecked, so `servers` must be fully started. The result
// is only text and does not keep the servers running.
std::vector<std::pair<std::string, std::string>> transferServerEnvironment(const TransferServers& servers)
{
    std::vector<std::pair<std::string, std::string>> environment{
        {"ORVENDAL_TEST_NGINX", describe(*servers.nginx)},
        {"ORVENDAL_TEST_NGINX_HTTP1", describe(*servers.http1Only)},
        {"ORVENDAL_TEST_NGINX_UNTRUSTED", describe(*servers.untrusted)},
        {"ORVENDAL_TEST_NGINX_WRONG_HOST", describe(*servers.wrongHost)},
        {"ORVENDAL_TEST_NGINX_IMPOSTOR", describe(*servers.impostor)},
        {"ORVENDAL_TEST_FAULT_SERVER", std::to_string(servers.faults->port())},
        {"ORVENDAL_TEST_DEMO_CA", windowsPath(TestCertificates::get().demoCaCertificate())},
    };
    for (const auto& [name, server] : servers.byCertificateCase)
        environment.emplace_back(certificateCaseVariable(name), describe(*server));
    return environment;
}

} // namespace orvendal::test
