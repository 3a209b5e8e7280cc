// The body of the sign-in listener thread: serves the connections on the loopback listening socket
// side by side until one carries the expected callback, then hands its payload to the windows.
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

// How much of a request is judged, header block included. A longer request is judged on its first
// bytes (a header line cut off at the bound counts as absent); the rest is read and dropped.
inline constexpr std::size_t REQUEST_BUFFER_SIZE = 16384;

// How long one connection may take to deliver its header block; past it the read counts as failed.
inline constexpr std::chrono::milliseconds REQUEST_READ_TIMEOUT{5000};

// How many connections are held at once; a further one drops the oldest. Chosen well above what a
// browser opens to one address, so only a flood of idle connections ever reaches it.
inline constexpr std::size_t MAX_HELD_CONNECTIONS = 64;

// The pause after a failing accept (descriptors used up, say) before the listening socket is tried
// again; the held connections are served meanwhile.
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
