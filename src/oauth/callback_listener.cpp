#include "callback_listener.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <mutex>

#include <nlohmann/json.hpp>

#include "callback_request.h"
#include "oauth_server.h"

namespace tovu::oauth {
namespace {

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

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

SocketFd accept_connection(int listener) {
    while (true) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            return SocketFd(fd);
        }
        // Errors are dropped; the next connection is awaited at once.
    }
}

}  // namespace

std::string read_request(int connection, std::chrono::milliseconds timeout) {
    std::array<char, REQUEST_BUFFER_SIZE> buffer{};
    std::size_t used = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (used < buffer.size()) {
        pollfd waiting{connection, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return {};  // time-out or poll error
        }
        const ssize_t count = ::recv(connection, buffer.data() + used, buffer.size() - used, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return {};
        }
        if (count == 0) {
            break;  // the peer has sent all it will send
        }
        // A new line feed may complete an empty line begun up to two bytes earlier.
        const std::size_t search_from = used >= 2 ? used - 2 : 0;
        used += static_cast<std::size_t>(count);
        const std::string_view received(buffer.data(), used);
        if (header_end(received, search_from) != std::string_view::npos) {
            return std::string(received);
        }
    }
    if (used == buffer.size()) {
        return {};  // longer than the buffer without the end of its header block
    }
    return std::string(buffer.data(), used);
}

void write_html_response(int connection, std::string_view body) {
    const std::string answer = html_response(body);
    std::size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t count = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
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
    while (true) {
        SocketFd connection = accept_connection(parts.listener.get());
        const std::string request_text = utf8_lossy(read_request(connection.get(), parts.read_timeout));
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
