// Writes the front end's copy of the bridge's operation catalogue (a TypeScript module) from the one
// the shell is built with: the granted operations, the windows they are granted to, the opener's URL
// patterns, and the operations the shell answers with the arguments each reads. The file is written only when
// its text changes, so that the front end is not rebuilt for nothing.
#include <fstream>
#include <iostream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/permissions.h"
#include "platform/path_ops.h"

namespace {

// Wraps the text in double quotes as it stands, with no escaping.
std::string ts_string(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Renders any range of string-like items as a one-line TypeScript array, for example {"a","b"}
// becomes ["a", "b"]. An empty range gives "[]".
template <typename Range>
std::string one_line(const Range& items) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        out += (first ? "" : ", ") + ts_string(item);
        first = false;
    }
    return out + "]";
}

// "label?:window" for an optional `label` naming a window.
std::string argument_text(const tovu::config::OperationArgument& argument) {
    // Only the separator differs: a required argument gives "NAME:KIND", an optional one
    // "NAME?:KIND". The kind text comes from argument_kind_name.
    return std::string(argument.name) + (argument.required ? ":" : "?:") +
           std::string(tovu::config::argument_kind_name(argument.kind));
}

// Keeps the arguments in their catalogue order, which the generated comment presents as the order
// the shell reads them.
std::string argument_list(std::span<const tovu::config::OperationArgument> arguments) {
    std::vector<std::string> items;
    for (const auto& argument : arguments) items.push_back(argument_text(argument));
    return one_line(items);
}

// Builds the whole module in a fixed order from compiled-in tables. The same catalogue therefore
// always gives the same text, which the comparison in main depends on.
std::string module_text() {
    std::ostringstream out;
    out << "// Made by the build (tools/catalogue) from the shell's operation catalogue in config/: do not "
           "edit.\n"
        << "// The shell grants every operation below to the windows' own pages; docs/bridge.md says which "
           "it answers.\n\n"
        << "/** Every granted operation, \"group.operation\", sorted. */\n"
        << "export const GRANTED_OPERATIONS: readonly string[] = [\n";
    // Lists the operations in the order granted_operations returns them, one per line.
    for (const std::string& operation : tovu::config::granted_operations())
        out << "  " << ts_string(operation) << ",\n";
    out << "];\n\n"
        << "/** The window labels every grant holds for. */\n"
        << "export const GRANTED_WINDOWS: readonly string[] = " << one_line(tovu::config::granted_windows)
        << ";\n\n"
        << "/** The URL patterns the opener accepts (\"*\" matches anything). */\n"
        << "export const OPENER_URL_PATTERNS: readonly string[] = "
        << one_line(tovu::config::opener_url_patterns) << ";\n\n";
    // Keyed by "group.operation", so ANSWERED_OPERATIONS comes out sorted by full name whatever
    // the catalogue order. emplace keeps the first entry if a name repeats.
    std::map<std::string, std::string> answered;
    for (const auto& group : tovu::config::operation_catalogue()) {
        for (const auto& operation : group.operations) {
            // Operations the shell does not answer are left out of the map.
            if (!operation.answered) continue;
            answered.emplace(std::string(group.group) + "." + std::string(operation.name),
                             argument_list(operation.arguments));
        }
    }
    out << "/**\n"
        << " * Every operation the shell answers, sorted, with the arguments it reads in the order it reads\n"
        << " * them: \"NAME:KIND\" for a required one, \"NAME?:KIND\" for one that may be absent or null. A\n"
        << " * granted operation missing here is answered \"NAME is not supported on this platform\".\n"
        << " */\n"
        << "export const ANSWERED_OPERATIONS: Readonly<Record<string, readonly string[]>> = {\n";
    for (const auto& [operation, arguments] : answered)
        out << "  " << ts_string(operation) << ": " << arguments << ",\n";
    out << "};\n\n"
        << "/** The arguments of each entry of a `notifications` list. */\n"
        << "export const NOTIFICATION_FIELDS: readonly string[] = "
        << argument_list(tovu::config::notification_fields()) << ";\n\n"
        << "/** The fields of each rectangle of a `rectangles` list, and the list's bounds. */\n"
        << "export const RECTANGLE_FIELDS: readonly string[] = " << one_line(tovu::config::rectangle_fields)
        << ";\n"
        << "export const MAX_RECTANGLES = " << tovu::config::max_rectangles << ";\n"
        << "export const MAX_RECTANGLE_COORDINATE = " << tovu::config::max_rectangle_coordinate << ";\n\n"
        << "/** The folder names a `folder` argument may hold. */\n"
        << "export const FOLDER_NAMES: readonly string[] = [\n";
    // Folder names come from the platform layer, not from config, one per line.
    for (std::string_view name : tovu::platform::known_folder_names())
        out << "  " << ts_string(name) << ",\n";
    out << "];\n\n"
        << "/** The ranges of the `extent` (a window's width or height) and `coordinate` (its place) kinds. "
           "*/\n"
        << "export const WINDOW_EXTENT_RANGE = [1, " << tovu::config::max_window_extent << "] as const;\n"
        << "export const WINDOW_COORDINATE_RANGE = [" << tovu::config::window_coordinate_min << ", "
        << tovu::config::window_coordinate_max << "] as const;\n";
    return out.str();
}

}  // namespace

// Exit codes: 2 for wrong usage, 1 when the file cannot be written, 0 when it was written or
// already matched.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tovu_catalogue <out.ts>\n";
        return 2;
    }
    const std::string text = module_text();
    {
        // Binary mode makes the comparison byte for byte. A missing file leaves `existing` false,
        // so the new text is written.
        std::ifstream existing(argv[1], std::ios::binary);
        std::stringstream old;
        old << existing.rdbuf();
        // Returning here leaves the file and its timestamp untouched, so nothing downstream sees a
        // change.
        if (existing && old.str() == text) return 0;
    }
    // The file is overwritten in place, truncated first.
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the check lets a failed flush show up in the stream's state.
    out.close();
    if (!out) {
        std::cerr << "tovu_catalogue: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
