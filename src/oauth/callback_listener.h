// The body of the sign-in listener thread: serves connections on the loopback listening socket one
// at a time until one carries the expected callback, then hands its payload to the windows.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "socket_fd.h"

namespace tovu::oauth {

// Delivers an event to every window's page; safe to call from any thread.
using EmitFn = std::function<void(const std::string& event, const std::string& payload_json)>;

inline constexpr std::string_view OAUTH_PAYLOAD_EVENT = "oauth-payload";

// Upper bound of one request, header block included.
inline constexpr std::size_t REQUEST_BUFFER_SIZE = 16384;

// How long one connection may take to deliver its header block; past it the read counts as failed.
inline constexpr std::chrono::milliseconds REQUEST_READ_TIMEOUT{5000};

// What the listener thread owns from its start to its end.
struct ListenerParts {
    EmitFn emit;
    std::string expected_state;
    SocketFd listener;
    std::chrono::milliseconds read_timeout = REQUEST_READ_TIMEOUT;
};

// Reads one request from a connection: until the empty line that ends its header block, the peer's
// end of sending, or a full buffer. A read error, a time-out, or a full buffer without the end of
// the header block gives the empty text (a failed read).
std::string read_request(int connection, std::chrono::milliseconds timeout);

// Writes the 200 answer with `body` to the connection; a write error is dropped.
void write_html_response(int connection, std::string_view body);

// The thread body. Returns after the one accepted callback, with OAUTH_SERVER cleared.
void run_oauth_listener(ListenerParts parts);

}  // namespace tovu::oauth
