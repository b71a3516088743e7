/*
 * Computes the SHA-256 of a file by reading it block by block through one OpenSSL digest context,
 * so memory use does not grow with the file's length. A file that cannot be opened, or a digest
 * call that fails, gives an empty string.
 */
#include "transfer/digests.h"

#include "settings/build_settings.h"
#include "platform/file_system.h"
#include "transfer/hex_text.h"

#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <vector>

namespace orvendal {
namespace {

// unique_ptr calls its deleter only for a non-null pointer, so fclose never receives the null of a
// failed open.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::string fileSha256Hex(std::wstring_view path)
{
    std::unique_ptr<std::FILE, FileCloser> file(platform::openFile(path, "rb"));
    if (!file)
        return {};
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};

    std::vector<unsigned char> buffer(digestBlockSize);
    for (;;) {
        std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), got) != 1)
            return {};
    }

    // A file of zero bytes gets here too and yields the digest of no data, which keeps it distinct
    // from a failure's empty string.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1)
        return {};
    return lowerHex(digest, digestLength);
}

} // namespace orvendal
