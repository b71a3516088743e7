// Transfers into destinations only Linux can take away here: a directory
// the user may not write to, and a full disk.

#include "transfer/http_transfer.h"

#include "platform/file_system.h"
#include "support/small_file_system.h"
#include "support/unprivileged.h"
#include "transfer/http_transfer_fixture.h"
#include "transfer/sha256_stream.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace orvendal {
namespace {

using namespace transfer_test;

TEST_F(HttpTransferTest, DestinationTheUserMayNotWriteFailsLocallyWithoutABox)
{
    const std::string url = nginx_->baseUrl() + "/patch/empty.txt";
    nginx_->clearRequests();
    // A user without rights on the directory (the test directory is 0700 root).
    const std::wstring forbidden = downloads_.wide() + L"\\sub\\file.bin";
    int code = test::runUnprivileged([&] {
        std::atomic<std::int64_t> counter{0};
        TransferResult denied = downloadBinaryFile(url, forbidden, &counter, nullptr, trusting());
        return (denied.ok ? 1 : 0) | (denied.failedLocally ? 0 : 2) | (boxes_.boxes().empty() ? 0 : 4);
    });
    EXPECT_EQ(code, 0) << "bits: 1 succeeded, 2 not counted as local, 4 showed a box";
    EXPECT_FALSE(std::filesystem::exists(downloads_.path() / "sub"));

    EXPECT_TRUE(boxes_.boxes().empty());
    EXPECT_EQ(nginx_->requestCount("/patch/empty.txt"), 0) << "a local failure must not reach the server";
}

// A full disk, played by a file size limit: every write past it fails with
// EFBIG. Whether the failing block is written during the transfer or only
// when the file is closed, the download fails on this computer: no box, no
// further attempt, and the copy that took the space is gone.
TEST_F(HttpTransferTest, FullDiskFailsTheDownloadLocally)
{
    const std::string url = nginx_->baseUrl() + "/patch/big.bin";
    const rlim_t size = 3 * 1024 * 1024 + 17;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (rlim_t limit : {rlim_t{0}, rlim_t{5000}, rlim_t{1024 * 1024}, size - 1}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        boxes_.clear();
        std::atomic<std::int64_t> current{0};
        rlimit limited{limit, saved.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        TransferOptions options = trusting();
        options.attempts = 4;
        nginx_->clearRequests();
        TransferResult result = downloadBinaryFile(url, destination(), &current, nullptr, options);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.failedLocally);
        EXPECT_EQ(result.localProblem, "Could not write " + platform::nativePath(destination()) + ": File too large");
        EXPECT_TRUE(boxes_.boxes().empty());
        EXPECT_EQ(nginx_->requestCount("/patch/big.bin"), 1);
        EXPECT_FALSE(std::filesystem::exists(downloads_.path() / "out.bin"));
    }
    std::signal(SIGXFSZ, previousHandler);
}

// A disk that is really full says so: the player reads that space is
// missing, not that the server failed.
TEST_F(HttpTransferTest, FullDiskIsReportedAsMissingSpace)
{
    test::SmallFileSystem disk(1024 * 1024);
    const std::wstring path = disk.wide() + L"\\big.bin";
    std::atomic<std::int64_t> current{0};
    TransferResult result = downloadBinaryFile(nginx_->baseUrl() + "/patch/big.bin", path, &current, nullptr, trusting());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.failedLocally);
    EXPECT_EQ(result.localProblem, "Not enough disk space to write " + platform::nativePath(path));
    EXPECT_TRUE(boxes_.boxes().empty());
    EXPECT_FALSE(std::filesystem::exists(disk.path() / "big.bin"));
}

// A resumable copy that a full disk cuts short keeps what reached the disk,
// with its record: once room is freed, the next transfer asks nginx only for
// the rest and the whole copy verifies. (A copy without a record, as in the
// test above, is of no use to a later transfer and goes.)
TEST_F(HttpTransferTest, ACopyAFullDiskCutShortIsContinuedOnceThereIsRoom)
{
    const std::int64_t size = 3 * 1024 * 1024 + 17;
    const std::string body = bytePattern(static_cast<std::size_t>(size));
    Sha256Stream digest;
    ASSERT_TRUE(digest.update(body.data(), body.size()));
    const std::string key = digest.finishHex();
    const std::string url = nginx_->baseUrl() + "/patch/big.bin";

    test::SmallFileSystem disk(4 * 1024 * 1024);
    // Room for about half of the copy.
    {
        std::ofstream filler(disk.path() / "filler", std::ios::binary);
        filler << std::string(2 * 1024 * 1024, 'x');
    }
    const std::wstring path = disk.wide() + L"\\big.bin";
    DownloadRequest request;
    request.maxBytes = size;
    request.sha256 = true;
    request.resumeKey = key;
    nginx_->clearRequests();
    const TransferResult cut = downloadBinaryFile(url, path, request, trusting());
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(cut.failedLocally);
    EXPECT_TRUE(cut.outOfSpace);
    EXPECT_EQ(cut.localProblem, "Not enough disk space to write " + platform::nativePath(path));
    ASSERT_TRUE(std::filesystem::exists(disk.path() / "big.bin"));
    const auto kept = static_cast<std::int64_t>(std::filesystem::file_size(disk.path() / "big.bin"));
    EXPECT_GT(kept, 1024 * 1024);
    EXPECT_LT(kept, size);
    EXPECT_TRUE(test::readFile(disk.path() / "big.bin") == body.substr(0, static_cast<std::size_t>(kept)))
        << "the kept copy is not the start of the body";
    EXPECT_TRUE(std::filesystem::exists(disk.path() / "big.bin.orvendal-resume"));
    EXPECT_EQ(keptCopyLength(path, key, size), kept);
    EXPECT_EQ(keptCopyLength(path, std::string(64, '0'), size), 0) << "a copy of another body counts";

    std::filesystem::remove(disk.path() / "filler");
    nginx_->clearRequests();
    const TransferResult rest = downloadBinaryFile(url, path, request, trusting());
    EXPECT_TRUE(rest.ok) << rest.localProblem << rest.failure;
    EXPECT_EQ(rest.sha256, key);
    EXPECT_TRUE(test::readFile(disk.path() / "big.bin") == body);
    EXPECT_FALSE(std::filesystem::exists(disk.path() / "big.bin.orvendal-resume"));
    const auto requests = nginx_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].status, 206);
    EXPECT_EQ(requests[0].bodyBytes, size - kept);
}

} // namespace
} // namespace orvendal
