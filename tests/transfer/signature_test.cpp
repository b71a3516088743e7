/*
 * Puts documents, signatures and keys through verifyWithKey, which is given one key, and
 * verifySignature, which is given a Deployment with two. All signatures are read from prepared
 * files through the Signatures fixture, so nothing is signed while the tests run. Refusals are set
 * beside cases that must be accepted, so that a verifier refusing everything fails as well. The
 * tests share no changing state and can run in any order.
 */
#include "transfer/signature.h"

#include "settings/deployment.h"
#include "support/build_directory.h"
#include "transfer/signature_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::fileList;
using test::Signatures;
using test::versionDocument;

// Two lower-case digits for each byte, the high half first: the byte 0xA7 becomes "a7", and a
// signature of 256 bytes becomes 512 characters.
std::string hex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // Taken as unsigned because a plain char may be signed: 0xFF would then be -1, and the shift
    // would give a negative index into digits.
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

TEST_F(Signatures, VerifyWithKeyAcceptsOnlyTheExactDocumentUnderItsKey)
{
    const std::string signature = Signatures::signature("first", "version");
    // A 2048-bit RSA signature fills 256 bytes. The test stops here on any other size, since a
    // damaged fixture would be refused anyway and the refusals below would prove nothing.
    ASSERT_EQ(signature.size(), 256u);
    const std::string asBase64 = test::readFile(fixtures() / "version.by-first.sig.base64");
    ASSERT_FALSE(asBase64.empty());
    std::string flipped = versionDocument;
    // Turns the 'v' of "game_version" into 'w' and leaves the length as it was, so only the
    // content can give the change away.
    flipped[5] ^= 0x01;
    std::string lastBitFlipped = signature;
    lastBitFlipped.back() ^= 0x01;
    // The scheme is part of the document name here, so this reads version.sha512.by-first.sig.
    const std::string sha512 = Signatures::signature("first", "version.sha512");
    const std::string pss = Signatures::signature("first", "version.pss");
    // Both have the length of the accepted signature, so neither can be refused for its size
    // alone.
    ASSERT_EQ(sha512.size(), 256u);
    ASSERT_EQ(pss.size(), 256u);
    std::string lfOnly = versionDocument;
    // Searches from the start again after each removal until no carriage return is left; the three
    // line ends of the document become bare line feeds.
    for (std::size_t at; (at = lfOnly.find('\r')) != std::string::npos;)
        lfOnly.erase(at, 1);

    struct Case {
        const char* what;
        std::string document;
        std::string signature;
        std::string key;
        bool expected;
    };
    // The first row is the only one accepted. Every other row replaces just one of its three
    // inputs, so a wrong answer points to that input.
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
        {"private key in place of the public key", versionDocument, signature, privateKeyText("first"), false},
        // Valid signatures by the right key, in schemes the documents are not signed in.
        {"right key, SHA-512 digest", versionDocument, sha512, publicKey("first"), false},
        {"right key, PSS padding", versionDocument, pss, publicKey("first"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifyWithKey(c.document, c.signature, c.key), c.expected) << c.what;
}

TEST_F(Signatures, VerifyWithKeyTakesAnyBytes)
{
    // The documents include an empty one, one of 3 MiB and one with NUL bytes. Code that stopped
    // at the first NUL would see 6 of the binary document's 18 bytes.
    for (const auto& document : test::signedDocuments()) {
        const std::string signature = Signatures::signature("second", document.name);
        EXPECT_TRUE(verifyWithKey(document.bytes, signature, publicKey("second"))) << document.name;
        // One more byte must break every signature, even that of the empty document, which becomes
        // a single space.
        EXPECT_FALSE(verifyWithKey(document.bytes + " ", signature, publicKey("second"))) << document.name;
    }
}

TEST_F(Signatures, VerifyWithKeyRefusesKeysThatAreNotRsa)
{
    // The EC key verifies its own signature in OpenSSL, but only RSA keys are trusted.
    const std::string signature = Signatures::signature("ec", "version");
    // Without this, an empty signature could be the reason for the refusal instead of the kind of
    // key.
    ASSERT_FALSE(signature.empty());
    EXPECT_FALSE(verifyWithKey(versionDocument, signature, publicKey("ec")));
    EXPECT_FALSE(verifyWithKey(versionDocument, Signatures::signature("first", "version"), publicKey("ec")));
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
    // Every signature is over the same document, so only the signer and the two key slots decide.
    // A broken or empty key counts as one that does not match: it must neither end the search
    // before the second key nor spoil a match by the first.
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
        // Built anew for each row, so no key of the row before stays behind.
        Deployment deployment;
        deployment.firstPublicKey = c.firstKey;
        deployment.secondPublicKey = c.secondKey;
        EXPECT_EQ(verifySignature(versionDocument, Signatures::signature(c.signer, "version"), deployment), c.expected)
            << c.what;
    }
}

TEST_F(Signatures, EachDocumentNeedsItsOwnSignature)
{
    Deployment deployment;
    deployment.firstPublicKey = publicKey("first");
    deployment.secondPublicKey = publicKey("second");
    // The key that signed the list is also a trusted key for the version document, so the second
    // check can fail only because the content differs.
    const std::string listSignature = Signatures::signature("first", "list");
    EXPECT_TRUE(verifySignature(fileList, listSignature, deployment));
    EXPECT_FALSE(verifySignature(versionDocument, listSignature, deployment));
}

TEST_F(Signatures, TheBuildsKeysAcceptTheDeploymentsSignatures)
{
    const fs::path keys = test::buildDirectory() / "demo-keys";
    const Deployment& builtIn = Deployment::builtIn();
    // Both public keys must equal the demo ones byte for byte. If either differs, the demo
    // signatures cannot both be expected to verify, and the skip leaves the test before any check.
    if (test::readFile(keys / "first.pem") != builtIn.firstPublicKey
        || test::readFile(keys / "second.pem") != builtIn.secondPublicKey)
        GTEST_SKIP() << "the build was configured with the deployment's own keys";
    // Signed with the build's demo private keys when the fixtures were made.
    for (const char* signer : {"demo-first", "demo-second"})
        EXPECT_TRUE(verifySignature(versionDocument, Signatures::signature(signer, "version"), builtIn)) << signer;
    // The third signer's key is in neither slot, which shows that the built-in keys do not accept
    // just any well-formed signature.
    EXPECT_FALSE(verifySignature(versionDocument, Signatures::signature("third", "version"), builtIn));
}

} // namespace
} // namespace orvendal
