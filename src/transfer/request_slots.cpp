#include "transfer/request_slots.h"

#include "settings/build_settings.h"

#include <chrono>

namespace orvendal {

namespace {

// How often a waiting request looks at its stop flag.
constexpr auto stopPollInterval = std::chrono::milliseconds(100);

} // namespace

bool RequestSlots::acquire(const std::atomic<bool>* stop)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop && stop->load())
            return false;
        if (running_ < limitLocked()) {
            ++running_;
            return true;
        }
        freed_.wait_for(lock, stopPollInterval);
    }
}

void RequestSlots::release()
{
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    freed_.notify_one();
}

void RequestSlots::learn(bool multiplexed)
{
    {
        std::lock_guard lock(mutex_);
        // One answer without streams is enough: a run whose redirects lead
        // to a server of HTTP/1.1 must not open a connection per stream there.
        if (!multiplexed)
            server_ = Server::Pooled;
        else if (server_ == Server::Unknown)
            server_ = Server::Multiplexing;
        else
            return;
    }
    freed_.notify_all();
}

int RequestSlots::limit() const
{
    std::lock_guard lock(mutex_);
    return limitLocked();
}

int RequestSlots::limitLocked() const
{
    return server_ == Server::Multiplexing ? transferStreams : pooledConnections;
}

} // namespace orvendal
