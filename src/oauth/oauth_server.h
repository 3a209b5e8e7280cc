// Start of the browser sign-in: a loopback listener for the callback and its anti-forgery state.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "callback_listener.h"

namespace tovu::oauth {

struct OAuthServerInfo {
    std::uint16_t port;
    std::string state;  // 64 lower-case hexadecimal digits
};

// The process-wide record of the listener that is waiting now, if any.
struct OAuthServerRecord {
    std::mutex lock;
    std::optional<OAuthServerInfo> pair;  // guarded by lock
};

extern OAuthServerRecord OAUTH_SERVER;

// Opens the listener on 127.0.0.1 at a port the system picks, with a fresh state, and starts the
// listener thread; while a listener waits, returns its port and state and starts nothing.
// A thread that cannot be started ends the process (exit code 101).
tovu::Result<OAuthServerInfo> start_oauth_server(EmitFn emit);

// The same, with the time a connection may take to deliver its request header block.
tovu::Result<OAuthServerInfo> start_oauth_server(EmitFn emit, std::chrono::milliseconds read_timeout);

// {"port":<decimal>,"state":"<state>"}, compact.
std::string oauth_server_info_to_json(const OAuthServerInfo& info);

}  // namespace tovu::oauth
