// Reading a store call's arguments. Every failure names the argument and the command in the bridge's one
// shape: "invalid args `KEY` for command `COMMAND`: REASON".
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tovu::store {

class CallArgs {
public:
    // command is the full name, e.g. "store.set"; args the call's arguments (normally an object; any
    // other value is read as an object without keys).
    CallArgs(std::string command, const nlohmann::json& args) : command_(std::move(command)), args_(args) {}

    const std::string& command() const { return command_; }

    Result<std::string> text(std::string_view key) const;
    // A resource id: an integer from 0 to 2^32 - 1 ("u32").
    Result<std::uint32_t> rid(std::string_view key) const;
    // Any JSON value, null included; only a missing key is an error.
    Result<nlohmann::json> value(std::string_view key) const;

    // The argument error for `key` with the given reason.
    Error invalid(std::string_view key, std::string_view reason) const;

private:
    const nlohmann::json* find(std::string_view key) const;
    Error missing(std::string_view key) const;

    std::string command_;
    const nlohmann::json& args_;
};

// How the JSON reader names a value it did not expect: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_unexpected(const nlohmann::json& value);

}  // namespace tovu::store
