// The catalogue's operation check: what it lets through, and the table's rows it reads. The argument
// checks run through the shared call cases (tests/bridge) and the store service's tests.
#include "platform/operation_check.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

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
    EXPECT_EQ(answered, 89u);  // the 135 granted ones but images, menus, tray icons and mobile-only ones
    for (const char* name : {"window", "window.", ".show", "window.show.x", "nothing.show", "log_message"}) {
        EXPECT_FALSE(answered_operation(name)) << name;
    }
}

// A checked region reads as its rectangles in order; none given is the whole window (nullopt).
TEST(OperationCheck, ReadsAnInputRegionAsItsRectangles) {
    const nlohmann::json region = {{"rects",
                                    {{{"x", 46}, {"y", 152}, {"width", 268}, {"height", 400}},
                                     {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 16384}}}}};
    EXPECT_EQ(CheckedArgs(region).rectangles("rects"),
              (std::vector<Rectangle>{{46, 152, 268, 400}, {0, 0, 0, 16384}}));
    EXPECT_EQ(CheckedArgs(nlohmann::json{{"rects", nlohmann::json::array()}}).rectangles("rects"),
              std::vector<Rectangle>{});
    EXPECT_EQ(CheckedArgs(nlohmann::json{{"rects", nullptr}}).rectangles("rects"), std::nullopt);
    EXPECT_EQ(CheckedArgs(nlohmann::json::object()).rectangles("rects"), std::nullopt);
}

}  // namespace
}  // namespace tovu::platform
