/*
 * Checks a command's JSON arguments against the operation table's declared arguments, then reads
 * the checked values with no error paths. check_arguments walks each declared argument through
 * check_argument, which either reads it through a typed CallArgs reader (with a range where the
 * kind has one) or looks its label or rid up in CallReferences. The notifications kind recurses
 * into check_arguments once per entry. CheckedArgs reads afterwards and never fails: an absent,
 * null or wrong-typed value yields an empty string, false, zero, an empty vector or nullopt, so it
 * relies on the check having run first.
 */
#include "platform/operation_check.h"

#include <algorithm>
#include <limits>

#include "platform/command_args.h"
#include "platform/path_ops.h"

namespace tovu::platform {

using json = nlohmann::json;
using config::ArgumentKind;

namespace {

// Checking needs only whether the read succeeded: the value is dropped and only the error is
// carried on.
template <typename T>
Result<void> passed(const Result<T>& read) {
    if (!read) return make_error(read.error());
    return {};
}

Result<void> check_folder(const CallArgs& call, std::string_view key) {
    auto name = call.text(key);
    if (!name) return make_error(name.error());
    const auto& names = known_folder_names();
    if (std::find(names.begin(), names.end(), *name) != names.end()) return {};
    // With names {A, B} and input x the loop gives "unknown variant `x`, expected one of `A`,
    // `B`": the first name opens with a backtick, each later one with ", `".
    std::string reason = "unknown variant `" + *name + "`, expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i)
        reason.append(i ? ", `" : "`").append(names[i]).append("`");
    return call.invalid(key, reason);
}

// At most max_rectangles maps, each with its four fields in 0..max_rectangle_coordinate.
Result<void> check_rectangles(const CallArgs& call, std::string_view key) {
    auto list = call.value(key);
    if (!list) return make_error(list.error());
    if (!list->is_array())
        return call.invalid(key, "invalid type: " + describe_unexpected(*list) + ", expected a sequence");
    if (list->size() > config::max_rectangles)
        return call.invalid(key, "invalid length " + std::to_string(list->size()) + ", expected at most " +
                                     std::to_string(config::max_rectangles) + " rectangles");
    for (const json& entry : *list) {
        if (!entry.is_object())
            return call.invalid(key, "invalid type: " + describe_unexpected(entry) + ", expected a map");
        // The entry gets its own reader under the outer call's command, so that an error in a
        // field such as x names the same command as the outer call.
        const CallArgs fields{call.command(), entry};
        for (std::string_view field : config::rectangle_fields) {
            if (auto read = fields.integer(field, 0, config::max_rectangle_coordinate); !read)
                return make_error(read.error());
        }
    }
    return {};
}

Result<void> check_argument(const CallArgs& call, const config::OperationArgument& argument,
                            const CallReferences& references) {
    const std::string_view key = argument.name;
    // An optional argument that the call lacks passes unchecked; a required one goes on to its
    // reader, which reports it as missing.
    if (!argument.required && !call.has(key)) return {};
    // The i32s kind goes through the 64-bit integers reader, so the 32-bit bounds are widened here
    // to keep each element within the int32 range.
    constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();
    switch (argument.kind) {
        case ArgumentKind::string:
            return passed(call.text(key));
        case ArgumentKind::boolean:
            return passed(call.boolean(key));
        case ArgumentKind::i32:
            return passed(call.i32(key));
        case ArgumentKind::u32:
            return passed(call.u32(key));
        case ArgumentKind::extent:
            // An extent starts at 1, so a zero-width or zero-height window is refused here.
            return passed(call.integer(key, 1, config::max_window_extent));
        case ArgumentKind::coordinate:
            return passed(call.integer(key, config::window_coordinate_min, config::window_coordinate_max));
        case ArgumentKind::strings:
            return passed(call.texts(key));
        case ArgumentKind::i32s:
            return passed(call.integers(key, i32_min, i32_max));
        case ArgumentKind::any:
            return passed(call.value(key));
        case ArgumentKind::folder:
            return check_folder(call, key);
        case ArgumentKind::window:
        // Both kinds are labels in the same window table; they differ only in the word used in the
        // error message.
        case ArgumentKind::webview: {
            auto label = call.text(key);
            if (!label) return make_error(label.error());
            if (references.has_window(*label)) return {};
            return make_error(
                std::string(argument.kind == ArgumentKind::window ? "no window" : "no web view") +
                " labelled \"" + *label + "\"");
        }
        case ArgumentKind::store_file:
        // Both kinds are rids looked up in the store-file table; the message alone tells them
        // apart.
        case ArgumentKind::resource: {
            auto rid = call.u32(key);
            if (!rid) return make_error(rid.error());
            if (references.has_store_file(*rid)) return {};
            return make_error(
                std::string(argument.kind == ArgumentKind::store_file ? "no store file" : "no resource") +
                " has rid " + std::to_string(*rid));
        }
        case ArgumentKind::rectangles:
            return check_rectangles(call, key);
        case ArgumentKind::notifications: {
            auto list = call.value(key);
            if (!list) return make_error(list.error());
            if (!list->is_array())
                return call.invalid(key,
                                    "invalid type: " + describe_unexpected(*list) + ", expected a sequence");
            // Each entry is checked against the notification fields with the same references, and
            // the first entry that fails ends the check with its error.
            for (const json& entry : *list) {
                if (auto checked =
                        check_arguments(call.command(), config::notification_fields(), entry, references);
                    !checked)
                    return checked;
            }
            return {};
        }
    }
    // Reached only by a kind value outside the listed enumerators, which then passes.
    return {};
}

// A non-object argument set, a missing key and an explicit JSON null all come out as absent, so
// every CheckedArgs reader treats null as not given.
const json* find(const json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    const auto it = args.find(key);
    return it == args.end() || it->is_null() ? nullptr : &*it;
}

std::int64_t integer_of(const json& value) {
    // Unsigned is tested first because an unsigned JSON number also answers true to
    // is_number_integer; floating-point numbers and non-numbers give 0.
    if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return 0;
}

}  // namespace

std::string not_supported(std::string_view operation) {
    return std::string(operation) + " is not supported on this platform";
}

Result<const config::Operation*> answered_operation(std::string_view operation) {
    const config::Operation* row = config::find_operation(operation);
    // An operation missing from the table and one that is listed but not answered get the same
    // message.
    if (row == nullptr || !row->answered) return make_error(not_supported(operation));
    return row;
}

Result<void> check_arguments(std::string_view command, std::span<const config::OperationArgument> arguments,
                             const json& args, const CallReferences& references) {
    const CallArgs call{std::string(command), args};
    for (const config::OperationArgument& argument : arguments) {
        if (auto checked = check_argument(call, argument, references); !checked) return checked;
    }
    return {};
}

bool CheckedArgs::has(std::string_view key) const {
    return find(args_, key) != nullptr;
}

std::string CheckedArgs::text(std::string_view key) const {
    const json* found = find(args_, key);
    return found && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::string> CheckedArgs::optional_text(std::string_view key) const {
    const json* found = find(args_, key);
    if (!found || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

bool CheckedArgs::boolean(std::string_view key) const {
    const json* found = find(args_, key);
    return found && found->is_boolean() && found->get<bool>();
}

// Returns 0 both for a stored 0 and for an absent or non-integer value; optional_integer tells
// these apart.
std::int64_t CheckedArgs::integer(std::string_view key) const {
    const json* found = find(args_, key);
    return found ? integer_of(*found) : 0;
}

std::optional<std::int64_t> CheckedArgs::optional_integer(std::string_view key) const {
    const json* found = find(args_, key);
    // A floating-point number gives nullopt here, where integer would give 0.
    if (!found || !found->is_number_integer()) return std::nullopt;
    return integer_of(*found);
}

std::vector<std::string> CheckedArgs::texts(std::string_view key) const {
    std::vector<std::string> items;
    if (const json* found = find(args_, key); found && found->is_array()) {
        // Elements of the wrong type are skipped silently, so the list can come out shorter than
        // the JSON array.
        for (const json& item : *found)
            if (item.is_string()) items.push_back(item.get<std::string>());
    }
    return items;
}

std::vector<std::int64_t> CheckedArgs::integers(std::string_view key) const {
    std::vector<std::int64_t> items;
    if (const json* found = find(args_, key); found && found->is_array()) {
        for (const json& item : *found)
            if (item.is_number_integer()) items.push_back(integer_of(item));
    }
    return items;
}

std::optional<std::vector<Rectangle>> CheckedArgs::rectangles(std::string_view key) const {
    const json* found = find(args_, key);
    // Absent or non-array gives nullopt; an empty array gives an empty vector, which is a distinct
    // result.
    if (!found || !found->is_array()) return std::nullopt;
    std::vector<Rectangle> rectangles;
    for (const json& entry : *found) {
        if (!entry.is_object()) continue;
        const CheckedArgs fields(entry);
        // A field the entry lacks reads as 0. The int casts rely on check_rectangles having kept
        // each field within 0..max_rectangle_coordinate.
        rectangles.push_back({static_cast<int>(fields.integer("x")), static_cast<int>(fields.integer("y")),
                              static_cast<int>(fields.integer("width")),
                              static_cast<int>(fields.integer("height"))});
    }
    return rectangles;
}

const json& CheckedArgs::value(std::string_view key) const {
    // The static null lets the returned reference stay valid after the call when the key is
    // absent.
    static const json null_value;
    const json* found = find(args_, key);
    return found ? *found : null_value;
}

}  // namespace tovu::platform
