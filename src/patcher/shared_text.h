#pragma once
// A text written by one thread and read by another. Readers always get a
// whole value, never one in the middle of being replaced.

#include <mutex>
#include <string>

namespace orvendal {

class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::wstring initial) : value_(std::move(initial)) {}
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;

    void set(std::wstring value)
    {
        std::lock_guard lock(mutex_);
        value_.swap(value);
    }
    std::wstring get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    bool empty() const
    {
        std::lock_guard lock(mutex_);
        return value_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::wstring value_;
};

} // namespace orvendal
