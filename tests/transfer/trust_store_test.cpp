// The trust store finds the system's anchors wherever the transfer library
// was built to look: a bundle file, a hashed directory, both, or OpenSSL's
// own defaults; beside a directory the bundle is parsed only for a chain the
// directory does not vouch for. Checked by building real chains with OpenSSL,
// through the same verification the TLS library calls.

#include "transfer/curl/trust_store.h"

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TestCertificates;

// True when the server certificate chains up to an anchor of `store`.
bool verifies(const TrustStore* store, const fs::path& certificate)
{
    if (!store)
        return false;
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(certificate.c_str(), "r"), &std::fclose);
    std::unique_ptr<X509, decltype(&X509_free)> leaf(PEM_read_X509(file.get(), nullptr, nullptr, nullptr), &X509_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                           &X509_STORE_CTX_free);
    if (!leaf || !context || X509_STORE_CTX_init(context.get(), store->store(), leaf.get(), nullptr) != 1)
        return false;
    return store->verify(context.get()) == 1;
}

// A hashed certificate directory holding `certificates`, laid out by openssl rehash.
void makeHashedDirectory(const fs::path& directory, const std::vector<fs::path>& certificates)
{
    fs::create_directories(directory);
    for (const fs::path& certificate : certificates)
        fs::copy_file(certificate, directory / certificate.filename());
    std::string output;
    ASSERT_EQ(test::runCommand({"openssl", "rehash", directory.string()}, &output), 0) << output;
}

TEST(TrustStore, SystemAnchorsComeFromTheBundleTheDirectoryOrBoth)
{
    const auto& certificates = TestCertificates::get();
    TempDir scratch;
    const fs::path caCopy = scratch.path() / "ca-copy" / "demo-ca.pem";
    fs::create_directories(caCopy.parent_path());
    fs::copy_file(certificates.demoCaCertificate(), caCopy);
    makeHashedDirectory(scratch.path() / "hashed", {caCopy});
    fs::create_directories(scratch.path() / "empty");
    const std::string bundle = caCopy.string();
    const std::string hashed = (scratch.path() / "hashed").string();
    const std::string empty = (scratch.path() / "empty").string();
    const std::string missing = (scratch.path() / "missing.pem").string();

    struct Case {
        const char* name;
        SystemTrustAnchors system;
        bool trusted;
        bool bundleHeldBack; // once the trusted certificate has been judged
    };
    const Case cases[] = {
        {"bundle file only", {bundle, ""}, true, false},
        {"hashed directory only", {"", hashed}, true, false},
        {"both", {bundle, hashed}, true, true},
        {"a missing bundle beside the directory", {missing, hashed}, true, true},
        {"the bundle beside a directory without it", {bundle, empty}, true, false},
        {"a directory without the CA", {"", empty}, false, false},
        {"a missing bundle", {missing, ""}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrustStore* store = sharedTrustStore(c.system, "");
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(verifies(store, certificates.trusted().certificate), c.trusted);
        // A chain the directory vouches for needs nothing of the bundle;
        // one it does not is judged with the bundle too.
        EXPECT_EQ(store->holdsBackBundle(), c.bundleHeldBack);
        // Nothing vouches for a certificate from another CA, with the bundle
        // loaded or not.
        EXPECT_FALSE(verifies(store, certificates.untrusted().certificate));
        EXPECT_EQ(verifies(store, certificates.trusted().certificate), c.trusted);
        // Built once: the same locations give the same store.
        EXPECT_EQ(sharedTrustStore(c.system, ""), store);
    }

    // The extra bundle adds to whatever the system holds.
    const TrustStore* withExtra = sharedTrustStore({"", empty}, certificates.demoCaPem());
    EXPECT_TRUE(verifies(withExtra, certificates.trusted().certificate));
    EXPECT_EQ(sharedTrustStore({"", empty}, "-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n"),
              nullptr);
}

// A transfer library built without any location leaves it to OpenSSL's
// defaults, which the system may point elsewhere with SSL_CERT_DIR.
TEST(TrustStore, WithoutLocationsOpenSslDefaultsApply)
{
    const auto& certificates = TestCertificates::get();
    TempDir scratch;
    const fs::path caCopy = scratch.path() / "demo-ca.pem";
    fs::copy_file(certificates.demoCaCertificate(), caCopy);
    makeHashedDirectory(scratch.path() / "hashed", {caCopy});
    ::setenv("SSL_CERT_DIR", (scratch.path() / "hashed").c_str(), 1);
    const TrustStore* store = sharedTrustStore({"", ""}, "");
    ::unsetenv("SSL_CERT_DIR");
    EXPECT_TRUE(verifies(store, certificates.trusted().certificate));
}

} // namespace
} // namespace orvendal
