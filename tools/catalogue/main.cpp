// Writes the front end's copy of the bridge's operation catalogue (a TypeScript module) from the one
// the shell is built with: the granted operations, the windows they are granted to and the opener's
// URL patterns. The file is written only when its text changes, so that the front end is not rebuilt
// for nothing.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "config/permissions.h"

namespace {

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

template <typename Range>
std::string one_line(const Range& items) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        out += (first ? "" : ", ") + quoted(item);
        first = false;
    }
    return out + "]";
}

std::string module_text() {
    std::ostringstream out;
    out << "// Made by the build (tools/catalogue) from the shell's operation catalogue in config/: do not "
           "edit.\n"
        << "// The shell grants every operation below to the windows' own pages; docs/bridge.md says which "
           "it answers.\n\n"
        << "/** Every granted operation, \"group.operation\", sorted. */\n"
        << "export const GRANTED_OPERATIONS: readonly string[] = [\n";
    for (const std::string& operation : tovu::config::granted_operations())
        out << "  " << quoted(operation) << ",\n";
    out << "];\n\n"
        << "/** The window labels every grant holds for. */\n"
        << "export const GRANTED_WINDOWS: readonly string[] = " << one_line(tovu::config::granted_windows)
        << ";\n\n"
        << "/** The URL patterns the opener accepts (\"*\" matches anything). */\n"
        << "export const OPENER_URL_PATTERNS: readonly string[] = "
        << one_line(tovu::config::opener_url_patterns) << ";\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tovu_catalogue <out.ts>\n";
        return 2;
    }
    const std::string text = module_text();
    {
        std::ifstream existing(argv[1], std::ios::binary);
        std::stringstream old;
        old << existing.rdbuf();
        if (existing && old.str() == text) return 0;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "tovu_catalogue: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
