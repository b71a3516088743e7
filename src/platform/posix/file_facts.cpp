/*
 * Reads a regular file's size, times and identity from stat, by path or from an open stream. Both
 * ways end in factsOf, so the fields are filled alike. Anything but a regular file gives nullopt.
 */
#include "platform/file_facts.h"

#include "platform/file_system.h"

#include <sys/stat.h>

namespace orvendal::platform {
namespace {

std::optional<FileFacts> factsOf(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    auto nanoseconds = [](const timespec& time) {
        // Widened to 64 bits before the product: 2 s and 5 ns give 2,000,000,005.
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_nsec);
    };
    FileFacts facts;
    facts.size = static_cast<std::int64_t>(st.st_size);
    facts.modified = nanoseconds(st.st_mtim);
    facts.changed = nanoseconds(st.st_ctim);
    facts.fileIdLow = static_cast<std::uint64_t>(st.st_ino);
    facts.volume = static_cast<std::uint64_t>(st.st_dev);
    return facts;
}

} // namespace

const char* factsKind()
{
    return "posix-ns";
}

std::optional<FileFacts> fileFacts(std::wstring_view path)
{
    struct stat st {};
    if (::stat(nativePath(path).c_str(), &st) != 0)
        return std::nullopt;
    return factsOf(st);
}

std::optional<FileFacts> fileFacts(std::FILE* file)
{
    struct stat st {};
    // The null test comes first, as fileno needs a real stream.
    if (!file || ::fstat(::fileno(file), &st) != 0)
        return std::nullopt;
    return factsOf(st);
}

} // namespace orvendal::platform
