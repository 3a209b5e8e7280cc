#include "callback_listener.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "callback_request.h"
#include "oauth_server.h"

namespace tovu::oauth {
namespace {

using Clock = std::chrono::steady_clock;

// The next connection of the listening socket. Every failure is dropped; one that is not about the
// connection itself (no descriptors left, say) would fail again at once, so the next try waits a
// little first.
tovu::UniqueFd accept_connection(int listener) {
    while (true) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            return tovu::UniqueFd(fd);
        }
        if (errno != EINTR && errno != ECONNABORTED) {
            std::this_thread::sleep_for(ACCEPT_FAILURE_PAUSE);
        }
    }
}

// Waits up to `timeout` for the connection to send something; false when nothing came.
bool wait_readable(int connection, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd waiting{connection, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0;
    }
}

// One receive into the buffer: the number of bytes it brought, 0 for a failure or a time-out.
std::size_t read_socket(int connection, std::array<char, REQUEST_BUFFER_SIZE>& buffer,
                        std::chrono::milliseconds timeout) {
    if (!wait_readable(connection, timeout)) {
        return 0;
    }
    ssize_t count = 0;
    do {
        count = ::recv(connection, buffer.data(), buffer.size(), MSG_DONTWAIT);
    } while (count < 0 && errno == EINTR);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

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
    std::array<char, REQUEST_BUFFER_SIZE> buffer{};
    while (true) {
        tovu::UniqueFd connection = accept_connection(parts.listener.get());
        // What this one receive brings is the whole request; nothing more is read from the
        // connection, and the next connection waits until this one is answered.
        buffer.fill(0);
        const std::size_t received = read_socket(connection.get(), buffer, parts.read_timeout);
        const std::string request_text = utf8_lossy(std::string_view(buffer.data(), received));
        const std::optional<std::string> payload = accepted_payload(request_text, parts.expected_state);
        if (!payload) {
            write_html_response(connection.get(), EMPTY_PAGE);
            continue;
        }
        write_html_response(connection.get(), SUCCESS_PAGE);
        try {
            parts.emit(std::string(OAUTH_PAYLOAD_EVENT), nlohmann::json(*payload).dump());
        } catch (...) {
            // The delivery's failure is dropped, like every other failure of this thread.
        }
        break;
    }
    {
        const std::lock_guard<std::mutex> guard(OAUTH_SERVER.lock);
        OAUTH_SERVER.pair.reset();
    }
    parts.listener.reset();
}

}  // namespace tovu::oauth
