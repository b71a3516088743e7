/*
 * Loads, uses and generates RSA-2048 keys through OpenSSL. SigningKey::load turns a PEM file into
 * an owned key, sign makes detached signatures with it, and generateKeyPair writes a new pair to
 * disk. OpenSSL keeps its errors in a queue per thread, so the code that handles a failed call
 * also empties the queue; otherwise a leftover entry could be reported for a later, unrelated
 * failure.
 */
#include "signing.h"

#include <cerrno>
#include <cstring>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

// The one key size the launcher's compiled-in keys have (451-character PEM).
constexpr int keyBits = 2048;
constexpr std::size_t publicKeyPemLength = 451;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// Takes the oldest queued error, usually the one nearest the cause, and drops the rest.
std::string lastOpenSslError()
{
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "unknown OpenSSL error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// A key file never asks for its passphrase on the terminal: it comes from
// the caller (an environment variable or a file descriptor) or not at all.
struct PassphraseSource {
    // Points at the caller's optional, which must live until the key is read. `asked` records that
    // OpenSSL wanted a passphrase, which is how load tells an encrypted key from a file that is no
    // key.
    const std::optional<std::string>* passphrase;
    bool asked = false;
};

// OpenSSL calls this when the PEM is encrypted. Returning -1 makes the read fail, both without a
// passphrase and with one longer than the buffer, which is never cut short to fit. No terminating
// zero is copied, because the returned length says where the passphrase ends.
int givePassphrase(char* buffer, int size, int, void* context)
{
    auto* source = static_cast<PassphraseSource*>(context);
    source->asked = true;
    if (!*source->passphrase || (*source->passphrase)->size() > static_cast<std::size_t>(size))
        return -1;
    const std::string& passphrase = **source->passphrase;
    std::memcpy(buffer, passphrase.data(), passphrase.size());
    return static_cast<int>(passphrase.size());
}

// Copies the bytes, because the memory belongs to the BIO and is freed with it.
std::string bioText(BIO* bio)
{
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// Encodes into memory; empty text stands for failure. The passphrase matters only for the private
// part, which is written unencrypted when there is none.
std::string pemOf(EVP_PKEY* key, bool privatePart, const std::optional<std::string>& passphrase = std::nullopt)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return {};
    int ok = 0;
    if (!privatePart)
        ok = PEM_write_bio_PUBKEY(bio.get(), key);
    else if (passphrase)
        ok = PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), passphrase->data(),
                                           static_cast<int>(passphrase->size()), nullptr, nullptr);
    else
        ok = PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return ok == 1 ? bioText(bio.get()) : std::string();
}

} // namespace

void SigningKey::Free::operator()(evp_pkey_st* key) const
{
    EVP_PKEY_free(key);
}

Result<SigningKey> SigningKey::load(const fs::path& file, const std::optional<std::string>& passphrase)
{
    // The cap of 1048576 bytes also keeps the size within the int that BIO_new_mem_buf takes.
    Result<std::string> pem = readWholeFile(file, 1u << 20);
    if (!pem)
        return pem.failure();
    BioPtr bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
    PassphraseSource source{&passphrase};
    EVP_PKEY* raw = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, givePassphrase, &source) : nullptr;
    // The BIO reads straight from pem's buffer, so the text can be wiped only after the parse. It
    // may hold an unencrypted key.
    OPENSSL_cleanse(pem->data(), pem->size());
    if (!raw) {
        ERR_clear_error();
        if (source.asked && !passphrase)
            return Failure{ExitCode::InputProblem, file.string() + ": the key is encrypted; give its passphrase with "
                                                                   "--passphrase-env VARIABLE or --passphrase-fd N"};
        if (source.asked)
            return Failure{ExitCode::InputProblem, file.string() + ": cannot decrypt the key (wrong passphrase?)"};
        return Failure{ExitCode::InputProblem, file.string() + ": not a PEM private key"};
    }
    // The SigningKey owns `raw` from here on, so the failure return below frees it.
    SigningKey key(raw);
    if (!EVP_PKEY_is_a(raw, "RSA") || EVP_PKEY_get_bits(raw) != keyBits)
        return Failure{ExitCode::InputProblem, file.string() + ": not an RSA-2048 key"};
    return key;
}

Result<std::string> SigningKey::sign(std::string_view document) const
{
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    std::size_t length = 0;
    // With a null output the call only reports the room a signature needs: 256 bytes for a
    // 2048-bit key.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, nullptr, 0) != 1)
        return Failure{ExitCode::SigningFailed, "cannot sign: " + lastOpenSslError()};
    std::string signature(length, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(document.data()), document.size()) != 1)
        return Failure{ExitCode::SigningFailed, "cannot sign: " + lastOpenSslError()};
    signature.resize(length);
    return signature;
}

std::string SigningKey::publicKeyPem() const
{
    return pemOf(key_.get(), false);
}

Status generateKeyPair(const fs::path& privateFile, const fs::path& publicFile, Existing existing,
                       const std::optional<std::string>& passphrase)
{
    // Both paths are looked at before a key is generated, so an existing public file stops the run
    // before the private one is written. symlink_status does not follow links, so a dangling link
    // counts as existing too.
    if (existing == Existing::Keep) {
        for (const fs::path& file : {privateFile, publicFile}) {
            std::error_code ec;
            if (fs::symlink_status(file, ec).type() != fs::file_type::not_found)
                return Failure{ExitCode::OutputProblem, file.string() + ": exists already (use --force to replace it)"};
        }
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(keyBits)));
    if (!key)
        return Failure{ExitCode::SigningFailed, "cannot generate an RSA key: " + lastOpenSslError()};
    std::string privatePem = pemOf(key.get(), true, passphrase);
    std::string publicPem = pemOf(key.get(), false);
    // The exact length also catches an empty publicPem, which is how pemOf reports a failure.
    if (privatePem.empty() || publicPem.size() != publicKeyPemLength)
        return Failure{ExitCode::SigningFailed, "cannot encode the new key: " + lastOpenSslError()};

    if (Status problem = writeFileAtomically(privateFile, 0600, existing, privatePem))
        return problem;
    if (Status problem = writeFileAtomically(publicFile, 0644, existing, publicPem)) {
        // A private key without its public half is of no use; do not leave it.
        ::unlink(privateFile.c_str());
        return problem;
    }
    return std::nullopt;
}

// Parsing is the test. A failed parse is an ordinary answer here, so its errors are cleared
// instead of reported. The key's type and size are not looked at.
bool isPublicKeyPem(std::string_view pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    ERR_clear_error();
    EVP_PKEY_free(key);
    return key != nullptr;
}

} // namespace orvendal::publish
