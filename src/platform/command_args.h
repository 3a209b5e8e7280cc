// Reading a bridge call's arguments. Every failure names the argument and the command in the bridge's
// one shape: "invalid args `KEY` for command `COMMAND`: REASON", REASON being the missing key or the JSON
// reader's type error ("invalid type: null, expected a string", "invalid value: integer `-1`, expected
// u32").
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tovu::platform {

class CallArgs {
  public:
    // command is the name as the page sent it, e.g. "store.set" or "log_message"; args the call's
    // arguments (normally an object; any other value is read as an object without keys). The arguments
    // must outlive this reader.
    CallArgs(std::string command, const nlohmann::json& args) : command_(std::move(command)), args_(args) {}

    const std::string& command() const { return command_; }

    // Whether the key is there with a value other than null: how an optional argument is told apart.
    bool has(std::string_view key) const;

    Result<std::string> text(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    // An integer from min to max. The expected type the errors name follows from the range: "u32" for
    // a range within 0..2^32-1, else "i32" for one within i32, else "i64". A value outside the range
    // gives "invalid value: integer `N`, expected TYPE" when the range is the whole type, else
    // "..., expected an integer from MIN to MAX".
    Result<std::int64_t> integer(std::string_view key, std::int64_t min, std::int64_t max) const;
    Result<std::int32_t> i32(std::string_view key) const;
    Result<std::uint32_t> u32(std::string_view key) const;
    // A resource id: a u32.
    Result<std::uint32_t> rid(std::string_view key) const { return u32(key); }
    // A sequence of strings.
    Result<std::vector<std::string>> texts(std::string_view key) const;
    // A sequence of integers within the range.
    Result<std::vector<std::int64_t>> integers(std::string_view key, std::int64_t min,
                                               std::int64_t max) const;
    // Any JSON value, null included; only a missing key is an error.
    Result<nlohmann::json> value(std::string_view key) const;

    // Optional arguments: absent or null gives nullopt, anything else is read as above.
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<std::optional<std::int64_t>> optional_integer(std::string_view key, std::int64_t min,
                                                         std::int64_t max) const;

    // The argument error for `key` with the given reason.
    Error invalid(std::string_view key, std::string_view reason) const;

  private:
    const nlohmann::json* find(std::string_view key) const;
    Error missing(std::string_view key) const;
    Error wrong_type(std::string_view key, const nlohmann::json& found, std::string_view wanted) const;

    std::string command_;
    const nlohmann::json& args_;
};

// The text of an argument error: "invalid args `KEY` for command `COMMAND`: REASON".
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

// How the JSON reader names a value it did not expect: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_unexpected(const nlohmann::json& value);

}  // namespace tovu::platform
