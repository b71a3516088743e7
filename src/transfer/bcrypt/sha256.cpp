/*
 * Hashes a file block by block, so memory use stays at digestBlockSize whatever the file's length.
 * An empty string means the file could not be opened or hashed; an empty file still gets a digest,
 * because finish runs without any update.
 */
#include "transfer/digests.h"

#include "settings/build_settings.h"
#include "platform/file_system.h"
#include "transfer/bcrypt/sha256_hasher.h"
#include "transfer/hex_text.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace orvendal {
namespace {

// unique_ptr skips its deleter for a null pointer, so fclose is not reached when opening failed.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::string fileSha256Hex(std::wstring_view path)
{
    std::unique_ptr<std::FILE, FileCloser> file(platform::openFile(path, "rb"));
    if (!file)
        return {};
    bcrypt::Sha256Hasher hasher;
    std::vector<unsigned char> buffer(digestBlockSize);
    for (;;) {
        std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got == 0)
            break;
        if (!hasher.update(buffer.data(), got))
            return {};
    }
    auto digest = hasher.finish();
    return digest ? lowerHex(digest->data(), digest->size()) : std::string();
}

} // namespace orvendal
