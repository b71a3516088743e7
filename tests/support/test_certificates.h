#pragma once
// TLS certificates for loopback test servers, made once per test process.
//
//   const auto& certs = TestCertificates::get();
//   NginxServer server({.root = tree.path(), .certificate = certs.trusted()});
//   TransferOptions options{.extraCaBundle = certs.demoCaPem()};
//
// "Trusted" means issued by the build's demo CA ($ORVENDAL_BUILD_DIR/demo-keys/
// ca.pem and ca.key), which a launcher built without a deployment CA trusts
// besides the system store. Transfers in tests trust it only when they are
// given demoCaPem().

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "support/build_directory.h"
#include "support/temp_dir.h"

namespace orvendal::test {

struct CertificateFiles {
    std::filesystem::path certificate; // PEM
    std::filesystem::path privateKey;  // PEM, unencrypted
};

// A CA named CN=`name`, valid for two days: `name`.pem and `name`.key in
// `directory`. Throws std::runtime_error when openssl fails.
CertificateFiles makeCa(const std::filesystem::path& directory, const std::string& name);

// A TLS server certificate issued by `issuer` for `subjectAltName`
// ("DNS:localhost,IP:127.0.0.1"): `name`.pem and `name`.key in `directory`.
CertificateFiles makeServerCertificate(const std::filesystem::path& directory, const std::string& name,
                                       const CertificateFiles& issuer, const std::string& subjectAltName);

class TestCertificates {
public:
    // Made on first use, thread-safe; throws std::runtime_error when openssl
    // fails or the build has no demo CA key.
    static const TestCertificates& get();

    // For localhost, *.localhost, patch1.localhost, patch2.localhost and
    // 127.0.0.1, issued by the demo CA.
    const CertificateFiles& trusted() const { return trusted_; }
    // The same names, issued by a CA made for this process that nothing trusts.
    const CertificateFiles& untrusted() const { return untrusted_; }
    // Issued by the demo CA, but only for the host name "wrong-host.invalid".
    const CertificateFiles& wrongHost() const { return wrongHost_; }
    // The local names again, issued by an impostor of the demo CA: a CA with
    // the demo CA's name and serial number but a key of its own, which the
    // server sends along in its chain.
    const CertificateFiles& impostor() const { return impostor_; }

    // Certificates that test how host names and chains are judged, each for
    // a server reached as localhost, patch1.localhost or 127.0.0.1 and
    // issued by the demo CA (directly, or through an intermediate sent
    // along), by the names in certificateCaseNames (transfer_servers.h):
    //   ip-only                   subjectAltName IP:127.0.0.1 alone
    //   ip-as-dns-name            subjectAltName DNS:127.0.0.1
    //   wildcard-over-localhost   subjectAltName DNS:*.localhost
    //   cn-only                   CN=localhost, no subjectAltName
    //   cn-beside-other-names     CN=localhost, subjectAltName DNS:other.invalid
    //   client-auth-intermediate  the local names, through an intermediate CA
    //                             limited to client authentication
    //   server-auth-intermediate  the same through one limited to server authentication
    //   any-purpose-intermediate  the same through one for any purpose
    // Made on first use. Throws std::out_of_range for another name.
    const CertificateFiles& certificateCase(const std::string& name) const;

    const std::filesystem::path& demoCaCertificate() const { return demoCa_.certificate; }
    // The demo CA as PEM text (for TransferOptions::extraCaBundle or Deployment::extraCaBundle).
    const std::string& demoCaPem() const { return demoCaPem_; }

private:
    TestCertificates();

    TempDir directory_;
    CertificateFiles demoCa_;
    std::string demoCaPem_;
    CertificateFiles otherCa_;
    CertificateFiles trusted_;
    CertificateFiles untrusted_;
    CertificateFiles wrongHost_;
    CertificateFiles impostor_;
    mutable std::once_flag casesMade_;
    mutable std::map<std::string, CertificateFiles> cases_;
};

} // namespace orvendal::test
