// Starting the sign-in listener: the pair it hands out, its reuse while waiting, its renewal after a
// callback, the interfaces it listens on, and the fatal end when no thread can be started.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <regex>

#include "listener_fixture.h"

namespace tovu::oauth::testing {
namespace {

// Counts the entries of a directory, skipping every name that starts with a dot so that "." and
// ".." are left out; a directory that cannot be opened counts as zero instead of failing.
std::size_t count_entries(const char* directory) {
    std::size_t count = 0;
    if (DIR* dir = ::opendir(directory)) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ++count;
            }
        }
        ::closedir(dir);
    }
    return count;
}

// Each thread of this process has one entry under /proc/self/task, so the count includes the main
// thread.
std::size_t thread_count() {
    return count_entries("/proc/self/task");
}

// The thread count once listener threads of earlier tests in this process have finished exiting.
std::size_t settled_thread_count() {
    // Polls every 5 ms for at most 1000 rounds, about five seconds plus the counting time, until
    // only the main thread is left; threads still alive after that are included in the count
    // returned.
    for (int i = 0; i < 1000 && thread_count() > 1; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return thread_count();
}
// Each open descriptor has one entry under /proc/self/fd; the descriptor opendir holds while
// reading is counted too, but it is there on every call, so differences between two counts stay
// exact.
std::size_t descriptor_count() {
    return count_entries("/proc/self/fd");
}

TEST(OAuthServerInfoJson, IsCompactWithPortThenState) {
    EXPECT_EQ(oauth_server_info_to_json({54321, "0a1b"}), R"({"port":54321,"state":"0a1b"})");
    EXPECT_EQ(oauth_server_info_to_json({0, std::string(64, 'f')}),
              R"({"port":0,"state":")" + std::string(64, 'f') + R"("})");
}

using StartOAuthServerTest = ListenerTest;

TEST_F(StartOAuthServerTest, HandsOutALoopbackPortAndA64DigitState) {
    const OAuthServerInfo info = start();
    EXPECT_NE(info.port, 0);
    EXPECT_TRUE(std::regex_match(info.state, std::regex("[0-9a-f]{64}"))) << info.state;
    EXPECT_EQ(oauth_server_info_to_json(info),
              R"({"port":)" + std::to_string(info.port) + R"(,"state":")" + info.state + R"("})");
}

// Both counts are taken before the first start, so the test can show that the first start adds
// exactly one thread and one descriptor and the second adds none.
TEST_F(StartOAuthServerTest, SecondCallWhileWaitingReturnsTheSamePairAndStartsNothing) {
    const std::size_t threads_before = settled_thread_count();
    const std::size_t descriptors_before = descriptor_count();
    const OAuthServerInfo first = start();
    EXPECT_EQ(thread_count(), threads_before + 1);
    EXPECT_EQ(descriptor_count(), descriptors_before + 1);

    Result<OAuthServerInfo> second = start_oauth_server(emitter());
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second->port, first.port);
    EXPECT_EQ(second->state, first.state);
    EXPECT_EQ(thread_count(), threads_before + 1);
    EXPECT_EQ(descriptor_count(), descriptors_before + 1);

    // The one listener answers the callback once, so the event comes once.
    complete_with("once");
    // Asking for two events gives the listener 200 ms to deliver a second one; getting only one
    // shows the callback was answered once.
    EXPECT_EQ(events_->wait_for(2, 200ms).size(), 1u);
}

// Once the callback is accepted, a new connection to the old port is refused, so the listening
// socket is closed and not just left unanswered.
TEST_F(StartOAuthServerTest, AfterAnAcceptedCallbackThePortIsClosedAndTheNextCallStartsAfresh) {
    const OAuthServerInfo first = start();
    complete_with("done");
    LoopbackClient late(first.port);
    EXPECT_FALSE(late.connected());
    EXPECT_EQ(late.connect_errno(), ECONNREFUSED);

    const OAuthServerInfo second = start();
    EXPECT_NE(second.state, first.state);
    EXPECT_NE(second.port, first.port);
    EXPECT_TRUE(listener_waiting());
    // A callback carrying the first state, sent to the renewed listener, gets EMPTY_ANSWER, so a
    // state from an earlier start is not accepted.
    EXPECT_EQ(round_trip(second.port, callback_request("payload=old&state=" + first.state)), EMPTY_ANSWER);
}

TEST_F(StartOAuthServerTest, ListensOnIpv4LoopbackOnly) {
    const OAuthServerInfo info = start();
    LoopbackClient other_loopback_address("127.0.0.2", info.port);
    EXPECT_FALSE(other_loopback_address.connected());
    EXPECT_EQ(other_loopback_address.connect_errno(), ECONNREFUSED);
    LoopbackClient ipv6_loopback("::1", info.port);
    EXPECT_FALSE(ipv6_loopback.connected());
    EXPECT_TRUE(listener_waiting());
}

// The first field of /proc/self/statm is the total program size in pages; times the page size it
// gives bytes, e.g. 50000 pages × 4096 = 204800000 bytes.
std::size_t address_space_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Leaves a little room for small allocations but none for a thread stack.
void start_without_room_for_a_thread() {
    // The limit is the current size plus 1048576 bytes, and soft and hard limits are equal so the
    // process cannot raise it again; it is set only inside the death test's child process.
    const rlim_t limit = address_space_bytes() + 1024 * 1024;
    const rlimit tight{limit, limit};
    ::setrlimit(RLIMIT_AS, &tight);
    (void)start_oauth_server([](const std::string&, const std::string&) {});
}

TEST(StartOAuthServerDeathTest, ThreadThatCannotStartEndsTheProcessWithCode101) {
#if defined(__SANITIZE_ADDRESS__)
    // The GCC macro and Clang's __has_feature are both checked because each compiler reports the
    // address sanitizer in its own way.
    GTEST_SKIP() << "an address-space limit cannot be set under the address sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "an address-space limit cannot be set under the address sanitizer";
#endif
#endif
    // The threadsafe style re-runs the test binary in the child and runs only this test there,
    // instead of forking a copy of the parent that includes threads from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must exit with code 101 and its error output must match "failed to spawn thread: "
    // followed by at least one more character.
    EXPECT_EXIT(start_without_room_for_a_thread(), ::testing::ExitedWithCode(101),
                "^failed to spawn thread: .+");
}

}  // namespace
}  // namespace tovu::oauth::testing
