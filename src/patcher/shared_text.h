#pragma once
// A text written by one thread and read by another. Readers always get a
// whole value, never one in the middle of being replaced.

#include <cstdint>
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
        ++generation_;
    }
    std::wstring get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // How often the text has been set; lets a reader see a change without
    // copying the text.
    std::uint64_t generation() const
    {
        std::lock_guard lock(mutex_);
        return generation_;
    }
    // The text and its generation, read together.
    std::wstring get(std::uint64_t& generation) const
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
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
    std::uint64_t generation_ = 0;
};

} // namespace orvendal
