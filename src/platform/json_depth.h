// How deep a JSON text nests. Copying, comparing and printing a JSON value recurse once per level, so
// a value nested a hundred thousand levels deep ends the process on a full stack; every JSON text that
// comes from outside (a key-value file, a bridge message) is measured before it is parsed.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovu::platform {

// The deepest nesting of arrays and objects a JSON text from outside may have: a top-level object
// holding a list of records is three levels.
inline constexpr std::size_t max_json_depth = 128;

// Whether the arrays and objects of `text` nest no deeper than `limit` levels (brackets inside
// strings do not count). The text need not be valid JSON: the parser decides that afterwards.
bool json_depth_within(std::string_view text, std::size_t limit = max_json_depth);

}  // namespace tovu::platform
