// Test fixture around the process-wide sign-in listener: starts it with a short read time-out,
// records the events it emits, and always completes it with a valid callback at the end, so no
// listener thread outlives its test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_client.h"
#include "oauth/oauth_server.h"

namespace tovu::oauth::testing {

using namespace std::chrono_literals;

inline constexpr std::string_view SUCCESS_ANSWER =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "Content-Length: 220\r\n"
    "Connection: close\r\n"
    "\r\n"
    "<!doctype html><meta charset=\"utf-8\"><body style=\"font-family:sans-serif;display:flex;height:100vh;"
    "align-items:center;justify-content:center\"><p>\xEB\xA1\x9C\xEA\xB7\xB8\xEC\x9D\xB8 "
    "\xEC\x99\x84\xEB\xA3\x8C! "
    "\xEC\x9D\xB4 \xEC\xB0\xBD\xEC\x9D\x84 \xEB\x8B\xAB\xEA\xB3\xA0 Tovu\xEB\xA1\x9C "
    "\xEB\x8F\x8C\xEC\x95\x84\xEA"
    "\xB0\x80 \xEC\xA3\xBC\xEC\x84\xB8\xEC\x9A\x94.</p></body>";

inline constexpr std::string_view EMPTY_ANSWER =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "Content-Length: 50\r\n"
    "Connection: close\r\n"
    "\r\n"
    "<!doctype html><meta charset=\"utf-8\"><body></body>";

// Short enough that time-out tests are quick, long enough for a loaded machine to send a request.
inline constexpr std::chrono::milliseconds TEST_READ_TIMEOUT = 1000ms;

struct Event {
    std::string name;
    std::string payload_json;
    bool operator==(const Event&) const = default;
};

inline void PrintTo(const Event& event, std::ostream* out) {
    *out << "{" << event.name << ", " << event.payload_json << "}";
}

class EventLog {
  public:
    void add(Event event) {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

    // The events so far, after waiting (boundedly) until there are at least `count`.
    std::vector<Event> wait_for(std::size_t count, std::chrono::milliseconds patience = 10s) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, patience, [&] { return events_.size() >= count; });
        return events_;
    }

    std::vector<Event> snapshot() {
        const std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

inline std::string callback_request(std::string_view query) {
    return "GET /callback?" + std::string(query) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

inline bool listener_waiting() {
    const std::lock_guard<std::mutex> guard(OAUTH_SERVER.lock);
    return OAUTH_SERVER.pair.has_value();
}

// Waits (boundedly) until the listener has cleared the record and closed its port.
inline bool listener_ended(std::uint16_t port) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!listener_waiting()) {
            LoopbackClient probe(port);
            if (!probe.connected() && probe.connect_errno() == ECONNREFUSED) {
                return true;
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

class ListenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(listener_waiting()) << "a listener from an earlier test still waits";
    }

    void TearDown() override {
        if (!started_ || !listener_waiting()) {
            return;
        }
        const std::size_t before = events_->snapshot().size();
        round_trip(info_.port, callback_request("payload=teardown&state=" + info_.state));
        events_->wait_for(before + 1);
        EXPECT_TRUE(listener_ended(info_.port));
    }

    EmitFn emitter() {
        return [events = events_](const std::string& name, const std::string& payload_json) {
            events->add(Event{name, payload_json});
        };
    }

    OAuthServerInfo start(std::chrono::milliseconds read_timeout = TEST_READ_TIMEOUT) {
        Result<OAuthServerInfo> started = start_oauth_server(emitter(), read_timeout);
        EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
        if (!started.ok()) {
            return {};
        }
        started_ = true;
        info_ = *started;
        return info_;
    }

    // Checks that a connection's answer was the success page, that the test's one event carries
    // `payload_json`, and that the listener then ended.
    void expect_accepted(std::string_view answer, std::string_view payload_json) {
        ASSERT_EQ(answer, SUCCESS_ANSWER);
        EXPECT_EQ(events_->wait_for(1), (std::vector<Event>{{"oauth-payload", std::string(payload_json)}}));
        EXPECT_TRUE(listener_ended(info_.port));
    }

    // Sends a valid callback and checks it is the one event of the test; the listener then ends.
    void complete_with(std::string_view payload) {
        expect_accepted(round_trip(info_.port, callback_request("payload=" + std::string(payload) +
                                                                "&state=" + info_.state)),
                        "\"" + std::string(payload) + "\"");
    }

    std::shared_ptr<EventLog> events_ = std::make_shared<EventLog>();
    OAuthServerInfo info_{};
    bool started_ = false;
};

}  // namespace tovu::oauth::testing
