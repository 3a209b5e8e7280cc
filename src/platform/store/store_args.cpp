/*
 * Reads and checks single arguments of a store call. find looks a key up, and each reader then
 * returns the value or a failure built by invalid, whose text starts with the argument and the
 * command.
 */
#include "platform/store/store_args.h"

#include <limits>

namespace tovu::store {

using json = nlohmann::json;

std::string describe_unexpected(const json& value) {
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case json::value_t::string:
        // The replace handler keeps invalid UTF-8 in the string from making dump throw.
        return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    case json::value_t::binary:
    case json::value_t::discarded:
        break;
    }
    return "value";
}

const json* CallArgs::find(std::string_view key) const {
    // Arguments that are not an object have no keys, so every read reports the key as missing.
    if (!args_.is_object()) return nullptr;
    const auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
}

Error CallArgs::invalid(std::string_view key, std::string_view reason) const {
    return make_error("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " +
                      std::string(reason));
}

Error CallArgs::missing(std::string_view key) const {
    // The reason repeats the command, e.g. "invalid args `rid` for command `store.set`: command
    // store.set missing required key rid".
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

Result<std::string> CallArgs::text(std::string_view key) const {
    const json* found = find(key);
    if (found == nullptr) return missing(key);
    if (!found->is_string()) {
        return invalid(key, "invalid type: " + describe_unexpected(*found) + ", expected a string");
    }
    return found->get<std::string>();
}

Result<std::uint32_t> CallArgs::rid(std::string_view key) const {
    const json* found = find(key);
    if (found == nullptr) return missing(key);
    if (!found->is_number_integer()) {  // unsigned counts as integer too
        return invalid(key, "invalid type: " + describe_unexpected(*found) + ", expected u32");
    }
    // A value of -1 fails as "invalid value: integer `-1`, expected u32", and so does 4294967296;
    // 1.0 has already failed above as a floating point.
    const bool in_range = found->is_number_unsigned()
                              ? found->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                              : found->get<std::int64_t>() >= 0 &&
                                    found->get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (!in_range) return invalid(key, "invalid value: " + describe_unexpected(*found) + ", expected u32");
    // Reading as uint64 is exact here, because the value has been checked to be non-negative and
    // within u32.
    return static_cast<std::uint32_t>(found->get<std::uint64_t>());
}

Result<json> CallArgs::value(std::string_view key) const {
    const json* found = find(key);
    // A present null is returned as a value, not reported as missing.
    if (found == nullptr) return missing(key);
    return *found;
}

}  // namespace tovu::store
