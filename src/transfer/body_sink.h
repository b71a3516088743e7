#pragma once
// Where a transfer's body goes: memory (a document), a file (a download's
// copy, which may continue bytes an earlier transfer kept), or a
// BodyObserver alone. The policy (http_transfer.cpp) decides what is
// accepted and when the body starts again; a sink only keeps it. Used on
// the transfer's thread. For the transfer layer only.

#include "transfer/http_transfer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvendal {

class BodySink {
public:
    virtual ~BodySink() = default;
    // A document: each request starts it again, and it keeps an error
    // page's body (the caller may read it).
    virtual bool isDocument() const { return false; }
    // Keeps `size` more bytes, at `offset` of the body. 0, or the errno of
    // a write that failed (ENOSPC: the disk is full).
    virtual int write(std::int64_t offset, const char* data, std::size_t size) = 0;
    // Drops everything kept: the body starts again at offset 0. False when
    // the destination cannot take it again.
    virtual bool restart() = 0;
    // The whole body has been kept: makes it final (a file is flushed and
    // closed). 0, or the errno of what failed.
    virtual int finish() { return 0; }
    // Removes what was kept: it is not the body asked for.
    virtual void discard() {}
    // What a local failure names ("Could not write <name>").
    virtual std::string name() const = 0;
};

class MemorySink final : public BodySink {
public:
    explicit MemorySink(std::string& out) : out_(out) {}
    bool isDocument() const override { return true; }
    int write(std::int64_t offset, const char* data, std::size_t size) override;
    bool restart() override;
    std::string name() const override { return "the document"; }

private:
    std::string& out_;
};

// A file at `path`; `observer` (may be null) sees every block written.
class FileSink final : public BodySink {
public:
    FileSink(std::wstring path, BodyObserver* observer) : path_(std::move(path)), observer_(observer) {}
    const std::wstring& path() const { return path_; }
    // Opens the file anew, empty, making its directories when they are
    // missing. False when it cannot be opened.
    bool open();
    // Continues the copy the file holds: its bytes go to `seen` block by
    // block, then the file is opened for appending. The copy's length, or
    // nullopt when it cannot be continued (missing, empty, unreadable, or
    // at least `limit` bytes long when `limit` is not negative).
    std::optional<std::int64_t> continueKept(std::int64_t limit,
                                             const std::function<void(const char*, std::size_t)>& seen);
    int write(std::int64_t offset, const char* data, std::size_t size) override;
    bool restart() override;
    int finish() override;
    void discard() override;
    // Closes the file, keeping whatever reached it (a failed write's
    // buffered bytes are dropped): its length then, 0 when it holds nothing
    // or cannot be measured.
    std::int64_t close();
    std::string name() const override;

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::wstring path_;
    BodyObserver* observer_;
    std::unique_ptr<std::FILE, Closer> file_;
};

// The observer alone: nothing is written here, and its own write failure
// fails the transfer.
class ObserverSink final : public BodySink {
public:
    explicit ObserverSink(BodyObserver& observer) : observer_(observer) {}
    int write(std::int64_t offset, const char* data, std::size_t size) override;
    // The observer sees the body start again at offset 0.
    bool restart() override { return true; }
    std::string name() const override { return "the download's file"; }

private:
    BodyObserver& observer_;
};

} // namespace orvendal
