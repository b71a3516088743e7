#pragma once
// What the transfer tests share on both systems: the servers (support/
// transfer_servers.h), the capture of boxes and of the log, and the fixture.

#include "transfer/http_transfer.h"

#include "transfer/http_backend.h"

#include "platform/message_box.h"
#include "support/stderr_capture.h"
#include "support/temp_dir.h"
#include "support/transfer_servers.h"
#include "transfer/digests.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#ifdef _WIN32
#include <io.h>
#else
#include "support/child_process.h"
#include <unistd.h>
#endif

namespace orvendal::transfer_test {

using test::bytePattern;
using test::StderrCapture;

struct Box {
    std::string title;
    std::string text;
    platform::MessageBoxIcon icon;
};

// Records every box shown while it lives, from any thread, instead of
// showing it: none may come from a transfer.
class BoxCapture {
public:
    BoxCapture()
    {
        previous_ = platform::setMessageBoxPresenter(
            [this](const std::string& title, const std::string& text, platform::MessageBoxIcon icon) {
                std::lock_guard lock(mutex_);
                boxes_.push_back({title, text, icon});
            });
    }
    ~BoxCapture() { platform::setMessageBoxPresenter(previous_); }

    std::vector<Box> boxes() const
    {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        boxes_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
    platform::MessageBoxPresenter previous_;
};

// The SHA-256 of a file as an independent reference: the sha256sum tool on
// Linux; on Windows, which has no such tool here, fileSha256Hex, whose
// agreement with sha256sum test_digests checks.
inline std::string sha256Reference(const std::filesystem::path& path)
{
#ifdef _WIN32
    return fileSha256Hex(path.wstring());
#else
    std::string output;
    if (test::runCommand({"sha256sum", "-b", path.string()}, &output) != 0)
        return "sha256sum failed: " + output;
    return output.substr(0, output.find(' '));
#endif
}

inline std::string failureText(const std::string& url, const std::string& curlPart, long status)
{
    return "URL: " + url + "\n\n" + backend::libraryName() + ": " + curlPart + "\nHTTP: " + std::to_string(status);
}

// The transfer's message of a failure on the server's side or on the way,
// after checking what the result says around it: its URL, its status and
// the failure's text.
inline std::string curlPartOf(const TransferResult& result, const std::string& url, long status)
{
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.url, url);
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.failure, failureText(url, result.message, status));
    return result.message;
}

enum class Operation { Text, Binary };

inline TransferOperation operationOf(Operation operation)
{
    return operation == Operation::Text ? TransferOperation::Document : TransferOperation::Download;
}

// Runs one transfer of either kind and gives back what arrived.
struct Outcome {
    bool ok = false;
    bool failedLocally = false;
    std::string body;
    TransferResult result;
};

class HttpTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initTransfers();
        servers_ = test::startTransferServers();
        nginx_ = servers_->nginx.get();
        http1Nginx_ = servers_->http1Only.get();
        untrustedNginx_ = servers_->untrusted.get();
        wrongHostNginx_ = servers_->wrongHost.get();
        impostorNginx_ = servers_->impostor.get();
        faults_ = servers_->faults.get();
    }

    static void TearDownTestSuite() { servers_.reset(); }

    // A transfer returns its failure; the layer above shows it.
    void TearDown() override { EXPECT_TRUE(boxes_.boxes().empty()) << "a transfer showed a box"; }

    static TransferOptions trusting()
    {
        TransferOptions options;
        options.extraCaBundle = servers_->demoCaPem;
        options.stallLimitMs = 2000;
        // One request each: tries again are the policy tests' business.
        options.attempts = 1;
        options.connectionWaitMs = 0;
        return options;
    }

    Outcome transfer(Operation operation, const std::string& url, const TransferOptions& options)
    {
        Outcome outcome;
        TransferResult result;
        if (operation == Operation::Text) {
            result = getRemoteTextFile(url, &outcome.body, options);
        } else {
            std::atomic<std::int64_t> current{0};
            result = downloadBinaryFile(url, destination(), &current, nullptr, options);
            outcome.body = test::readFile(downloads_.path() / "out.bin");
        }
        outcome.ok = result.ok;
        outcome.failedLocally = result.failedLocally;
        outcome.result = result;
        return outcome;
    }

    std::wstring destination() const { return downloads_.wide() + L"\\out.bin"; }

    static inline std::unique_ptr<test::TransferServers> servers_;
    static inline test::TestNginx* nginx_ = nullptr;
    static inline test::TestNginx* http1Nginx_ = nullptr;
    static inline test::TestNginx* untrustedNginx_ = nullptr;
    static inline test::TestNginx* wrongHostNginx_ = nullptr;
    static inline test::TestNginx* impostorNginx_ = nullptr;
    static inline test::TestFaultServer* faults_ = nullptr;

    test::TempDir downloads_;
    BoxCapture boxes_;
};

constexpr Operation bothOperations[] = {Operation::Text, Operation::Binary};

} // namespace orvendal::transfer_test
