#include "Net/ConnectionWatcher.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Core/Version.h"
#include "Net/Greeting.h"
#include "Net/HandshakeRequest.h"
#include "Net/ServerThreads.h"

namespace {

// The watcher looks at its stop flag at least this often.
constexpr auto longestWait = std::chrono::milliseconds(100);
// Out of descriptors, a waiting connection stays in the backlog and the
// listener stays readable: it is left alone this long instead of spinning.
constexpr auto acceptPause = std::chrono::milliseconds(50);
// A request that came at its whole deadline (cut short, or just in time)
// still gets this long for a thread before it is answered "busy".
constexpr auto lateRequestGrace = std::chrono::seconds(1);

constexpr size_t greetingSize = Protocol::Greeting::byteSize;

// The eviction key of an address or source with no connection to give up
// (all of them in a handshake thread).
constexpr uint64_t noneEvictable = UINT64_MAX;

// A short reply to a fresh connection: its send buffer is empty, so it goes
// at once or not at all.
void sendNow(const Socket& socket, const uint8_t* bytes, size_t size) {
    ::send(socket.handle(), bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// The answer to a log-in or registration the server will not serve now;
// nothing for any other greeting.
void sendBusy(const Socket& socket, const uint8_t* greetingBytes) {
    const std::optional<Protocol::Greeting> greeting = Protocol::Greeting::decode(greetingBytes);
    if (!greeting) return;
    const auto kind = Protocol::GreetingKind(greeting->kindOrCode);
    if (kind == Protocol::GreetingKind::Login) {
        const auto reply = Protocol::Greeting{Version::ofThisBuild, uint8_t(Protocol::ReplyCode::LoginFailed)}.encode();
        sendNow(socket, reply.data(), reply.size());
    } else if (kind == Protocol::GreetingKind::Register) {
        const std::string text = "The server is busy; try again.";
        const auto reply =
            Protocol::Greeting{Version::ofThisBuild, uint8_t(Protocol::ReplyCode::AccountRefused)}.encode();
        Bytes answer(reply.begin(), reply.end());
        answer.push_back(uint8_t(text.size()));
        answer.insert(answer.end(), text.begin(), text.end());
        sendNow(socket, answer.data(), answer.size());
    }
}

}  // namespace

ConnectionWatcher::ConnectionWatcher(SocketHandle listenerSocket, ServerThreads& serverThreads, Limits limitsWanted,
                                     Serve serveOpening)
    : listener(listenerSocket),
      threads(serverThreads),
      limits(limitsWanted),
      serve(std::move(serveOpening)),
      poller(::epoll_create1(EPOLL_CLOEXEC)) {
    if (poller < 0) throw std::system_error(errno, std::generic_category(), "epoll_create1");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = 0;  // the listener; connections count from 1
    if (::epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event) != 0) {
        const int error = errno;
        ::close(poller);
        throw std::system_error(error, std::generic_category(), "epoll_ctl");
    }
    try {
        watcher = std::thread([this] { run(); });
    } catch (...) {
        ::close(poller);
        throw;
    }
}

ConnectionWatcher::~ConnectionWatcher() {
    stop();
    ::close(poller);
}

void ConnectionWatcher::stop() {
    {
        std::lock_guard guard(mutex);
        if (!stopping) {
            stopping = true;
            std::vector<uint64_t> waiting;
            for (const auto& [id, connection] : table) {
                if (connection.stage != Stage::Running) waiting.push_back(id);
            }
            for (uint64_t id : waiting) {
                // A request that is in is answered, not just closed.
                if (table.at(id).stage == Stage::Ready) sendBusy(*table.at(id).socket, table.at(id).opening.data());
                drop(id, false);
            }
            queue.clear();
            while (!idle.empty()) wakeIdle();
        }
    }
    if (watcher.joinable()) watcher.join();
}

int ConnectionWatcher::connections() {
    std::lock_guard guard(mutex);
    return total;
}

int ConnectionWatcher::handshakeThreads() {
    std::lock_guard guard(mutex);
    return workers;
}

void ConnectionWatcher::hashedInVain(const PeerAddress& peer) {
    std::lock_guard guard(mutex);
    queue.markSuspect(peer);
}

std::chrono::milliseconds ConnectionWatcher::nextWait(NetClock::time_point now) {
    NetClock::time_point until = now + longestWait;
    if (!greetingDue.empty()) until = std::min(until, greetingDue.front().first);
    if (!wholeDue.empty()) until = std::min(until, wholeDue.front().first);
    if (!turnDue.empty()) until = std::min(until, turnDue.begin()->first);
    if (!listening) until = std::min(until, listenAgain);
    if (until <= now) return std::chrono::milliseconds(0);
    // Rounded up: a wait that ends early only loops once more.
    return std::chrono::duration_cast<std::chrono::milliseconds>(until - now) + std::chrono::milliseconds(1);
}

void ConnectionWatcher::run() {
    std::array<epoll_event, 256> events;
    for (;;) {
        std::chrono::milliseconds wait;
        {
            std::lock_guard guard(mutex);
            if (stopping) return;
            wait = nextWait(NetClock::now());
        }
        const int count = ::epoll_wait(poller, events.data(), int(events.size()), int(wait.count()));
        std::lock_guard guard(mutex);
        if (stopping) return;
        for (int i = 0; i < count; ++i) {
            if (events[size_t(i)].data.u64 == 0) {
                acceptAll();
            } else {
                readFrom(events[size_t(i)].data.u64);
            }
        }
        const NetClock::time_point now = NetClock::now();
        if (!listening && now >= listenAgain) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = 0;
            listening = ::epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event) == 0;
            if (!listening) listenAgain = now + acceptPause;
        }
        expire(now);
    }
}

void ConnectionWatcher::acceptAll() {
    // A bounded batch, so that a storm of connections still leaves time to
    // read the ones already here.
    for (int accepted = 0; accepted < 256; ++accepted) {
        PeerAddress peer;
        const SocketHandle handle = acceptConnection(listener, &peer);
        if (handle != invalidSocket) {
            admit(handle, peer);
            continue;
        }
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            ::epoll_ctl(poller, EPOLL_CTL_DEL, listener, nullptr);
            listening = false;
            listenAgain = NetClock::now() + acceptPause;
        }
        return;
    }
}

void ConnectionWatcher::admit(SocketHandle handle, const PeerAddress& peer) {
    auto socket = std::make_shared<Socket>(handle);
    const auto refuse = [&] {
        // A greeting already here is answered: a client is told it was
        // turned away rather than finding the connection reset.
        std::array<uint8_t, greetingSize> greeting{};
        if (::recv(handle, greeting.data(), greeting.size(), MSG_DONTWAIT) == ssize_t(greeting.size())) {
            sendBusy(*socket, greeting.data());
        }
        resetOnClose(handle);
    };
    const auto own = addresses.find(peer);
    if (own != addresses.end() && own->second.held >= limits.perAddress) return refuse();
    if (total >= limits.maxConnections) {
        const uint64_t victim = evictionFor(peer);
        if (victim == 0) return refuse();
        // May be one of the newcomer's own source, which it then forgets.
        evict(victim);
    }
    const uint64_t id = nextId++;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = id;
    if (::epoll_ctl(poller, EPOLL_CTL_ADD, handle, &event) != 0) return refuse();
    const NetClock::time_point now = NetClock::now();
    Connection connection;
    connection.socket = std::move(socket);
    connection.peer = peer;
    connection.accepted = now;
    connection.opening.resize(greetingSize);
    update(peer, [&](Address& address, Source& source) {
        connection.inEvictable = address.evictable.insert(address.evictable.end(), id);
        ++address.held;
        ++source.held;
    });
    table.emplace(id, std::move(connection));
    ++total;
    greetingDue.emplace_back(now + limits.greeting, id);
    wholeDue.emplace_back(now + limits.whole, id);
}

uint64_t ConnectionWatcher::evictionFor(const PeerAddress& peer) const {
    const PeerAddress own = sourceOf(peer);
    const auto found = sources.find(own);
    const int held = found == sources.end() ? 0 : found->second.held;
    // Refused when its own source holds more than any other.
    auto top = evictionOrder.begin();
    if (top != evictionOrder.end() && top->peer == own) ++top;
    const int mostOfOthers = top == evictionOrder.end() ? 0 : top->held;
    if (held > mostOfOthers) return 0;
    // A connection of the source that holds the most, in any stage but a
    // handshake thread's; a source with nothing else (one connection, being
    // served) sorts last among its equals, so the search goes down one
    // count at a time, never below the newcomer's own.
    for (auto at = evictionOrder.begin(); at != evictionOrder.end();) {
        if (at->held < held) return 0;
        if (at->oldest != noneEvictable) return at->oldest;
        at = evictionOrder.lower_bound(EvictionKey{at->held - 1, 0, PeerAddress{}});
    }
    return 0;
}

void ConnectionWatcher::evict(uint64_t id) {
    const Connection& connection = table.at(id);
    // A request that is in, or a greeting that asks for one, is answered.
    if (connection.have >= greetingSize) sendBusy(*connection.socket, connection.opening.data());
    drop(id, true);
}

void ConnectionWatcher::readFrom(uint64_t id) {
    auto found = table.find(id);
    if (found == table.end() || found->second.stage != Stage::Gathering) return;
    Connection& connection = found->second;
    for (;;) {
        const size_t need = Protocol::openingBytesNeeded(connection.opening.data(), connection.have);
        if (need <= connection.have) return openingDone(id);
        if (connection.opening.size() < need) connection.opening.resize(need);
        const ssize_t count = ::recv(connection.socket->handle(), connection.opening.data() + connection.have,
                                     need - connection.have, MSG_DONTWAIT);
        if (count > 0) {
            connection.have += size_t(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Closed or failed: a greeting that came is still answered as far
        // as what came allows.
        if (connection.have >= greetingSize) return openingDone(id);
        return drop(id, false);
    }
}

void ConnectionWatcher::expire(NetClock::time_point now) {
    while (!greetingDue.empty() && greetingDue.front().first <= now) {
        const uint64_t id = greetingDue.front().second;
        greetingDue.pop_front();
        auto found = table.find(id);
        if (found != table.end() && found->second.stage == Stage::Gathering && found->second.have < greetingSize) {
            drop(id, false);
        }
    }
    while (!wholeDue.empty() && wholeDue.front().first <= now) {
        const uint64_t id = wholeDue.front().second;
        wholeDue.pop_front();
        auto found = table.find(id);
        if (found != table.end() && found->second.stage == Stage::Gathering) openingDone(id);
    }
    while (!turnDue.empty() && turnDue.begin()->first <= now) {
        const uint64_t id = turnDue.begin()->second;
        turnDue.erase(turnDue.begin());
        auto found = table.find(id);
        if (found != table.end() && found->second.stage == Stage::Ready) giveUp(id);
    }
}

void ConnectionWatcher::giveUp(uint64_t id) {
    Connection& connection = table.at(id);
    sendBusy(*connection.socket, connection.opening.data());
    drop(id, false);
}

void ConnectionWatcher::openingDone(uint64_t id) {
    Connection& connection = table.at(id);
    ::epoll_ctl(poller, EPOLL_CTL_DEL, connection.socket->handle(), nullptr);
    const std::optional<Protocol::Greeting> greeting = Protocol::Greeting::decode(connection.opening.data());
    if (!greeting) return drop(id, false);
    switch (Protocol::GreetingKind(greeting->kindOrCode)) {
    case Protocol::GreetingKind::Info: {
        std::array<uint8_t, greetingSize + 32> answer;
        const auto reply = Protocol::Greeting{Version::ofThisBuild, uint8_t(Protocol::ReplyCode::Info)}.encode();
        const auto text = Protocol::infoText();
        std::copy(reply.begin(), reply.end(), answer.begin());
        std::copy(text.begin(), text.end(), answer.begin() + greetingSize);
        sendNow(*connection.socket, answer.data(), answer.size());
        return drop(id, false);
    }
    case Protocol::GreetingKind::Login:
    case Protocol::GreetingKind::Register:
        return queueReady(id, connection);
    default:
        return drop(id, false);
    }
}

void ConnectionWatcher::queueReady(uint64_t id, Connection& connection) {
    // It stays where a newcomer at the cap may take its place.
    connection.stage = Stage::Ready;
    connection.opening.resize(connection.have);
    const NetClock::time_point now = NetClock::now();
    turnDue.emplace(std::max(connection.accepted + limits.whole, now + lateRequestGrace), id);
    queue.push(connection.peer, id, now);
    ensureThread();
    // No thread to run it now or later: refused, not left waiting.
    if (workers == 0) giveUp(id);
}

void ConnectionWatcher::ensureThread() {
    if (stopping) return;
    if (!idle.empty()) return wakeIdle();
    if (workers >= limits.handshakeThreads) return;
    ++workers;
    if (!threads.start(ServerThreadKind::Handshake, nullptr, [this] { threadMain(); })) --workers;
}

void ConnectionWatcher::drop(uint64_t id, bool reset) {
    auto found = table.find(id);
    if (found == table.end()) return;
    Connection& connection = found->second;
    if (connection.stage == Stage::Gathering) {
        ::epoll_ctl(poller, EPOLL_CTL_DEL, connection.socket->handle(), nullptr);
    } else if (connection.stage == Stage::Ready) {
        queue.remove(connection.peer, id, NetClock::now());
    }
    update(connection.peer, [&](Address& address, Source& source) {
        if (connection.stage != Stage::Running) address.evictable.erase(connection.inEvictable);
        --address.held;
        --source.held;
    });
    if (reset) resetOnClose(connection.socket->handle());
    table.erase(found);
    --total;
}

template <typename Change>
void ConnectionWatcher::update(const PeerAddress& peer, Change change) {
    const PeerAddress sourcePeer = sourceOf(peer);
    Source& source = sources[sourcePeer];
    Address& address = addresses[peer];
    // Out of both orders while it changes: the source's key follows its
    // first address's.
    if (source.held > 0) evictionOrder.erase(keyOf(sourcePeer, source));
    if (address.held > 0) source.addresses.erase(keyOf(peer, address));
    change(address, source);
    if (address.held > 0) {
        source.addresses.insert(keyOf(peer, address));
    } else {
        addresses.erase(peer);
    }
    if (source.held > 0) {
        evictionOrder.insert(keyOf(sourcePeer, source));
    } else {
        sources.erase(sourcePeer);
    }
}

ConnectionWatcher::EvictionKey ConnectionWatcher::keyOf(const PeerAddress& peer, const Address& address) {
    return {address.held, address.evictable.empty() ? noneEvictable : address.evictable.front(), peer};
}

ConnectionWatcher::EvictionKey ConnectionWatcher::keyOf(const PeerAddress& sourcePeer, const Source& source) {
    // A source runs one handshake at a time, so its first address has a
    // connection to give up unless none of its addresses has.
    return {source.held, source.addresses.empty() ? noneEvictable : source.addresses.begin()->oldest, sourcePeer};
}

void ConnectionWatcher::wakeIdle() {
    IdleThread* last = idle.back();
    idle.pop_back();
    last->called = true;
    last->wake.notify_one();
}

void ConnectionWatcher::threadMain() {
    std::unique_lock lock(mutex);
    IdleThread self;
    for (;;) {
        while (!stopping && queue.hasTurn(mayServeSuspect())) serveTurn(lock);
        if (stopping) break;
        self.called = false;
        idle.push_back(&self);
        self.wake.wait_for(lock, limits.idleThread, [&] { return self.called; });
        if (!self.called) {
            // Nothing for a while: the threads a flood needed end once it is over.
            idle.erase(std::find(idle.begin(), idle.end(), &self));
            break;
        }
    }
    --workers;
}

void ConnectionWatcher::serveTurn(std::unique_lock<std::mutex>& lock) {
    const HandshakeQueue::Turn turn = *queue.take(mayServeSuspect());
    if (turn.suspect) ++suspectWorkers;
    Connection& connection = table.at(turn.id);
    update(connection.peer, [&](Address& address, Source&) { address.evictable.erase(connection.inEvictable); });
    connection.stage = Stage::Running;
    const std::shared_ptr<Socket> socket = connection.socket;
    const Bytes opening = std::move(connection.opening);
    lock.unlock();
    threads.track(socket);
    const bool inVain = serve(socket, opening, turn.peer);
    threads.release(socket);
    lock.lock();
    queue.finished(turn.peer, inVain);
    drop(turn.id, false);
    if (turn.suspect) {
        --suspectWorkers;
        // An idle thread that found only suspects' turns may take one now.
        if (!idle.empty() && queue.hasTurn(true)) wakeIdle();
    }
}
