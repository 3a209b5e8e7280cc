// The body of the sign-in listener thread: serves the connections on the loopback listening socket
// one at a time until one carries the expected callback, then hands its payload to the windows.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace tovu::oauth {

// Delivers an event to every window's page; safe to call from any thread.
using EmitFn = std::function<void(const std::string& event, const std::string& payload_json)>;

inline constexpr std::string_view OAUTH_PAYLOAD_EVENT = "oauth-payload";

// What one receive of a connection takes in, and so the most of a request that is judged. What one
// receive brings is the whole request: a request longer than this, or one that arrives in pieces, is
// judged on what came with that receive.
inline constexpr std::size_t REQUEST_BUFFER_SIZE = 16384;

// How long a connection may stay silent before its read counts as failed (and it gets the empty
// page). Connections are served one at a time, so this is also how long a connection that sends
// nothing holds the callback back; a browser sends its request as soon as it has connected.
inline constexpr std::chrono::milliseconds REQUEST_READ_TIMEOUT{1000};

// The pause after a failing accept (descriptors used up, say) before the listening socket is tried
// again, so that a lasting failure does not keep a core busy.
inline constexpr std::chrono::milliseconds ACCEPT_FAILURE_PAUSE{50};

// What the listener thread owns from its start to its end.
struct ListenerParts {
    EmitFn emit;
    std::string expected_state;
    tovu::UniqueFd listener;
    std::chrono::milliseconds read_timeout = REQUEST_READ_TIMEOUT;
};

// Writes the 200 answer with `body` to the connection; a write error is dropped.
void write_html_response(int connection, std::string_view body);

// The thread body. Returns after the one accepted callback, with OAUTH_SERVER cleared.
void run_oauth_listener(ListenerParts parts);

}  // namespace tovu::oauth
