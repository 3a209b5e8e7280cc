// The catalogue's operation check: what it lets through, and the table's rows it reads. The argument
// checks run through the shared call cases (tests/bridge) and the store service's tests.
#include "platform/operation_check.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tovu::platform {
namespace {

TEST(OperationCheck, OnlyAnsweredOperationsPassAndTheirArgumentsAreNamedOnce) {
    std::size_t answered = 0;
    for (const auto& group : config::operation_catalogue()) {
        for (const auto& op : group.operations) {
            const std::string name = std::string(group.group) + "." + std::string(op.name);
            const auto row = answered_operation(name);
            if (!op.answered) {
                ASSERT_FALSE(row) << name;
                EXPECT_EQ(row.error(), name + " is not supported on this platform");
                EXPECT_TRUE(op.arguments.empty()) << name;
                continue;
            }
            ++answered;
            ASSERT_TRUE(row) << name;
            EXPECT_EQ(*row, &op);
            std::set<std::string_view> names;
            for (const auto& argument : op.arguments) EXPECT_TRUE(names.insert(argument.name).second) << name;
        }
    }
    EXPECT_EQ(answered, 88u);  // the 134 granted ones but images, menus, tray icons and mobile-only ones
    for (const char* name : {"window", "window.", ".show", "window.show.x", "nothing.show", "log_message"}) {
        EXPECT_FALSE(answered_operation(name)) << name;
    }
}

}  // namespace
}  // namespace tovu::platform
