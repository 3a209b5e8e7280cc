/*
 * Checks how CallArgs reads one named argument of a bridge call and what the page is then told.
 * Each ArgCase holds an arguments value, a reader that calls one CallArgs accessor and turns its
 * result into JSON, and the expected {"ok": value} or {"error": text}. The reader builders capture
 * the key and return lambdas, and as_json and optional_as_json pass an error through unchanged and
 * wrap a value. Every call is built for window.set_size, so every expected error carries that
 * command and the key in the prefix made by error(). A last test checks value(), which accepts an
 * explicit null.
 */
#include "platform/command_args.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovu::platform {
namespace {

using json = nlohmann::json;

// One reading of one argument and what the page receives: the value's JSON form, or the rejection.
struct ArgCase {
    // Used by PrintTo and as the generated test's name, so each must be unique and made only of
    // letters, digits and underscores.
    const char* name;
    json args;
    // Takes the CallArgs built from args and returns either the value read, as JSON, or the
    // accessor's error text.
    std::function<Result<json>(const CallArgs&)> read;
    json expected;  // {"ok": V} or {"error": TEXT}
};

void PrintTo(const ArgCase& c, std::ostream* os) {
    *os << c.name;
}

// An error keeps its text, and a value goes through nlohmann's conversion, so T must convert to
// json; a vector of strings, for example, becomes a JSON array.
template <typename T>
Result<json> as_json(Result<T> r) {
    if (!r) return make_error(r.error());
    return json(*r);
}

// An absent value becomes the string "<absent>" so that "not given" can be written into an
// expected JSON value; a given argument with exactly that text would look the same.
template <typename T>
Result<json> optional_as_json(Result<std::optional<T>> r) {
    if (!r) return make_error(r.error());
    return *r ? json(**r) : json("<absent>");
}

// The key pointer is captured by value; the string literals passed in last for the whole run, so
// the lambda can outlive this call.
auto text(const char* key) {
    return [key](const CallArgs& a) { return as_json(a.text(key)); };
}
auto boolean(const char* key) {
    return [key](const CallArgs& a) { return as_json(a.boolean(key)); };
}
auto i32(const char* key) {
    return [key](const CallArgs& a) { return as_json(a.i32(key)); };
}
auto u32(const char* key) {
    return [key](const CallArgs& a) { return as_json(a.u32(key)); };
}
// [=] copies key, min and max into the lambda, so the bounds stay with the reader after ranged
// returns.
auto ranged(const char* key, std::int64_t min, std::int64_t max) {
    return [=](const CallArgs& a) { return as_json(a.integer(key, min, max)); };
}
auto texts(const char* key) {
    return [key](const CallArgs& a) { return as_json(a.texts(key)); };
}
// The elements are always checked against -5 to 5, which the integers_bad_element row relies on.
auto integers(const char* key) {
    return [key](const CallArgs& a) { return as_json(a.integers(key, -5, 5)); };
}
auto optional_text(const char* key) {
    return [key](const CallArgs& a) { return optional_as_json(a.optional_text(key)); };
}

json ok(json v) {
    return {{"ok", std::move(v)}};
}
// Builds the full text the page gets, with key defaulting to "x", the key most rows read;
// error("invalid type: null, expected a string") gives "invalid args `x` for command
// `window.set_size`: invalid type: null, expected a string".
json error(const std::string& reason, const char* key = "x") {
    return {{"error", "invalid args `" + std::string(key) + "` for command `window.set_size`: " + reason}};
}

class ArgumentTexts : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentTexts, ReadOrRejectInTheBridgeShape) {
    const ArgCase& c = GetParam();
    const CallArgs call("window.set_size", c.args);
    auto result = c.read(call);
    // A success is wrapped as ok() does and a failure as error() does, so one comparison checks
    // both the kind of outcome and its exact text.
    const json outcome = result ? json{{"ok", *result}} : json{{"error", result.error()}};
    EXPECT_EQ(outcome, c.expected);
}

// The integer rows test the bounds: -2147483648 is accepted for i32 while 2147483648 is one over;
// 4294967295 is the largest u32 and 4294967296 is one over; 18446744073709551615 is beyond int64
// yet is still reported with all its digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentTexts,
    ::testing::Values(
        // Missing: absent key, and arguments that are not an object at all.
        ArgCase{"missing", json::object(), text("x"),
                error("command window.set_size missing required key x")},
        ArgCase{"args_not_an_object", json::array({1, 2}), u32("x"),
                error("command window.set_size missing required key x")},
        ArgCase{"args_null", nullptr, boolean("x"), error("command window.set_size missing required key x")},
        // How each unexpected value is named.
        ArgCase{"text_null", {{"x", nullptr}}, text("x"), error("invalid type: null, expected a string")},
        ArgCase{"text_boolean",
                {{"x", true}},
                text("x"),
                error("invalid type: boolean `true`, expected a string")},
        ArgCase{"text_integer", {{"x", 5}}, text("x"), error("invalid type: integer `5`, expected a string")},
        ArgCase{"text_float",
                {{"x", 1.5}},
                text("x"),
                error("invalid type: floating point `1.5`, expected a string")},
        ArgCase{"text_sequence",
                {{"x", json::array()}},
                text("x"),
                error("invalid type: sequence, expected a string")},
        ArgCase{
            "text_map", {{"x", json::object()}}, text("x"), error("invalid type: map, expected a string")},
        ArgCase{"boolean_string",
                {{"x", "yes"}},
                boolean("x"),
                error("invalid type: string \"yes\", expected a boolean")},
        ArgCase{"boolean_quotes_escaped",
                {{"x", "a\"b"}},
                boolean("x"),
                error("invalid type: string \"a\\\"b\", expected a boolean")},
        ArgCase{"boolean_integer",
                {{"x", 0}},
                boolean("x"),
                error("invalid type: integer `0`, expected a boolean")},
        // Integers: type, then range.
        ArgCase{
            "i32_float", {{"x", 1.5}}, i32("x"), error("invalid type: floating point `1.5`, expected i32")},
        ArgCase{"i32_string", {{"x", "5"}}, i32("x"), error("invalid type: string \"5\", expected i32")},
        ArgCase{"i32_negative", {{"x", -2147483648LL}}, i32("x"), ok(-2147483648LL)},
        ArgCase{"i32_too_large",
                {{"x", 2147483648LL}},
                i32("x"),
                error("invalid value: integer `2147483648`, expected i32")},
        ArgCase{"u32_negative", {{"x", -1}}, u32("x"), error("invalid value: integer `-1`, expected u32")},
        ArgCase{"u32_largest", {{"x", 4294967295ULL}}, u32("x"), ok(4294967295ULL)},
        ArgCase{"u32_too_large",
                {{"x", 4294967296ULL}},
                u32("x"),
                error("invalid value: integer `4294967296`, expected u32")},
        ArgCase{"u32_beyond_i64",
                {{"x", 18446744073709551615ULL}},
                u32("x"),
                error("invalid value: integer `18446744073709551615`, expected u32")},
        ArgCase{"u32_null", {{"x", nullptr}}, u32("x"), error("invalid type: null, expected u32")},
        ArgCase{"narrow_range",
                {{"x", 11}},
                ranged("x", 1, 10),
                error("invalid value: integer `11`, expected an integer from 1 to 10")},
        ArgCase{"narrow_range_ok", {{"x", 10}}, ranged("x", 1, 10), ok(10)},
        ArgCase{"narrow_signed_range",
                {{"x", -6}},
                ranged("x", -5, 5),
                error("invalid value: integer `-6`, expected an integer from -5 to 5")},
        // Sequences: the sequence itself, then each element.
        ArgCase{"texts", {{"x", {"a", "b"}}}, texts("x"), ok({"a", "b"})},
        ArgCase{"texts_empty", {{"x", json::array()}}, texts("x"), ok(json::array())},
        ArgCase{"texts_not_a_sequence",
                {{"x", "a"}},
                texts("x"),
                error("invalid type: string \"a\", expected a sequence")},
        ArgCase{"texts_bad_element",
                {{"x", {"a", 5}}},
                texts("x"),
                error("invalid type: integer `5`, expected a string")},
        ArgCase{"integers_bad_element",
                {{"x", {1, 9}}},
                integers("x"),
                error("invalid value: integer `9`, expected an integer from -5 to 5")},
        ArgCase{"integers_float_element",
                {{"x", {1, 2.5}}},
                integers("x"),
                error("invalid type: floating point `2.5`, expected i32")},
        // Optional arguments: absent and null are both "not given".
        ArgCase{"optional_absent", json::object(), optional_text("label"), ok("<absent>")},
        ArgCase{"optional_null", {{"label", nullptr}}, optional_text("label"), ok("<absent>")},
        ArgCase{"optional_given", {{"label", "settings"}}, optional_text("label"), ok("settings")},
        ArgCase{"optional_wrong_type",
                {{"label", 1}},
                optional_text("label"),
                error("invalid type: integer `1`, expected a string", "label")}),
    [](const auto& info) { return std::string(info.param.name); });

// value() treats a present null as given, while has() reports false for it, so has() counts null
// as absent; a key that is truly missing fails with the same missing-key text the typed readers
// use, here for the key named "key".
TEST(ArgumentTexts, ValueTakesNullButNotAbsence) {
    const json args = {{"value", nullptr}};
    const CallArgs call("store.set", args);
    // ASSERT stops the test before the result is dereferenced if value() failed.
    ASSERT_TRUE(call.value("value").ok());
    EXPECT_TRUE(call.value("value")->is_null());
    EXPECT_FALSE(call.has("value"));
    EXPECT_EQ(call.value("key").error(),
              "invalid args `key` for command `store.set`: command store.set missing required key key");
}

}  // namespace
}  // namespace tovu::platform
