#include "platform/text_encoding.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <utility>

namespace orvendal::platform {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(handle_);
    }
    // A copy would close the same iconv handle twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

const iconv_t unavailable = reinterpret_cast<iconv_t>(-1);

// A converter in its initial state, or `unavailable`. Opening one loads the
// code page's tables and can fail for want of resources, so each thread keeps
// those it has opened: once a code page was available to a thread, it stays so.
iconv_t converter(const char* to, const char* from)
{
    // An iconv handle carries conversion state, so threads must not share one; thread_local does
    // this without a lock.
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Converter>> opened;
    std::unique_ptr<Converter>& slot = opened[{to, from}];
    // A failed opening stays in the slot but is tried again on the next call.
    if (!slot || !slot->ok())
        slot = std::make_unique<Converter>(to, from);
    if (!slot->ok())
        return unavailable;
    iconv(slot->get(), nullptr, nullptr, nullptr, nullptr);
    return slot->get();
}

} // namespace

bool isAnsiAvailable(const AnsiCodePage& codePage)
{
    return converter("WCHAR_T", codePage.iconvName) != unavailable
        && converter(codePage.iconvName, "WCHAR_T") != unavailable;
}

std::wstring decodeCodePage(std::string_view bytes, const char* codePage)
{
    // Text ends at the first zero byte, as in a fixed-size field; without one, find gives npos and
    // everything is kept.
    bytes = bytes.substr(0, bytes.find('\0'));
    std::wstring out;
    const iconv_t cv = converter("WCHAR_T", codePage);
    if (cv == unavailable)
        return out;
    out.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    wchar_t buffer[256];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof(buffer);
        std::size_t rc = iconv(cv, &in, &inLeft, &outPtr, &outLeft);
        // outLeft counts bytes, hence the division. What was converted before an error is kept
        // too.
        out.append(buffer, (sizeof(buffer) - outLeft) / sizeof(wchar_t));
        if (rc == static_cast<std::size_t>(-1)) {
            // Only the buffer is full: iconv has advanced `in`, so the next round continues there.
            // 600 ASCII bytes take rounds of 256, 256 and 88.
            if (errno == E2BIG)
                continue;
            // A byte the code page leaves undefined: show a replacement and go on.
            out.push_back(L'\uFFFD');
            // Skipping a single byte guarantees progress; the reset then lets the next byte start
            // a new character.
            ++in;
            --inLeft;
            iconv(cv, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::optional<std::string> encodeCodePage(std::wstring_view text, const char* codePage)
{
    const iconv_t cv = converter(codePage, "WCHAR_T");
    if (cv == unavailable)
        return std::nullopt;
    std::string out;
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
    std::size_t inLeft = text.size() * sizeof(wchar_t);
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof(buffer);
        std::size_t rc = iconv(cv, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof(buffer) - outLeft);
        // A full buffer just means another round; any other error drops the partial result.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
            return std::nullopt;
    }
    // Stateful encodings may need closing bytes to return to their initial state; a null input
    // makes iconv write them.
    char* outPtr = buffer;
    std::size_t outLeft = sizeof(buffer);
    iconv(cv, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, sizeof(buffer) - outLeft);
    return out;
}

std::wstring decodeAnsi(std::string_view bytes, const AnsiCodePage& codePage)
{
    return decodeCodePage(bytes, codePage.iconvName);
}

} // namespace orvendal::platform
