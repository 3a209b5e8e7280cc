// The basics: hex text, the descriptor owner, the write loop, the secure random source, the os error text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

#include "base/hex.h"
#include "base/posix_io.h"
#include "base/unique_fd.h"

namespace tovu {
namespace {

// fcntl with F_GETFD fails with -1 only when the number names no open descriptor, so this reports
// whether the descriptor is still open without reading from it or closing it.
bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(HexEncode, WritesTwoLowerCaseDigitsPerByte) {
    // Each byte becomes exactly two digits, so 0x0a must give "0a" with its leading zero and 0xab
    // must give lower-case "ab", and six bytes give twelve characters.
    const std::array<std::uint8_t, 6> bytes{0x0a, 0x00, 0xff, 0x0f, 0x10, 0xab};
    EXPECT_EQ(hex_encode(bytes), "0a00ff0f10ab");
    EXPECT_EQ(hex_encode(std::span<const std::uint8_t>{}), "");
}

// The write end is closed at once, so only fds[0] is watched; each move hands it on, it stays open
// through both moves and closes only when `third`, its last owner, leaves the block.
TEST(UniqueFd, ClosesOnceWhenTheLastOwnerGoes) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    {
        UniqueFd first(fds[0]);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_TRUE(is_open(fds[0]));
        // A default-made UniqueFd holds no descriptor, so assigning into it has nothing of its own
        // to close first.
        UniqueFd third;
        third = std::move(second);
        EXPECT_TRUE(is_open(fds[0]));
    }
    EXPECT_FALSE(is_open(fds[0]));
}

TEST(UniqueFd, CloseReportsTheResultAndLeavesTheHandleEmpty) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    UniqueFd fd(fds[0]);
    EXPECT_TRUE(fd.close());
    EXPECT_FALSE(fd.valid());
    EXPECT_FALSE(is_open(fds[0]));
    // close returns true when it closed a descriptor and false when the handle was already empty.
    EXPECT_FALSE(fd.close());  // nothing left to close
}

// The text is far larger than a pipe buffer, so the write blocks until the drain thread reads, and
// write_all must keep going after each partial write.
TEST(WriteAll, DeliversMoreThanOnePipeBufferInOrder) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd reader(fds[0]), writer(fds[1]);
    std::string text;
    // Appends "0,", "1,", "2," and so on until the text reaches at least 1 << 20, that is 1048576,
    // bytes.
    for (int i = 0; text.size() < 1 << 20; ++i) text += std::to_string(i) + ",";
    std::string received;
    std::thread drain([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader.get(), buffer, sizeof buffer)) > 0;) received.append(buffer, n);
    });
    EXPECT_EQ(write_all(writer.get(), text), std::nullopt);
    // Closing the write end before join is what lets the drain thread's read return 0 and end its
    // loop; with join first, the test would hang.
    writer.reset();
    drain.join();
    EXPECT_EQ(received, text);
}

TEST(WriteAll, ReportsTheErrnoOfAFailedWrite) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd reader(fds[0]);
    // write_all returns the errno of the failed write, and std::nullopt when everything was
    // written.
    EXPECT_EQ(write_all(reader.get(), "x"), EBADF);  // the read end takes no writes
    EXPECT_EQ(write_all(-1, "x"), EBADF);
    EXPECT_EQ(write_all(-1, ""), std::nullopt);  // nothing to write, nothing fails
}

TEST(SecureRandom, FillsTheWholeBufferWithFreshBytes) {
    std::array<std::uint8_t, 64> a{}, b{};
    ASSERT_EQ(secure_random_bytes(a), std::nullopt);
    ASSERT_EQ(secure_random_bytes(b), std::nullopt);
    // Two separate 64-byte draws being equal is negligibly likely, so a match means the source
    // repeats itself.
    EXPECT_NE(a, b);
    // The last bytes are filled too: 16 zero bytes at the end by chance is 2^-128.
    EXPECT_NE(hex_encode(std::span(a).last(16)), std::string(32, '0'));
}

// The expected numbers are the Linux values of EADDRINUSE and EAGAIN, so these strings hold for a
// Linux build.
TEST(OsErrorText, IsTheSystemsTextWithTheNumber) {
    EXPECT_EQ(os_error_text(EADDRINUSE), "Address already in use (os error 98)");
    EXPECT_EQ(os_error_text(EAGAIN), "Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace tovu
