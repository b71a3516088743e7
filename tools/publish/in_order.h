#pragma once
// The pieces of one sequential result (a file written block after block, a
// digest over chunk after chunk) made on any thread in any order and taken in
// order: the thread that hands over the piece the result waits for takes it,
// and every later one already there, while other threads only leave theirs.
// Pieces are taken one at a time, so the taking needs no lock of its own.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>

namespace orvendal::publish {

template <class Piece>
class InOrder {
public:
    explicit InOrder(std::function<void(Piece&)> take) : take_(std::move(take)) {}

    // Piece `number` (from 0, each once). Any thread; returns once the piece
    // is taken or left for the thread that takes the one before it.
    void hand(std::size_t number, Piece piece)
    {
        std::unique_lock lock(mutex_);
        waiting_.emplace(number, std::move(piece));
        if (taking_)
            return;
        taking_ = true;
        for (auto next = waiting_.find(taken_); next != waiting_.end(); next = waiting_.find(taken_)) {
            Piece ready = std::move(next->second);
            waiting_.erase(next);
            lock.unlock();
            take_(ready);
            lock.lock();
            ++taken_;
        }
        taking_ = false;
    }

    // How many pieces have been taken. Any thread.
    std::size_t taken()
    {
        std::lock_guard lock(mutex_);
        return taken_;
    }

private:
    std::function<void(Piece&)> take_;
    std::mutex mutex_;
    std::map<std::size_t, Piece> waiting_;
    std::size_t taken_ = 0;
    bool taking_ = false;
};

} // namespace orvendal::publish
