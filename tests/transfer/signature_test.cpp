#include "transfer/signature.h"

#include "settings/deployment.h"
#include "support/temp_dir.h"
#include "transfer/shell_command.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/err.h>
#include <string>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::commandOutput;
using test::shellQuoted;

// Keys made with the openssl tool for this run, and signatures made with it.
class Signatures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<test::TempDir>();
        for (const char* name : {"first", "second", "third"})
            makeKey(name, "-algorithm RSA -pkeyopt rsa_keygen_bits:2048");
        makeKey("ec", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256");
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static fs::path path(const std::string& name) { return dir_->path() / name; }

    static void makeKey(const std::string& name, const std::string& options)
    {
        commandOutput("openssl genpkey " + options + " -out " + shellQuoted(path(name + ".key").string()));
        commandOutput("openssl pkey -in " + shellQuoted(path(name + ".key").string()) + " -pubout -out "
                      + shellQuoted(path(name + ".pem").string()));
    }

    // The PEM public key of `name`.
    static std::string publicKey(const std::string& name) { return test::readFile(path(name + ".pem")); }

    // `document` signed with the private key file `key`, as the signature file holds it.
    static std::string signWith(const fs::path& key, const std::string& document)
    {
        fs::path documentPath = dir_->write("document", document);
        commandOutput("openssl dgst -sha256 -sign " + shellQuoted(key.string()) + " -out "
                      + shellQuoted(path("document.sig").string()) + " " + shellQuoted(documentPath.string()));
        return test::readFile(path("document.sig"));
    }
    static std::string sign(const std::string& name, const std::string& document)
    {
        return signWith(path(name + ".key"), document);
    }

    static std::unique_ptr<test::TempDir> dir_;
};

std::unique_ptr<test::TempDir> Signatures::dir_;

const std::string versionDocument = "game_version=7\r\nlauncher_version=102\r\nlauncher_size=1048576\r\n";
const std::string fileList = "system/Velquin.exe 1000 400 0A1B2C3D "
                             "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n";

std::string hex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

TEST_F(Signatures, VerifyWithKeyAcceptsOnlyTheExactDocumentUnderItsKey)
{
    const std::string signature = sign("first", versionDocument);
    ASSERT_EQ(signature.size(), 256u);
    const std::string asBase64 = commandOutput("openssl base64 -in " + shellQuoted(path("document.sig").string()));
    std::string flipped = versionDocument;
    flipped[5] ^= 0x01;
    std::string lastBitFlipped = signature;
    lastBitFlipped.back() ^= 0x01;
    std::string lfOnly = versionDocument;
    for (std::size_t at; (at = lfOnly.find('\r')) != std::string::npos;)
        lfOnly.erase(at, 1);

    struct Case {
        const char* what;
        std::string document;
        std::string signature;
        std::string key;
        bool expected;
    };
    const Case cases[] = {
        {"signed document", versionDocument, signature, publicKey("first"), true},
        {"other RSA key", versionDocument, signature, publicKey("second"), false},
        {"line feed added", versionDocument + "\n", signature, publicKey("first"), false},
        {"line ends changed", lfOnly, signature, publicKey("first"), false},
        {"one byte changed", flipped, signature, publicKey("first"), false},
        {"last byte missing", versionDocument.substr(0, versionDocument.size() - 1), signature, publicKey("first"), false},
        {"signature for another document", fileList, signature, publicKey("first"), false},
        {"one signature bit changed", versionDocument, lastBitFlipped, publicKey("first"), false},
        {"signature as base64", versionDocument, asBase64, publicKey("first"), false},
        {"signature as hex", versionDocument, hex(signature), publicKey("first"), false},
        {"signature with a line feed", versionDocument, signature + "\n", publicKey("first"), false},
        {"signature cut short", versionDocument, signature.substr(0, 255), publicKey("first"), false},
        {"empty signature", versionDocument, "", publicKey("first"), false},
        {"empty key", versionDocument, signature, "", false},
        {"key that is not PEM", versionDocument, signature, "not a key", false},
        {"PEM cut short", versionDocument, signature, publicKey("first").substr(0, 200), false},
        {"private key in place of the public key", versionDocument, signature,
         test::readFile(path("first.key")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifyWithKey(c.document, c.signature, c.key), c.expected) << c.what;
}

TEST_F(Signatures, VerifyWithKeyTakesAnyBytes)
{
    const std::string documents[] = {
        "",
        std::string("binary\0with\0NULs\xFF\xFE", 18),
        std::string(3 << 20, 'x'),
    };
    for (const auto& document : documents) {
        EXPECT_TRUE(verifyWithKey(document, sign("second", document), publicKey("second"))) << document.size();
        EXPECT_FALSE(verifyWithKey(document + " ", sign("second", document), publicKey("second")));
    }
}

TEST_F(Signatures, VerifyWithKeyRefusesKeysThatAreNotRsa)
{
    // The EC key verifies its own signature in OpenSSL, but only RSA keys are trusted.
    const std::string signature = sign("ec", versionDocument);
    EXPECT_FALSE(verifyWithKey(versionDocument, signature, publicKey("ec")));
    EXPECT_FALSE(verifyWithKey(versionDocument, sign("first", versionDocument), publicKey("ec")));
}

TEST_F(Signatures, VerifySignatureTriesTheSecondKeyAfterTheFirst)
{
    const std::string first = publicKey("first");
    const std::string second = publicKey("second");
    struct Case {
        const char* what;
        std::string signer;
        std::string firstKey;
        std::string secondKey;
        bool expected;
    };
    const Case cases[] = {
        {"first key", "first", first, second, true},
        {"second key after the first rejects", "second", first, second, true},
        {"third key", "third", first, second, false},
        {"first key while the second is broken", "first", first, "broken", true},
        {"second key while the first is broken", "second", "broken", second, true},
        {"second key while the first is empty", "second", "", second, true},
        {"neither key matches", "first", second, publicKey("third"), false},
        {"no keys", "first", "", "", false},
        {"an EC signer among RSA keys", "ec", first, second, false},
    };
    for (const auto& c : cases) {
        Deployment deployment;
        deployment.firstPublicKey = c.firstKey;
        deployment.secondPublicKey = c.secondKey;
        EXPECT_EQ(verifySignature(versionDocument, sign(c.signer, versionDocument), deployment), c.expected)
            << c.what;
    }
}

TEST_F(Signatures, EachDocumentNeedsItsOwnSignature)
{
    Deployment deployment;
    deployment.firstPublicKey = publicKey("first");
    deployment.secondPublicKey = publicKey("second");
    const std::string listSignature = sign("first", fileList);
    EXPECT_TRUE(verifySignature(fileList, listSignature, deployment));
    EXPECT_FALSE(verifySignature(versionDocument, listSignature, deployment));
}

TEST_F(Signatures, FailuresLeaveNoErrorsForLaterCalls)
{
    ERR_clear_error();
    const std::string signature = sign("first", versionDocument);
    EXPECT_FALSE(verifyWithKey(versionDocument, signature, "not a key"));
    EXPECT_EQ(ERR_peek_error(), 0u);
    EXPECT_FALSE(verifyWithKey(versionDocument + "x", signature, publicKey("first")));
    EXPECT_EQ(ERR_peek_error(), 0u);
    EXPECT_FALSE(verifyWithKey(versionDocument, signature.substr(1), publicKey("first")));
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(Signatures, TheBuildsKeysAcceptTheDeploymentsSignatures)
{
    const char* buildDir = std::getenv("ORVENDAL_BUILD_DIR");
    ASSERT_NE(buildDir, nullptr);
    const fs::path keys = fs::path(buildDir) / "demo-keys";
    const Deployment& builtIn = Deployment::builtIn();
    if (test::readFile(keys / "first.pem") != builtIn.firstPublicKey
        || test::readFile(keys / "second.pem") != builtIn.secondPublicKey)
        GTEST_SKIP() << "the build was configured with the deployment's own keys";
    for (const char* name : {"first.key", "second.key"})
        EXPECT_TRUE(verifySignature(versionDocument, signWith(keys / name, versionDocument), builtIn))
            << name;
    EXPECT_FALSE(verifySignature(versionDocument, sign("third", versionDocument), builtIn));
}

} // namespace
} // namespace orvendal
