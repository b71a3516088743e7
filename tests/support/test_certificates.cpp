/*
 * Issues short-lived test certificates by running the openssl command line and hands them out from
 * one process-wide object. makeCa and makeCertificate sign again until wineReadsSignature accepts
 * the result. The constructor makes the common set in dependency order: the demo CA's files are
 * found first, then the second CA, the leaves, and last the re-signed CA with its own leaf.
 * certificateCase adds the special cases on its first call, in the same temporary directory. Where
 * a server has to send an issuer along, the chain file is the leaf's PEM followed by the issuer's.
 */
#include "support/test_certificates.h"

#include "support/child_process.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace orvendal::test {
namespace {

// The program name goes in front, so arguments.at(1) in the message is the subcommand, such as
// "x509". A non-zero result becomes an exception that carries the captured output, so callers
// check nothing themselves.
void openssl(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "openssl");
    std::string output;
    if (runCommand(arguments, &output) != 0)
        throw std::runtime_error("openssl " + arguments.at(1) + " failed: " + output);
}

// The length of the DER element at `at` in `der` (its header skipped:
// `at` moves to its content), or -1 when it does not fit.
long elementLength(const std::string& der, std::size_t& at)
{
    // Both the tag and the first length byte must be there before either is read.
    if (at + 2 > der.size())
        return -1;
    at += 1; // the tag
    std::size_t length = static_cast<unsigned char>(der[at++]);
    // Below 0x80 the byte is the length itself. With the high bit set, its low seven bits count
    // the big-endian length bytes that follow: 30 82 01 0A gives bytes = 2 and length = 0x010A =
    // 266, with `at` moved by 4.
    if (length & 0x80) {
        const std::size_t bytes = length & 0x7F;
        // Four length bytes at most keep the value within 32 bits while it is shifted together
        // below.
        if (bytes > 4 || at + bytes > der.size())
            return -1;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            length = (length << 8) | static_cast<unsigned char>(der[at++]);
    }
    return at + length <= der.size() ? static_cast<long>(length) : -1;
}

// Wine's certificate engine refuses an ECDSA signature whose r or s is
// shorter than the curve's 32 bytes (about 1 signature in 128; 2 of 400 here,
// exactly the short ones), which Windows accepts: a test under Wine would
// then fail its TLS at random. True when `certificate` is not signed with
// ECDSA over SHA-256 (P-256 keys here) or both of its numbers are whole.
bool wineReadsSignature(const std::filesystem::path& certificate)
{
    // concat extends the file name, so "localhost.pem" gets "localhost.pem.der" beside it, which
    // is removed once it is read.
    const std::filesystem::path der = std::filesystem::path(certificate).concat(".der");
    openssl({"x509", "-in", certificate.string(), "-outform", "DER", "-out", der.string()});
    const std::string bytes = readFile(der);
    std::filesystem::remove(der);
    // A certificate is a sequence of the signed part, the algorithm and the signature. Reading the
    // outer header leaves `at` on the first of these; a part is entered by reading its header and
    // skipped by adding its length. Returning false makes the callers sign again, so whatever
    // cannot be parsed counts as readable and ends their loop.
    std::size_t at = 0;
    if (elementLength(bytes, at) < 0)
        return true;
    const long signedPart = elementLength(bytes, at);
    if (signedPart < 0)
        return true;
    at += static_cast<std::size_t>(signedPart);
    // ecdsa-with-SHA256, the only signature these certificates get from an EC key.
    static const std::string ecdsaWithSha256("\x06\x08\x2A\x86\x48\xCE\x3D\x04\x03\x02", 10);
    const long algorithm = elementLength(bytes, at);
    // `at` is on the content of the algorithm element here, so the ten bytes compared include the
    // identifier's own tag and length. A leaf signed with the impostor's RSA key leaves here with
    // true.
    if (algorithm < 0 || bytes.compare(at, ecdsaWithSha256.size(), ecdsaWithSha256) != 0)
        return true;
    at += static_cast<std::size_t>(algorithm);
    if (elementLength(bytes, at) < 0 || bytes.at(at) != 0) // the signature's bit string
        return true;
    // Steps over the bit string's count of unused bits, onto the sequence that holds r and s.
    at += 1;
    if (elementLength(bytes, at) < 0)
        return true;
    for (int number = 0; number < 2; ++number) {
        long length = elementLength(bytes, at);
        if (length < 0)
            return true;
        std::size_t end = at + static_cast<std::size_t>(length);
        // DER puts a zero byte before a number whose top bit is set, so the stored length alone
        // does not tell. 33 bytes with one leading zero leave 32 and pass; 31 bytes fail.
        while (at < end && bytes[at] == 0)
            ++at;
        if (end - at < 32) // a P-256 number with leading zero bytes
            return false;
        at = end;
    }
    return true;
}

std::string randomSerial()
{
    std::random_device random;
    std::uniform_int_distribution<std::uint64_t> digits;
    // The shift leaves at most 63 bits, so the number also fits a signed 64-bit integer. Issuer
    // and serial number together identify a certificate, and the demo CA outlives the test
    // process: a counter starting afresh in each run would repeat numbers.
    return std::to_string(digits(random) >> 1);
}

// A certificate named `name` with the subject CN `commonName` and the
// extension lines `extensions` (openssl's configuration syntax).
CertificateFiles makeCertificate(const std::filesystem::path& directory, const std::string& name,
                                 const CertificateFiles& issuer, const std::string& commonName,
                                 const std::string& extensions)
{
    CertificateFiles files{directory / (name + ".pem"), directory / (name + ".key")};
    auto request = directory / (name + ".csr");
    auto extensionFile = directory / (name + ".ext");
    // The section name must match the -extensions argument below.
    writeFile(extensionFile, "[extensions]\n" + extensions);
    openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             files.privateKey, "-out", request, "-subj", "/CN=" + commonName});
    // Only the signing is repeated: key and request stay as they are, while each pass draws a new
    // serial number and overwrites the certificate.
    do
        openssl({"x509", "-req", "-in", request, "-CA", issuer.certificate, "-CAkey", issuer.privateKey, "-set_serial",
                 randomSerial(), "-days", "2", "-extfile", extensionFile, "-extensions", "extensions", "-out",
                 files.certificate});
    while (!wineReadsSignature(files.certificate));
    return files;
}

// The last line ends in a newline too, because callers append a subjectAltName line directly.
const std::string serverExtensions = "basicConstraints = critical,CA:FALSE\n"
                                     "keyUsage = critical,digitalSignature\n"
                                     "extendedKeyUsage = serverAuth\n";

// The patch names stand beside the wildcard so that they match even for a client that rejects a
// wildcard directly below a top-level name.
const std::string localNames = "DNS:localhost,DNS:*.localhost,DNS:patch1.localhost,DNS:patch2.localhost,IP:127.0.0.1";

} // namespace

CertificateFiles makeCa(const std::filesystem::path& directory, const std::string& name)
{
    CertificateFiles ca{directory / (name + ".pem"), directory / (name + ".key")};
    // Key and self-signed certificate come from one command, so here a repeat replaces the key as
    // well.
    do
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                 "-keyout", ca.privateKey, "-out", ca.certificate, "-subj", "/CN=" + name,
                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    while (!wineReadsSignature(ca.certificate));
    return ca;
}

CertificateFiles makeServerCertificate(const std::filesystem::path& directory, const std::string& name,
                                       const CertificateFiles& issuer, const std::string& subjectAltName)
{
    return makeCertificate(directory, name, issuer, name, serverExtensions + "subjectAltName = " + subjectAltName + "\n");
}

const TestCertificates& TestCertificates::get()
{
    // When the constructor throws, the static stays uninitialized and the next call tries again
    // from the start.
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    auto demoKeys = buildDirectory() / "demo-keys";
    demoCa_ = {demoKeys / "ca.pem", demoKeys / "ca.key"};
    if (!std::filesystem::exists(demoCa_.privateKey))
        throw std::runtime_error("no demo CA key at " + demoCa_.privateKey.string() +
                                 " (a build configured with ORVENDAL_EXTRA_CA_BUNDLE has none)");
    demoCaPem_ = readFile(demoCa_.certificate);

    const auto& dir = directory_.path();
    otherCa_ = makeCa(dir, "untrusted-ca");
    trusted_ = makeServerCertificate(dir, "localhost", demoCa_, localNames);
    untrusted_ = makeServerCertificate(dir, "localhost-untrusted", otherCa_, localNames);
    wrongHost_ = makeServerCertificate(dir, "wrong-host", demoCa_, "DNS:wrong-host.invalid");

    // The demo CA's certificate signed again with another key keeps its
    // subject, issuer and serial number.
    CertificateFiles impostorCa{dir / "impostor-ca.pem", dir / "impostor-ca.key"};
    openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", impostorCa.privateKey});
    // -signkey also replaces the public key in the certificate with the RSA key's. The signature
    // is then not ECDSA, so this step needs no loop around wineReadsSignature.
    openssl({"x509", "-in", demoCa_.certificate, "-signkey", impostorCa.privateKey, "-days", "2", "-out",
             impostorCa.certificate});
    const CertificateFiles leaf = makeServerCertificate(dir, "localhost-impostor", impostorCa, localNames);
    impostor_ = {dir / "localhost-impostor-chain.pem", leaf.privateKey};
    // The leaf must come first: a TLS server presents the first certificate in the file as its
    // own.
    writeFile(impostor_.certificate, readFile(leaf.certificate) + readFile(impostorCa.certificate));
}

const CertificateFiles& TestCertificates::certificateCase(const std::string& name) const
{
    // Concurrent callers wait until all cases are made. If one throws, the flag stays unset and
    // the next call makes them again. Afterwards the map is only read, so returned references stay
    // valid.
    std::call_once(casesMade_, [this] {
        const auto& dir = directory_.path();
        auto server = [&](const std::string& caseName, const std::string& commonName, const std::string& altNames) {
            cases_[caseName] = makeCertificate(dir, caseName, demoCa_, commonName,
                                               serverExtensions + (altNames.empty() ? "" : "subjectAltName = " + altNames + "\n"));
        };
        server("ip-only", "ip-only", "IP:127.0.0.1");
        server("ip-as-dns-name", "ip-as-dns-name", "DNS:127.0.0.1");
        server("wildcard-over-localhost", "wildcard-over-localhost", "DNS:*.localhost");
        server("cn-only", "localhost", "");
        server("cn-beside-other-names", "localhost", "DNS:other.invalid");
        // The server sends its intermediate along with its own certificate.
        for (const auto& [caseName, purpose] : {std::pair<std::string, std::string>{"client-auth-intermediate", "clientAuth"},
                                                {"server-auth-intermediate", "serverAuth"},
                                                {"any-purpose-intermediate", "anyExtendedKeyUsage"}}) {
            // The suffixes "-ca", "-leaf" and "-chain" keep the files of one case from overwriting
            // each other in the shared directory.
            const CertificateFiles intermediate =
                makeCertificate(dir, caseName + "-ca", demoCa_, caseName + " CA",
                                "basicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                                "extendedKeyUsage = " + purpose + "\n");
            const CertificateFiles leaf = makeServerCertificate(dir, caseName + "-leaf", intermediate, localNames);
            cases_[caseName] = {dir / (caseName + "-chain.pem"), leaf.privateKey};
            writeFile(cases_[caseName].certificate, readFile(leaf.certificate) + readFile(intermediate.certificate));
        }
    });
    return cases_.at(name);
}

} // namespace orvendal::test
