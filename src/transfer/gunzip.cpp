#include "transfer/digests.h"

#include "settings/build_settings.h"
#include "platform/file_system.h"

#include <cstdio>
#include <vector>
#include <zlib.h>

namespace orvendal {

bool gunzipFile(std::wstring_view gzipPath, std::wstring_view plainPath)
{
    std::FILE* plain = platform::openFile(plainPath, "wb");
    if (!plain)
        return false;
    // zlib reads the descriptor and closes it in gzclose.
    const int descriptor = platform::openReadDescriptor(gzipPath);
    gzFile gzip = descriptor >= 0 ? gzdopen(descriptor, "rb") : nullptr;
    if (!gzip) {
        if (descriptor >= 0)
            platform::closeDescriptor(descriptor);
        std::fclose(plain);
        return false;
    }

    std::vector<char> buffer(digestBlockSize);
    bool ok = true;
    for (;;) {
        int got = gzread(gzip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // A short write (full disk) must not let a truncated file pass as installed.
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), plain) != static_cast<std::size_t>(got)) {
            ok = false;
            break;
        }
    }

    // zlib reports a stream that ends early only as a pending Z_BUF_ERROR,
    // which gzread does not turn into -1; gzerror and gzclose show it.
    int streamError = Z_OK;
    gzerror(gzip, &streamError);
    if (streamError != Z_OK)
        ok = false;
    if (gzclose(gzip) != Z_OK)
        ok = false;
    // Buffered data reaches the disk only now, so a full disk may show here.
    if (std::fflush(plain) != 0)
        ok = false;
    if (std::fclose(plain) != 0)
        ok = false;
    return ok;
}

} // namespace orvendal
