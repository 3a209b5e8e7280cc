#include "oauth_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "base/hex.h"
#include "base/posix_io.h"
#include "base/unique_fd.h"

namespace tovu::oauth {

OAuthServerRecord OAUTH_SERVER;

namespace {

// Queue length for connections not yet accepted; the thread serves one at a time.
constexpr int LISTEN_BACKLOG = 128;

tovu::Error os_error(int code) {
    return tovu::Error{tovu::os_error_text(code)};
}

tovu::Result<tovu::UniqueFd> bind_tcp_listener() {
    tovu::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid()) {
        return os_error(errno);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port; listener_local_port reads it back.
    address.sin_port = htons(0);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return os_error(errno);
    }
    if (::listen(listener.get(), LISTEN_BACKLOG) != 0) {
        return os_error(errno);
    }
    return listener;
}

tovu::Result<std::uint16_t> listener_local_port(int listener) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return os_error(errno);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

[[noreturn]] void fail_to_spawn(const std::system_error& error) {
    const std::string text = "failed to spawn thread: " + tovu::os_error_text(error.code().value()) + "\n";
    std::fputs(text.c_str(), stderr);
    // _Exit runs no exit handlers and flushes no streams, so the message is flushed by hand first.
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace

tovu::Result<OAuthServerInfo> start_oauth_server(EmitFn emit) {
    return start_oauth_server(std::move(emit), REQUEST_READ_TIMEOUT);
}

tovu::Result<OAuthServerInfo> start_oauth_server(EmitFn emit, std::chrono::milliseconds read_timeout) {
    // The lock is held through binding and recording, so two concurrent calls cannot both start a
    // listener; the listener thread takes the same lock to clear the record.
    const std::lock_guard<std::mutex> guard(OAUTH_SERVER.lock);
    if (OAUTH_SERVER.pair) {
        return OAuthServerInfo{OAUTH_SERVER.pair->port, OAUTH_SERVER.pair->state};
    }

    tovu::Result<tovu::UniqueFd> listener = bind_tcp_listener();
    if (!listener) {
        return tovu::Error{listener.error()};
    }
    const tovu::Result<std::uint16_t> port = listener_local_port(listener->get());
    if (!port) {
        return tovu::Error{port.error()};  // the listener closes with its handle
    }
    std::array<std::uint8_t, 32> random{};
    // 32 random bytes give the 64 hex digits of the state.
    if (const std::optional<int> failure = tovu::secure_random_bytes(random)) {
        return tovu::Error{"OS Error: " + std::to_string(*failure)};
    }
    const std::string state = tovu::hex_encode(random);

    // Recorded while the lock is held, so the thread's clearing of the record always comes after
    // this store.
    OAUTH_SERVER.pair = OAuthServerInfo{*port, state};
    try {
        std::thread(run_oauth_listener,
                    ListenerParts{std::move(emit), state, std::move(*listener), read_timeout})
            .detach();
    } catch (const std::system_error& error) {
        fail_to_spawn(error);
    }
    return OAuthServerInfo{*port, state};
}

std::string oauth_server_info_to_json(const OAuthServerInfo& info) {
    // ordered_json keeps insertion order, so "port" comes before "state" in the text.
    nlohmann::ordered_json json;
    json["port"] = info.port;
    json["state"] = info.state;
    return json.dump();
}

}  // namespace tovu::oauth
