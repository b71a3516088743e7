#pragma once
// Keys and signatures made with the openssl tool (prepared fixtures of kind
// "signatures", see support/fixture_makers.h), read by the signature tests
// on both systems.

#include "support/prepared_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvendal::test {

inline const std::string versionDocument = "game_version=7\r\nlauncher_version=102\r\nlauncher_size=1048576\r\n";
inline const std::string fileList = "system/Velquin.exe 1000 400 0A1B2C3D "
                                    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n";

struct NamedDocument {
    const char* name;
    std::string bytes;
};

// Every document the fixtures sign, with each signer's key.
inline std::vector<NamedDocument> signedDocuments()
{
    return {
        {"version", versionDocument},
        {"list", fileList},
        {"empty", ""},
        {"binary", std::string("binary\0with\0NULs\xFF\xFE", 18)},
        {"large", std::string(3 << 20, 'x')},
    };
}

// RSA-2048 keys, and one EC key that only OpenSSL would accept on its own.
inline const std::vector<std::string> rsaSigners = {"first", "second", "third"};
inline const std::string ecSigner = "ec";

class Signatures : public ::testing::Test {
protected:
    static std::filesystem::path fixtures() { return preparedFixtures("signatures"); }
    // The PEM public key of `signer`.
    static std::string publicKey(const std::string& signer) { return readFile(fixtures() / (signer + ".pem")); }
    // The private key file's text.
    static std::string privateKeyText(const std::string& signer) { return readFile(fixtures() / (signer + ".key")); }
    // The document named `document` signed by `signer`, as the signature file holds it.
    static std::string signature(const std::string& signer, const std::string& document)
    {
        return readFile(fixtures() / (document + ".by-" + signer + ".sig"));
    }
};

} // namespace orvendal::test
