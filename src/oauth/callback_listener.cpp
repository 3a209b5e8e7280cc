#include "callback_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "callback_request.h"
#include "oauth_server.h"

namespace tovu::oauth {
namespace {

using Clock = std::chrono::steady_clock;

// Where the empty line ending the header block ends, searching from `from`; npos when not there.
std::size_t header_end(std::string_view received, std::size_t from) {
    for (std::size_t feed = received.find('\n', from); feed != std::string_view::npos;
         feed = received.find('\n', feed + 1)) {
        const std::size_t next = feed + 1;
        if (next < received.size() && received[next] == '\n') {
            return next + 1;
        }
        if (next + 1 < received.size() && received[next] == '\r' && received[next + 1] == '\n') {
            return next + 2;
        }
    }
    return std::string_view::npos;
}

// A line feed followed by CR LF is the longest ending of an empty line: two bytes kept from one
// read are enough to find one that the next read completes.
constexpr std::size_t SPLIT_ENDING_BYTES = 2;

// One open connection and what it has sent so far.
struct Connection {
    tovu::UniqueFd socket;
    Clock::time_point deadline;
    std::string head;          // the first REQUEST_BUFFER_SIZE bytes at most: what is judged
    bool cut = false;          // the request ran past the bound; what follows is read and dropped
    std::string dropped_tail;  // the last bytes dropped (or of a full head), see SPLIT_ENDING_BYTES
    bool finished = false;
};

enum class ReadOutcome { waiting, complete, failed };

std::string last_bytes(std::string_view text) {
    return std::string(text.substr(text.size() > SPLIT_ENDING_BYTES ? text.size() - SPLIT_ENDING_BYTES : 0));
}

// Takes one receive's worth of what has arrived. Complete once the header block has ended or the
// peer has finished sending; a bound reached first turns the rest into bytes to drop.
ReadOutcome read_some(Connection& connection) {
    std::array<char, REQUEST_BUFFER_SIZE> chunk;
    ssize_t count = 0;
    do {
        count = ::recv(connection.socket.get(), chunk.data(), chunk.size(), 0);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReadOutcome::waiting : ReadOutcome::failed;
    }
    if (count == 0) {
        return ReadOutcome::complete;  // the peer has sent all it will send
    }
    std::string_view bytes(chunk.data(), static_cast<std::size_t>(count));
    if (!connection.cut) {
        const std::size_t room = REQUEST_BUFFER_SIZE - connection.head.size();
        const std::size_t search_from =
            connection.head.size() >= SPLIT_ENDING_BYTES ? connection.head.size() - SPLIT_ENDING_BYTES : 0;
        connection.head.append(bytes.substr(0, room));
        if (header_end(connection.head, search_from) != std::string_view::npos) {
            return ReadOutcome::complete;
        }
        if (connection.head.size() < REQUEST_BUFFER_SIZE) {
            return ReadOutcome::waiting;
        }
        connection.cut = true;
        connection.dropped_tail = last_bytes(connection.head);
        bytes.remove_prefix(std::min(room, bytes.size()));
    }
    const std::string seen = connection.dropped_tail + std::string(bytes);
    if (header_end(seen, 0) != std::string_view::npos) {
        return ReadOutcome::complete;
    }
    connection.dropped_tail = last_bytes(seen);
    return ReadOutcome::waiting;
}

// The request text judged for a connection. Of a request cut at the bound, only whole lines count:
// a header line cut off there counts as absent (the request line alone is judged as cut).
std::string judged_text(const Connection& connection) {
    std::string_view head = connection.head;
    if (connection.cut) {
        const std::size_t last_feed = head.rfind('\n');
        if (last_feed != std::string_view::npos) {
            head = head.substr(0, last_feed + 1);
        }
    }
    return utf8_lossy(head);
}

int poll_timeout_ms(Clock::time_point now, std::optional<Clock::time_point> wake) {
    if (!wake) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now);
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

// The connections the listener holds and the state of its listening socket.
class ListenerLoop {
  public:
    explicit ListenerLoop(ListenerParts& parts) : parts_(parts) { set_nonblocking(parts_.listener.get()); }

    // Serves until a connection has carried the expected callback.
    void serve() {
        std::vector<pollfd> watched;
        while (true) {
            const Clock::time_point now = Clock::now();
            expire(now);
            if (accept_paused_until_ && *accept_paused_until_ <= now) {
                accept_paused_until_.reset();
            }
            const bool listening = !accept_paused_until_;
            watched.clear();
            if (listening) {
                watched.push_back({parts_.listener.get(), POLLIN, 0});
            }
            std::optional<Clock::time_point> wake = accept_paused_until_;
            for (const Connection& connection : held_) {
                watched.push_back({connection.socket.get(), POLLIN, 0});
                wake = wake ? std::min(*wake, connection.deadline) : connection.deadline;
            }
            const int ready = ::poll(watched.data(), watched.size(), poll_timeout_ms(now, wake));
            if (ready < 0) {
                if (errno != EINTR) {
                    std::this_thread::sleep_for(ACCEPT_FAILURE_PAUSE);
                }
                continue;
            }
            const std::size_t first_connection = listening ? 1 : 0;
            for (std::size_t i = 0; i < held_.size(); ++i) {
                if (watched[first_connection + i].revents == 0) {
                    continue;
                }
                if (serve_readable(held_[i])) {
                    return;
                }
            }
            std::erase_if(held_, [](const Connection& connection) { return connection.finished; });
            if (listening && watched[0].revents != 0) {
                accept_waiting(Clock::now());
            }
        }
    }

    // Closes every connection still held, unanswered.
    void close_all() { held_.clear(); }

  private:
    // Connections past their deadline count as a failed read: they get the empty page.
    void expire(Clock::time_point now) {
        std::erase_if(held_, [&](const Connection& connection) {
            if (connection.deadline > now) {
                return false;
            }
            write_html_response(connection.socket.get(), EMPTY_PAGE);
            return true;
        });
    }

    // Reads what a connection has sent; once its request is complete, answers it. True when it was
    // the expected callback (answered and handed on).
    bool serve_readable(Connection& connection) {
        const ReadOutcome outcome = read_some(connection);
        if (outcome == ReadOutcome::waiting) {
            return false;
        }
        const std::string request_text =
            outcome == ReadOutcome::failed ? std::string{} : judged_text(connection);
        std::optional<std::string> payload = accepted_payload(request_text, parts_.expected_state);
        if (payload) {
            write_html_response(connection.socket.get(), SUCCESS_PAGE);
            try {
                parts_.emit(std::string(OAUTH_PAYLOAD_EVENT), nlohmann::json(*payload).dump());
            } catch (...) {
                // The delivery's failure is dropped, like every other failure of this thread.
            }
        } else {
            write_html_response(connection.socket.get(), EMPTY_PAGE);
        }
        connection.socket.reset();
        connection.finished = true;
        return payload.has_value();
    }

    // Takes the connections waiting on the listening socket, dropping the oldest held ones beyond
    // the cap. A failing accept pauses the listening socket, so that a lasting failure (no
    // descriptors left) does not spin.
    void accept_waiting(Clock::time_point now) {
        for (std::size_t taken = 0; taken < MAX_HELD_CONNECTIONS;) {
            const int fd = ::accept4(parts_.listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                held_.push_back(
                    Connection{tovu::UniqueFd(fd), now + parts_.read_timeout, {}, false, {}, false});
                if (held_.size() > MAX_HELD_CONNECTIONS) {
                    held_.pop_front();
                }
                ++taken;
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                accept_paused_until_ = now + ACCEPT_FAILURE_PAUSE;
            }
            return;
        }
    }

    ListenerParts& parts_;
    std::deque<Connection> held_;
    std::optional<Clock::time_point> accept_paused_until_;
};

}  // namespace

void write_html_response(int connection, std::string_view body) {
    const std::string answer = html_response(body);
    std::size_t sent = 0;
    while (sent < answer.size()) {
        // A fresh connection's send buffer holds the whole answer; a peer that leaves no room loses it.
        const ssize_t count =
            ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(count);
    }
}

void run_oauth_listener(ListenerParts parts) {
    {
        ListenerLoop loop(parts);
        loop.serve();
        loop.close_all();
    }
    {
        const std::lock_guard<std::mutex> guard(OAUTH_SERVER.lock);
        OAUTH_SERVER.pair.reset();
    }
    parts.listener.reset();
}

}  // namespace tovu::oauth
