/*
 * Forwards loopback TCP connections to a target port and holds the data back for a fixed time each
 * way. A single thread runs serve, which keeps all connections: each round delivers what is due,
 * polls until the next moment that matters, then accepts and reads. Data and end of stream travel
 * through the same queue, so their order is kept. The destructor wakes the thread through a pipe
 * and joins it before closing the shared descriptors.
 */
#include "support/delay_proxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <list>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace orvendal::test {
namespace {

using Clock = std::chrono::steady_clock;

// Reading stops while this much waits in one direction.
constexpr std::size_t maxQueuedBytes = 8u << 20;

// Each chunk is stamped with the current time plus the same delay, so a queue is ordered by due
// time and looking at its front is enough.
struct Chunk {
    Clock::time_point due;
    std::string bytes; // empty: the sender's end of stream
};

// One way through a connection. A pair has two of these on the same two sockets, with the roles of
// from and to swapped.
struct Direction {
    Direction(int from, int to) : from(from), to(to) {}
    int from;
    int to;
    std::deque<Chunk> queue;
    // Counts a chunk in full until its last byte is sent; progress within the front chunk is in
    // sentOfFront.
    std::size_t queuedBytes = 0;
    std::size_t sentOfFront = 0;
    bool endRead = false;    // the sender has finished
    bool endPassed = false;  // ... and the receiver has been told
    bool blocked = false;    // the receiver's buffer was full at the last try
};

// Does not close its sockets when destroyed; serve closes both before it drops a pair.
struct Pair {
    Pair(int client, int upstream, Clock::time_point opensAt)
        : client(client), upstream(upstream), opensAt(opensAt), up(client, upstream), down(upstream, client)
    {
    }
    int client;
    int upstream;
    Clock::time_point opensAt;
    Direction up;
    Direction down;
    bool broken = false;

    // One side may finish while the other still sends, so a normal end needs both directions to
    // have passed theirs on.
    bool finished() const { return broken || (up.endPassed && down.endPassed); }
};

void makeNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Nagle's algorithm could hold small writes until earlier ones are acknowledged, which would
    // add to the delay set here.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int connectTo(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // The socket is still blocking here, so the result is final and not EINPROGRESS.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    makeNonBlocking(fd);
    return fd;
}

// Reads what the sender has and queues it to be passed on `delay` from now.
void receive(Direction& direction, Clock::duration delay, Pair& pair)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = ::recv(direction.from, buffer, sizeof buffer, 0);
        if (got > 0) {
            direction.queue.push_back({Clock::now() + delay, std::string(buffer, static_cast<std::size_t>(got))});
            direction.queuedBytes += static_cast<std::size_t>(got);
            // Checked after the append, so the queue may exceed the limit by part of a read. serve
            // then stops asking for input until deliver has brought the count down again.
            if (direction.queuedBytes > maxQueuedBytes)
                return;
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != ECONNRESET)
            pair.broken = true;
        // End of stream (or a reset, passed on as one), in its turn.
        direction.endRead = true;
        // Received data is never empty, so an empty chunk can only mean the end. Queued behind the
        // data, it cannot overtake bytes still waiting.
        direction.queue.push_back({Clock::now() + delay, {}});
        return;
    }
}

// Passes on every chunk whose time has come.
void deliver(Direction& direction, Pair& pair)
{
    // Every call tries again; if the buffer is still full, the flag is set anew and serve keeps
    // watching for room.
    direction.blocked = false;
    const auto now = Clock::now();
    while (!direction.queue.empty() && direction.queue.front().due <= now) {
        Chunk& front = direction.queue.front();
        // Only the sending half is shut down, so the opposite direction can go on.
        if (front.bytes.empty()) {
            ::shutdown(direction.to, SHUT_WR);
            direction.endPassed = true;
            direction.queue.pop_front();
            continue;
        }
        // A send may take only part of a chunk: if 600 of 1000 bytes go out, the next try offers
        // the remaining 400. MSG_NOSIGNAL turns a vanished receiver into an error instead of a
        // SIGPIPE that could end the test.
        ssize_t sent = ::send(direction.to, front.bytes.data() + direction.sentOfFront,
                              front.bytes.size() - direction.sentOfFront, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                direction.blocked = true;
                return;
            }
            if (errno == EINTR)
                continue;
            pair.broken = true;
            return;
        }
        direction.sentOfFront += static_cast<std::size_t>(sent);
        if (direction.sentOfFront == front.bytes.size()) {
            direction.queuedBytes -= front.bytes.size();
            direction.sentOfFront = 0;
            direction.queue.pop_front();
        }
    }
}

} // namespace

DelayProxy::DelayProxy(std::uint16_t targetPort, std::chrono::milliseconds oneWay)
    : targetPort_(targetPort), oneWay_(oneWay)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then writes back into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 128) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wakeup_, O_CLOEXEC) != 0) {
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("delay proxy cannot listen");
    }
    // serve accepts until no connection is waiting; on a blocking listener that last accept would
    // hang the thread.
    makeNonBlocking(listener_);
    port_ = ntohs(address.sin_port);
    // Started last, because serve uses the listener and the wakeup pipe at once.
    thread_ = std::thread([this] { serve(); });
}

DelayProxy::~DelayProxy()
{
    char stop = 's';
    (void)!::write(wakeup_[1], &stop, 1);
    // The descriptors may be closed only after this, since serve polls them until it returns.
    thread_.join();
    ::close(wakeup_[0]);
    ::close(wakeup_[1]);
    ::close(listener_);
}

void DelayProxy::serve()
{
    std::list<Pair> pairs;
    const Clock::duration delay = oneWay_;
    for (;;) {
        // Pass on what is due, drop what is over, and find the next moment
        // something falls due.
        auto now = Clock::now();
        // An idle round waits at most a second; activity on a watched descriptor ends the wait
        // sooner.
        auto next = now + std::chrono::seconds(1);
        for (auto it = pairs.begin(); it != pairs.end();) {
            if (now >= it->opensAt) {
                deliver(it->up, *it);
                deliver(it->down, *it);
            }
            if (it->finished()) {
                ::close(it->client);
                ::close(it->upstream);
                it = pairs.erase(it);
                continue;
            }
            if (now < it->opensAt)
                next = std::min(next, it->opensAt);
            // A blocked direction has a front chunk that is already due. Counting it would make
            // the wait zero and the loop spin, so POLLOUT wakes it instead.
            for (const Direction* direction : {&it->up, &it->down})
                if (!direction->queue.empty() && !direction->blocked)
                    next = std::min(next, direction->queue.front().due);
            ++it;
        }

        std::vector<pollfd> fds{{wakeup_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        std::map<int, std::size_t> indexOf;
        // The client socket is the source of one direction and the target of the other. The map
        // merges both wishes into one poll entry per descriptor.
        auto watch = [&](int fd, short events) {
            auto [found, added] = indexOf.emplace(fd, fds.size());
            if (added)
                fds.push_back({fd, 0, 0});
            fds[found->second].events |= events;
        };
        for (Pair& pair : pairs) {
            // Until the handshake's round trip is over nothing passes.
            if (now < pair.opensAt)
                continue;
            for (Direction* direction : {&pair.up, &pair.down}) {
                // Leaving a full direction unread lets the kernel's buffer fill, and TCP then
                // slows the sender. After the end of stream, POLLIN would stay ready and wake
                // every poll at once.
                if (!direction->endRead && direction->queuedBytes <= maxQueuedBytes)
                    watch(direction->from, POLLIN);
                if (direction->blocked)
                    watch(direction->to, POLLOUT);
            }
        }
        // Rounded up, because 0.4 ms cut to 0 would make poll return again and again until the
        // chunk is due. A moment already past is raised to 0, since poll takes a negative wait as
        // endless.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0)));

        if (fds[0].revents & POLLIN) {
            // Stopping drops whatever is still queued.
            for (Pair& pair : pairs) {
                ::close(pair.client);
                ::close(pair.upstream);
            }
            return;
        }
        if (fds[1].revents & POLLIN) {
            for (;;) {
                int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    break;
                int upstream = connectTo(targetPort_);
                // The client's connection had already been accepted, so it sees a close rather
                // than a refusal, and it is not counted.
                if (upstream < 0) {
                    ::close(client);
                    continue;
                }
                makeNonBlocking(client);
                ++connections_;
                // The real handshake on loopback takes almost no time, so its round trip is
                // imitated by two one-way delays. With 50 ms one way, reading starts after 100 ms
                // and the first byte reaches the target after 150 ms at the earliest.
                pairs.emplace_back(client, upstream, Clock::now() + 2 * delay);
            }
        }
        for (Pair& pair : pairs) {
            if (Clock::now() < pair.opensAt)
                continue;
            for (Direction* direction : {&pair.up, &pair.down}) {
                // Pairs accepted in this round have no entry yet and wait for the next one.
                auto found = indexOf.find(direction->from);
                // poll reports POLLHUP and POLLERR even unasked; recv then tells an end of stream
                // from an error.
                if (found != indexOf.end() && (fds[found->second].revents & (POLLIN | POLLHUP | POLLERR)) &&
                    !direction->endRead)
                    receive(*direction, delay, pair);
            }
        }
    }
}

} // namespace orvendal::test
