#include "Net/ConnectionWatcher.h"

#include <array>
#include <cerrno>
#include <cstring>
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
// A ready connection still without a thread this long after its whole
// deadline has no client waiting any more (a client waits 3 seconds for
// each reply): it is closed without a turn.
constexpr auto staleAfterDeadline = std::chrono::seconds(3);

constexpr size_t greetingSize = Protocol::Greeting::byteSize;

// A short reply to a fresh connection: its send buffer is empty, so it goes
// at once or not at all.
void sendNow(const Socket& socket, const uint8_t* bytes, size_t size) {
    ::send(socket.handle(), bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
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
            for (uint64_t id : waiting) drop(id, false);
            queue.clear();
            turnReady.notify_all();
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

std::chrono::milliseconds ConnectionWatcher::nextWait(NetClock::time_point now) {
    NetClock::time_point until = now + longestWait;
    if (!greetingDue.empty()) until = std::min(until, greetingDue.front().first);
    if (!wholeDue.empty()) until = std::min(until, wholeDue.front().first);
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
        resetOnClose(handle);
        auto found = addresses.find(peer);
        if (found != addresses.end() && found->second.held == 0) addresses.erase(found);
    };
    Address& address = addresses[peer];
    if (address.held >= limits.perAddress) return refuse();
    if (total >= limits.maxConnections) {
        // Room is made at the cost of the address that holds the most, as
        // long as that is clearly not the newcomer's own.
        auto biggest = bySize.rbegin();
        if (biggest == bySize.rend() || biggest->first <= address.held + 1) return refuse();
        Address& crowded = addresses[biggest->second];
        if (crowded.waiting.empty()) return refuse();
        drop(crowded.waiting.front(), true);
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
    connection.inWaiting = address.waiting.insert(address.waiting.end(), id);
    table.emplace(id, std::move(connection));
    ++total;
    setHeld(peer, address, address.held + 1);
    greetingDue.emplace_back(now + limits.greeting, id);
    wholeDue.emplace_back(now + limits.whole, id);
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
    connection.stage = Stage::Ready;
    connection.opening.resize(connection.have);
    queue.push(connection.peer, id);
    ensureThread();
    if (workers == 0) {
        // No thread to run it now or later: refused, not left waiting.
        queue.remove(connection.peer, id);
        refuse(connection);
        drop(id, false);
    }
}

void ConnectionWatcher::refuse(Connection& connection) {
    const auto kind = Protocol::GreetingKind(connection.opening[7]);
    if (kind == Protocol::GreetingKind::Login) {
        const auto reply = Protocol::Greeting{Version::ofThisBuild, uint8_t(Protocol::ReplyCode::LoginFailed)}.encode();
        sendNow(*connection.socket, reply.data(), reply.size());
    } else if (kind == Protocol::GreetingKind::Register) {
        const std::string text = "The server is too busy to take a registration now; please try again later.";
        const auto reply =
            Protocol::Greeting{Version::ofThisBuild, uint8_t(Protocol::ReplyCode::AccountRefused)}.encode();
        Bytes answer(reply.begin(), reply.end());
        answer.push_back(uint8_t(text.size()));
        answer.insert(answer.end(), text.begin(), text.end());
        sendNow(*connection.socket, answer.data(), answer.size());
    }
}

void ConnectionWatcher::ensureThread() {
    turnReady.notify_one();
    // Idle threads may not have woken yet for the turns before this one.
    if (queue.turns() <= size_t(idleWorkers) || workers >= limits.handshakeThreads) return;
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
        queue.remove(connection.peer, id);
    }
    const PeerAddress peer = connection.peer;
    Address& address = addresses[peer];
    if (connection.stage != Stage::Running) address.waiting.erase(connection.inWaiting);
    if (reset) resetOnClose(connection.socket->handle());
    table.erase(found);
    --total;
    setHeld(peer, address, address.held - 1);
}

void ConnectionWatcher::setHeld(const PeerAddress& peer, Address& address, int held) {
    if (address.held > 0) bySize.erase({address.held, peer});
    address.held = held;
    if (held > 0) {
        bySize.insert({held, peer});
    } else if (address.waiting.empty()) {
        addresses.erase(peer);
    }
}

void ConnectionWatcher::threadMain() {
    std::unique_lock lock(mutex);
    for (;;) {
        ++idleWorkers;
        turnReady.wait(lock, [this] { return stopping || queue.hasTurn(mayServeSuspect()); });
        --idleWorkers;
        if (stopping) {
            --workers;
            return;
        }
        const HandshakeQueue::Turn turn = *queue.take(mayServeSuspect());
        if (turn.suspect) ++suspectWorkers;
        Connection& connection = table.at(turn.id);
        connection.stage = Stage::Running;
        addresses[turn.peer].waiting.erase(connection.inWaiting);
        const std::shared_ptr<Socket> socket = connection.socket;
        const Bytes opening = std::move(connection.opening);
        const bool stale = NetClock::now() > connection.accepted + limits.whole + staleAfterDeadline;
        lock.unlock();
        bool wrongPassword = false;
        if (!stale) {
            threads.track(socket);
            wrongPassword = serve(socket, opening);
            threads.release(socket);
        }
        lock.lock();
        queue.finished(turn.peer, wrongPassword);
        drop(turn.id, false);
        if (turn.suspect) {
            --suspectWorkers;
            // A thread that waits for a suspect's turn may take one now.
            turnReady.notify_all();
        }
    }
}
