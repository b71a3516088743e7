/*
 * Creates fixture files for tests: signatures, compressed files and checksums by running openssl,
 * gzip and sha256sum, and a directory link through the standard library. makeFixtures picks one
 * maker by its kind, and each writes below the given directory. The external programs run through
 * tool, which turns a failure into an exception, so a maker stops at its first failed step. Plain
 * inputs are kept apart in TempDir objects.
 */
#include "support/fixture_makers.h"

#include "support/build_directory.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "transfer/digest_cases.h"
#include "transfer/signature_fixture.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

// The program's standard output and error are captured together, so the exception carries its own
// message. `output` receives the same mixed text, and only on success.
void tool(const std::vector<std::string>& argv, std::string* output = nullptr)
{
    std::string captured;
    if (runCommand(argv, &captured) != 0)
        throw std::runtime_error(argv.front() + " " + (argv.size() > 1 ? argv[1] : "") + " failed: " + captured);
    if (output)
        *output = captured;
}

// Leaves two files: the private key in name.key and the public key derived from it in name.pem.
void makeKey(const fs::path& dir, const std::string& name, const std::vector<std::string>& algorithm)
{
    std::vector<std::string> generate{"openssl", "genpkey"};
    generate.insert(generate.end(), algorithm.begin(), algorithm.end());
    generate.insert(generate.end(), {"-out", (dir / (name + ".key")).string()});
    tool(generate);
    tool({"openssl", "pkey", "-in", (dir / (name + ".key")).string(), "-pubout", "-out",
          (dir / (name + ".pem")).string()});
}

// Without a padding option openssl signs with PKCS #1 v1.5 for an RSA key; an EC key gives an
// ECDSA signature.
void sign(const fs::path& key, const fs::path& document, const fs::path& signature)
{
    tool({"openssl", "dgst", "-sha256", "-sign", key.string(), "-out", signature.string(), document.string()});
}

void makeSignatureFixtures(const fs::path& dir)
{
    for (const std::string& signer : rsaSigners)
        makeKey(dir, signer, {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
    makeKey(dir, ecSigner, {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"});

    std::vector<std::string> signers = rsaSigners;
    signers.push_back(ecSigner);
    TempDir documents;
    for (const NamedDocument& document : signedDocuments()) {
        // Every signer signs every document, the EC one included: "version" signed by "first"
        // becomes version.by-first.sig.
        const fs::path file = documents.write(document.name, document.bytes);
        for (const std::string& signer : signers)
            sign(dir / (signer + ".key"), file, dir / (std::string(document.name) + ".by-" + signer + ".sig"));
    }
    // The input comes from the loop above, so signedDocuments must contain "version" and
    // rsaSigners "first".
    tool({"openssl", "base64", "-in", (dir / "version.by-first.sig").string(), "-out",
          (dir / "version.by-first.sig.base64").string()});

    // The right key under other schemes: valid signatures, as openssl confirms,
    // that the launcher must still refuse.
    const fs::path version = documents.write("version", versionDocument);
    const std::string key = (dir / "first.key").string();
    const std::string pem = (dir / "first.pem").string();
    const std::vector<std::pair<std::string, std::vector<std::string>>> schemes{
        {"sha512", {"-sha512"}},
        {"pss", {"-sha256", "-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:32"}},
    };
    for (const auto& [name, options] : schemes) {
        const std::string signature = (dir / ("version." + name + ".by-first.sig")).string();
        std::vector<std::string> signing{"openssl", "dgst"};
        signing.insert(signing.end(), options.begin(), options.end());
        // Copied while the list holds just the scheme's options, so that signing and checking use
        // the same ones; -sign and -verify are added afterwards.
        std::vector<std::string> checking = signing;
        signing.insert(signing.end(), {"-sign", key, "-out", signature, version.string()});
        checking.insert(checking.end(), {"-verify", pem, "-signature", signature, version.string()});
        tool(signing);
        tool(checking);
    }

    const fs::path demoKeys = buildDirectory() / "demo-keys";
    // Demo keys are optional: for a key that the build does not have, no signature is made and no
    // error raised.
    for (const char* name : {"first", "second"})
        if (fs::exists(demoKeys / (std::string(name) + ".key")))
            sign(demoKeys / (std::string(name) + ".key"), version, dir / ("version.by-demo-" + std::string(name) + ".sig"));
}

// `content` packed by the gzip tool without name or time stamp.
void gzipInto(const fs::path& target, const std::string& content)
{
    TempDir work;
    const fs::path plain = work.write("plain", content);
    // gzip replaces the file "plain" with "plain.gz", which is the name copied below.
    tool({"gzip", "-n", "-f", plain.string()});
    fs::create_directories(target.parent_path());
    fs::copy_file(plain.string() + ".gz", target, fs::copy_options::overwrite_existing);
}

void makeDigestFixtures(const fs::path& dir)
{
    // Each file is named after its uncompressed size, so 100 bytes would become crc/100.gz.
    for (std::size_t size : crcFileSizes())
        gzipInto(dir / "crc" / (std::to_string(size) + ".gz"), randomBytes(size, static_cast<unsigned>(size)));
    for (const NamedContent& c : gzipCases())
        gzipInto(dir / "gzip" / (c.name + ".gz"), c.content);

    std::string sums;
    TempDir work;
    for (const NamedContent& c : sha256Cases()) {
        std::string output;
        tool({"sha256sum", "-b", work.write("file", c.content).string()}, &output);
        // sha256sum prints 64 hex digits and then the path of the temporary file; the digits are
        // kept and the path gives way to the case's name, one case a line.
        sums += output.substr(0, 64) + " " + c.name + "\n";
    }
    writeFile(dir / "sha256sums.txt", sums);
}

// A program directory with a directory link leading out of it; made on the
// Linux side, since a Windows test under Wine cannot make links (Wine's
// CreateSymbolicLinkW reports success and makes nothing), but sees them.
void makeLinkFixtures(const fs::path& dir)
{
    fs::create_directories(dir / "program");
    fs::create_directories(dir / "outside");
    writeFile(dir / "outside/target.txt", "outside");
    // A relative target is resolved from the link's own directory, so ../outside seen from program
    // is dir/outside. The call throws if the link already exists, so `dir` must not hold one from
    // an earlier run.
    fs::create_directory_symlink("../outside", dir / "program/moved");
}

} // namespace

void makeFixtures(std::string_view kind, const fs::path& dir)
{
    if (kind == "links")
        makeLinkFixtures(dir);
    else if (kind == "signatures")
        makeSignatureFixtures(dir);
    else if (kind == "digests")
        makeDigestFixtures(dir);
    else
        throw std::runtime_error("no fixtures of kind " + std::string(kind));
}

} // namespace orvendal::test
