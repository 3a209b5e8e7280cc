#include "platform/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace tovu::platform {
namespace {

TEST(JsonDepth, CountsArraysAndObjectsButNotBracketsInStrings) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool within;
    };
    const Case cases[] = {
        {"", 0, true},
        {"42", 0, true},
        {"{}", 0, false},
        {"{}", 1, true},
        {R"({"a": [1, {"b": []}]})", 4, true},
        {R"({"a": [1, {"b": []}]})", 3, false},
        {R"([[], [], []])", 2, true},  // siblings do not add up
        {R"(["[[[[", "{{{{"])", 1, true},
        {R"(["\"[[[["])", 1, true},     // an escaped quote does not end the string
        {R"(["\\", [[]]])", 2, false},  // an escaped backslash does
        {"]]]][[", 2, true},            // not JSON, but no deeper than two: the parser rejects it
        {std::string(128, '[') + std::string(128, ']'), max_json_depth, true},
        {std::string(129, '['), max_json_depth, false},
        {std::string(100000, '['), max_json_depth, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_depth_within(c.text, c.limit), c.within)
            << c.text.substr(0, 40) << " limit " << c.limit;
    }
}

}  // namespace
}  // namespace tovu::platform
