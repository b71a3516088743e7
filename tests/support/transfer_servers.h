#pragma once
// The servers of the transfer tests: nginx serving the transfer tree over TLS
// with the trusted, the untrusted and the wrong-host certificate, once more
// speaking only HTTP/1.1, and the fault server. A Linux test starts them; a Windows test under Wine reaches
// those the Linux host started for it (wine-test-host --servers transfer)
// through the same calls.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#ifdef _WIN32
#include "support/attached_servers.h"
#else
#include "support/fault_server.h"
#include "support/nginx_server.h"
#endif

namespace orvendal::test {

#ifdef _WIN32
using TestNginx = AttachedNginx;
using TestFaultServer = AttachedFaultServer;
#else
using TestNginx = NginxServer;
using TestFaultServer = FaultServer;
#endif

// Byte i is i % 251, as the fault server's /bytes sends it.
std::string bytePattern(std::size_t size);

// The transfer tree holds manyFileCount files "patch/many/N.bin", N from 0,
// each manyFile(N) (8193 + N bytes: more than two seconds' worth at a rate
// of 4096, more than one at 8192).
inline constexpr int manyFileCount = 48;
std::string manyFile(int n);

// The servers with TestCertificates::certificateCase(name) certificates.
inline constexpr const char* certificateCaseNames[] = {
    "ip-only",        "ip-as-dns-name",           "wildcard-over-localhost",  "cn-only",
    "cn-beside-other-names", "client-auth-intermediate", "server-auth-intermediate", "any-purpose-intermediate"};

struct TransferServers {
    std::unique_ptr<TempDir> tree; // what nginx serves (held by whoever started it)
    std::unique_ptr<TestNginx> nginx;
    std::unique_ptr<TestNginx> http1Only; // the trusted certificate, no HTTP/2
    std::unique_ptr<TestNginx> untrusted;
    std::unique_ptr<TestNginx> wrongHost;
    std::unique_ptr<TestNginx> impostor; // TestCertificates::impostor()
    std::map<std::string, std::unique_ptr<TestNginx>> byCertificateCase; // certificateCaseNames
    std::unique_ptr<TestFaultServer> faults;
    std::string demoCaPem; // the CA that issued the trusted and the wrong-host certificate
};

// Linux: starts them; Windows: reaches those described in the environment.
// Throws std::runtime_error when that cannot be done.
std::unique_ptr<TransferServers> startTransferServers();

// The environment variable that describes the server of a certificate case
// to a Windows test.
std::string certificateCaseVariable(const std::string& name);

// Linux: the environment variables that describe `servers` to a Windows test.
std::vector<std::pair<std::string, std::string>> transferServerEnvironment(const TransferServers& servers);

} // namespace orvendal::test
