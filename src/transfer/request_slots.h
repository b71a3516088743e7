#pragma once
// How many requests of one TransferSession run at once. A server that
// answers over HTTP/2 carries them as streams of one connection, so the run
// may have transferStreams of them in flight; until its first answer, and
// for good once a server answers over HTTP/1.1 only (where each request
// needs a connection to itself), a small pool of pooledConnections. A
// request beyond the limit waits here, before it has asked anything of the
// server, so that no library queue holds it and its silence counts from its
// start. Any thread.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace orvendal {

class RequestSlots {
public:
    // Waits for a free slot and takes it; false, without one, once `stop`
    // (may be null) is set.
    bool acquire(const std::atomic<bool>* stop);
    // Gives back a slot acquire() took.
    void release();
    // What a response said of its connection: it carried many requests at
    // once (HTTP/2 or later) or not.
    void learn(bool multiplexed);
    // The requests allowed in flight now.
    int limit() const;

private:
    enum class Server { Unknown, Multiplexing, Pooled };
    int limitLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int running_ = 0;
    Server server_ = Server::Unknown;
};

} // namespace orvendal
