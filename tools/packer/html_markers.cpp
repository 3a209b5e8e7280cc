/*
 * Puts a nonce attribute holding the shell's marker into each <style> tag and each <script> tag
 * without a src attribute, and leaves the rest of the page byte for byte as it was.
 * mark_inline_tags walks the page from '<' to '<', skipping comments and the raw text of each
 * script or style element. It copies the input into the result in pieces: `copied` marks how far
 * the input has been appended, and each marked tag is cut just after its name so the attribute can
 * be inserted. The helpers give case-insensitive matching, find the tag's closing '>' outside
 * quotes and detect a src attribute.
 */
#include "html_markers.h"

#include <cctype>

#include "context/asset_table.h"

namespace tovu::packer {
namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 0x7f.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Only the text side is lowered, so `prefix` must already be lowercase. `at` must not exceed
// text.size(), since the subtraction is unsigned.
bool starts_with_ci(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[at + i]) != prefix[i]) return false;
    }
    return true;
}

// Tells "<script>" or "<script src" apart from a longer name such as "<scripts".
bool ends_tag_name(char c) {
    return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The index of the ">" closing the tag that starts at `at`, respecting quoted attribute values.
std::size_t tag_end(std::string_view html, std::size_t at) {
    // Holds the open quote character, or 0 outside quotes, so a '>' inside a quoted value does not
    // end the tag. An unclosed tag gives npos.
    char quote = 0;
    for (std::size_t i = at; i < html.size(); ++i) {
        const char c = html[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Whether the tag text (between "<name" and ">") has an attribute called `name`.
bool has_attribute(std::string_view tag, std::string_view name) {
    std::size_t i = 0;
    // Each pass skips spaces and slashes, reads one attribute name, compares it
    // case-insensitively, then skips any value. In ` type="x>src" src=a.js` the quoted "x>src" is
    // passed over as a value, and the match comes from the second name.
    while (i < tag.size()) {
        while (i < tag.size() && (std::isspace(static_cast<unsigned char>(tag[i])) != 0 || tag[i] == '/'))
            ++i;
        const std::size_t start = i;
        while (i < tag.size() && tag[i] != '=' && tag[i] != '>' && tag[i] != '/' &&
               std::isspace(static_cast<unsigned char>(tag[i])) == 0) {
            ++i;
        }
        if (i - start == name.size() && starts_with_ci(tag, start, name)) return true;
        // When no name character was read, for example at a stray '=', stepping one byte keeps the
        // loop moving.
        if (i == start) ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])) != 0) ++i;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])) != 0) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const char quote = tag[i];
                const auto close = tag.find(quote, i + 1);
                // A value with no closing quote uses up the rest of the tag.
                i = close == std::string_view::npos ? tag.size() : close + 1;
            } else {
                while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])) == 0) ++i;
            }
        }
    }
    return false;
}

}  // namespace

MarkedPage mark_inline_tags(std::string_view html) {
    MarkedPage page;
    // `copied` counts the input bytes already appended to page.html.
    std::size_t copied = 0;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        // Tags inside a comment are not marked. An unclosed comment ends the scan, and the rest is
        // copied unchanged at the end.
        if (html.compare(i, 4, "<!--") == 0) {
            const auto close = html.find("-->", i + 4);
            if (close == std::string_view::npos) break;
            i = close + 3;
            continue;
        }
        std::string_view name;
        // The bounds check also keeps html[i + 7] in range, so a "<script" at the very end of the
        // page is not treated as a tag.
        if (starts_with_ci(html, i, "<script") && i + 7 < html.size() && ends_tag_name(html[i + 7])) {
            name = "script";
        } else if (starts_with_ci(html, i, "<style") && i + 6 < html.size() && ends_tag_name(html[i + 6])) {
            name = "style";
        } else {
            ++i;
            continue;
        }
        // Just past the name: for "<script" at i this is i + 7.
        const std::size_t name_end = i + 1 + name.size();
        const auto end = tag_end(html, name_end);
        if (end == std::string_view::npos) break;
        const bool is_script = name == "script";
        // Style tags are always marked. A script is marked only when it has no src, so `<script
        // src="a.js">` is left as it is.
        const bool inline_tag = !is_script || !has_attribute(html.substr(name_end, end - name_end), "src");
        if (inline_tag) {
            // The first of two attributes with one name wins, so the marker goes right after the name.
            page.html.append(html.substr(copied, name_end - copied));
            page.html += " nonce=\"";
            page.html += is_script ? script_nonce_marker : style_nonce_marker;
            page.html += "\"";
            // The rest of the tag, attributes included, is copied by a later append, after the
            // inserted attribute.
            copied = name_end;
            ++(is_script ? page.scripts : page.styles);
        }
        // Skip the element's raw text: a "<style" inside a script is not a tag.
        const std::string closing = std::string("</") + std::string(name);
        // The search starts after the tag's '>' and stops at the first '<' that begins the closing
        // name, case-insensitively. With no closing tag, `close` reaches the end and the scan
        // finishes.
        std::size_t close = end + 1;
        while (close < html.size() && !starts_with_ci(html, close, closing)) {
            close = html.find('<', close + 1);
            if (close == std::string_view::npos) close = html.size();
        }
        i = close;
    }
    // Appends everything after the last insertion point, or the whole page when nothing was
    // marked.
    page.html.append(html.substr(copied));
    return page;
}

}  // namespace tovu::packer
