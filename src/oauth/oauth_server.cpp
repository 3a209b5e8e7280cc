#include "oauth_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

namespace tovu::oauth {

OAuthServerRecord OAUTH_SERVER;

namespace {

constexpr int LISTEN_BACKLOG = 128;

tovu::Error os_error(int code) {
    return tovu::Error{std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"};
}

tovu::Result<SocketFd> bind_tcp_listener() {
    SocketFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid()) {
        return os_error(errno);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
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

// Fills the buffer from the kernel's secure random generator; the failure code on error.
std::optional<int> os_random_bytes(std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t count = ::getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        filled += static_cast<std::size_t>(count);
    }
    return std::nullopt;
}

[[noreturn]] void fail_to_spawn(const std::system_error& error) {
    const std::string text = "failed to spawn thread: " + error.code().message() + " (os error " +
                             std::to_string(error.code().value()) + ")\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace

tovu::Result<OAuthServerInfo> start_oauth_server(EmitFn emit) {
    return start_oauth_server(std::move(emit), REQUEST_READ_TIMEOUT);
}

tovu::Result<OAuthServerInfo> start_oauth_server(EmitFn emit, std::chrono::milliseconds read_timeout) {
    const std::lock_guard<std::mutex> guard(OAUTH_SERVER.lock);
    if (OAUTH_SERVER.pair) {
        return OAuthServerInfo{OAUTH_SERVER.pair->port, OAUTH_SERVER.pair->state};
    }

    tovu::Result<SocketFd> listener = bind_tcp_listener();
    if (!listener) {
        return tovu::Error{listener.error()};
    }
    const tovu::Result<std::uint16_t> port = listener_local_port(listener->get());
    if (!port) {
        return tovu::Error{port.error()};  // the listener closes with its handle
    }
    std::array<std::uint8_t, 32> random{};
    if (const std::optional<int> failure = os_random_bytes(random)) {
        return tovu::Error{"OS Error: " + std::to_string(*failure)};
    }
    const std::string state = hex_encode(random);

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

std::string hex_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

std::string oauth_server_info_to_json(const OAuthServerInfo& info) {
    nlohmann::ordered_json json;
    json["port"] = info.port;
    json["state"] = info.state;
    return json.dump();
}

}  // namespace tovu::oauth
