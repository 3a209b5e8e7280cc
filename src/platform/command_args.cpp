/*
 * Reads typed arguments out of a bridge call's JSON object and turns each failure into one
 * argument error. Every reader starts with find, which treats a non-object argument value as
 * having no keys. A missing key goes to missing and a wrong JSON type to wrong_type; both end in
 * invalid, which wraps the reason with argument_error. The integer readers share integer_problem,
 * which names the type from the range and checks bounds across signed and unsigned JSON numbers.
 * The optional readers ask has first, so absent and null both give nullopt.
 */
#include "platform/command_args.h"

#include <limits>

namespace tovu::platform {

using json = nlohmann::json;

namespace {

// Widened to int64 so that ranges of all three types compare in one type.
constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t u32_max = std::numeric_limits<std::uint32_t>::max();

// The integer type a range reads as.
std::string_view type_for(std::int64_t min, std::int64_t max) {
    // Examples: 0..100 reads as u32, -5..5 as i32, 0..2^40 as i64; a range that fits both u32 and
    // i32 is named u32 because that test comes first.
    if (min >= 0 && max <= u32_max) return "u32";
    if (min >= i32_min && max <= i32_max) return "i32";
    return "i64";
}

// True only for the exact full range of u32, i32 or i64; then an out-of-range error names the
// type, else it spells out the bounds, e.g. 1..10 gives "expected an integer from 1 to 10".
bool is_whole_type(std::int64_t min, std::int64_t max) {
    return (min == 0 && max == u32_max) || (min == i32_min && max == i32_max) ||
           (min == std::numeric_limits<std::int64_t>::min() &&
            max == std::numeric_limits<std::int64_t>::max());
}

bool in_range(const json& value, std::int64_t min, std::int64_t max) {
    // A JSON integer above the int64 maximum can only be held unsigned, so it is compared as
    // uint64. A negative max admits no unsigned value, and a min at or below zero is met by any
    // unsigned value. Example: 7 with 1..10 passes both bounds.
    if (value.is_number_unsigned()) {
        return max >= 0 && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(max) &&
               (min <= 0 || value.get<std::uint64_t>() >= static_cast<std::uint64_t>(min));
    }
    const std::int64_t v = value.get<std::int64_t>();
    return v >= min && v <= max;
}

// The reader's reason when `value` is not an integer from min to max, or nullopt when it is one.
std::optional<std::string> integer_problem(const json& value, std::int64_t min, std::int64_t max) {
    const std::string_view type = type_for(min, max);
    if (!value.is_number_integer()) {  // unsigned counts as integer too
        return "invalid type: " + describe_unexpected(value) + ", expected " + std::string(type);
    }
    if (in_range(value, min, max)) return std::nullopt;
    std::string reason = "invalid value: " + describe_unexpected(value) + ", expected ";
    if (is_whole_type(min, max)) return reason + std::string(type);
    return reason + "an integer from " + std::to_string(min) + " to " + std::to_string(max);
}

}  // namespace

// Strings are dumped with their quotes, and invalid UTF-8 is replaced rather than failing; binary
// and discarded values fall through to "value".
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

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

const json* CallArgs::find(std::string_view key) const {
    // A non-object argument value makes every key missing.
    if (!args_.is_object()) return nullptr;
    const auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
}

bool CallArgs::has(std::string_view key) const {
    const json* found = find(key);
    // Null counts as absent here, but text and the other required readers report a null as a wrong
    // type, not as missing.
    return found != nullptr && !found->is_null();
}

Error CallArgs::invalid(std::string_view key, std::string_view reason) const {
    return make_error(argument_error(command_, key, reason));
}

Error CallArgs::missing(std::string_view key) const {
    // Example: key name in store.set gives "invalid args `name` for command `store.set`: command
    // store.set missing required key name".
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

Error CallArgs::wrong_type(std::string_view key, const json& found, std::string_view wanted) const {
    return invalid(key, "invalid type: " + describe_unexpected(found) + ", expected " + std::string(wanted));
}

Result<std::string> CallArgs::text(std::string_view key) const {
    const json* found = find(key);
    if (found == nullptr) return missing(key);
    if (!found->is_string()) return wrong_type(key, *found, "a string");
    return found->get<std::string>();
}

Result<bool> CallArgs::boolean(std::string_view key) const {
    const json* found = find(key);
    if (found == nullptr) return missing(key);
    if (!found->is_boolean()) return wrong_type(key, *found, "a boolean");
    return found->get<bool>();
}

Result<std::int64_t> CallArgs::integer(std::string_view key, std::int64_t min, std::int64_t max) const {
    const json* found = find(key);
    if (found == nullptr) return missing(key);
    if (auto problem = integer_problem(*found, min, max)) return invalid(key, *problem);
    // The range check bounded the value by max, an int64, so an unsigned value converts unchanged.
    return found->is_number_unsigned() ? static_cast<std::int64_t>(found->get<std::uint64_t>())
                                       : found->get<std::int64_t>();
}

Result<std::int32_t> CallArgs::i32(std::string_view key) const {
    auto read = integer(key, i32_min, i32_max);
    if (!read) return make_error(read.error());
    // Read with the full i32 range, so the narrowing keeps the value; u32 below does the same with
    // 0..u32 max.
    return static_cast<std::int32_t>(*read);
}

Result<std::uint32_t> CallArgs::u32(std::string_view key) const {
    auto read = integer(key, 0, u32_max);
    if (!read) return make_error(read.error());
    return static_cast<std::uint32_t>(*read);
}

Result<std::vector<std::string>> CallArgs::texts(std::string_view key) const {
    const json* found = find(key);
    if (found == nullptr) return missing(key);
    if (!found->is_array()) return wrong_type(key, *found, "a sequence");
    std::vector<std::string> items;
    items.reserve(found->size());
    for (const json& item : *found) {
        // The first non-string element ends the read; the error names the sequence's key and
        // describes that element.
        if (!item.is_string()) return wrong_type(key, item, "a string");
        items.push_back(item.get<std::string>());
    }
    return items;
}

Result<std::vector<std::int64_t>> CallArgs::integers(std::string_view key, std::int64_t min,
                                                     std::int64_t max) const {
    const json* found = find(key);
    if (found == nullptr) return missing(key);
    if (!found->is_array()) return wrong_type(key, *found, "a sequence");
    std::vector<std::int64_t> items;
    items.reserve(found->size());
    for (const json& item : *found) {
        // Each element gets the same range check and error text as a single integer, and the first
        // failure ends the read.
        if (auto problem = integer_problem(item, min, max)) return invalid(key, *problem);
        items.push_back(item.is_number_unsigned() ? static_cast<std::int64_t>(item.get<std::uint64_t>())
                                                  : item.get<std::int64_t>());
    }
    return items;
}

Result<json> CallArgs::value(std::string_view key) const {
    const json* found = find(key);
    if (found == nullptr) return missing(key);
    // Null is returned as a value, not treated as missing.
    return *found;
}

Result<std::optional<std::string>> CallArgs::optional_text(std::string_view key) const {
    // Any value other than null goes through text, so a number still fails as a wrong type.
    if (!has(key)) return std::optional<std::string>();
    auto read = text(key);
    if (!read) return make_error(read.error());
    return std::optional<std::string>(std::move(*read));
}

Result<std::optional<std::int64_t>> CallArgs::optional_integer(std::string_view key, std::int64_t min,
                                                               std::int64_t max) const {
    if (!has(key)) return std::optional<std::int64_t>();
    auto read = integer(key, min, max);
    if (!read) return make_error(read.error());
    return std::optional<std::int64_t>(*read);
}

}  // namespace tovu::platform
