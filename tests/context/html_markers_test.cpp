// The packer's marking of a page's inline script and style tags.
#include "html_markers.h"

#include <gtest/gtest.h>

namespace {

using tovu::packer::mark_inline_tags;

TEST(HtmlMarkers, MarksInlineTagsOnly) {
    const struct {
        const char* html;
        const char* marked;
        int scripts, styles;
    } cases[] = {
        {"<p>no tags</p>", "<p>no tags</p>", 0, 0},
        {"<style>a{}</style>", "<style nonce=\"__TOVU_STYLE_NONCE__\">a{}</style>", 0, 1},
        {"<STYLE media=\"x\">a{}</STYLE>", "<STYLE nonce=\"__TOVU_STYLE_NONCE__\" media=\"x\">a{}</STYLE>", 0,
         1},
        {"<script>go()</script>", "<script nonce=\"__TOVU_SCRIPT_NONCE__\">go()</script>", 1, 0},
        {"<script type=\"module\" src=\"/a.js\"></script>", "<script type=\"module\" src=\"/a.js\"></script>",
         0, 0},
        {"<script SRC=/a.js></script>", "<script SRC=/a.js></script>", 0, 0},
        // "src" only inside another attribute's value is still an inline script.
        {"<script data-x=\"src\">go()</script>",
         "<script nonce=\"__TOVU_SCRIPT_NONCE__\" data-x=\"src\">go()</script>", 1, 0},
        // A nonce already there loses to ours, which comes first.
        {"<style nonce=\"abc\"></style>", "<style nonce=\"__TOVU_STYLE_NONCE__\" nonce=\"abc\"></style>", 0,
         1},
        // Not tags: other elements with the same start, a comment, a script's own text.
        {"<scripts><styles>", "<scripts><styles>", 0, 0},
        {"<!-- <style>x</style> -->", "<!-- <style>x</style> -->", 0, 0},
        {"<script>let s = '<style>';</script><style></style>",
         "<script nonce=\"__TOVU_SCRIPT_NONCE__\">let s = '<style>';</script>"
         "<style nonce=\"__TOVU_STYLE_NONCE__\"></style>",
         1, 1},
        // A ">" inside a quoted value does not end the tag.
        {"<script data-a=\"x>y\">1</script>",
         "<script nonce=\"__TOVU_SCRIPT_NONCE__\" data-a=\"x>y\">1</script>", 1, 0},
    };
    for (const auto& c : cases) {
        const auto page = mark_inline_tags(c.html);
        EXPECT_EQ(page.html, c.marked) << c.html;
        EXPECT_EQ(page.scripts, c.scripts) << c.html;
        EXPECT_EQ(page.styles, c.styles) << c.html;
    }
}

TEST(HtmlMarkers, LeavesAnUnterminatedTagAlone) {
    EXPECT_EQ(mark_inline_tags("<p><style").html, "<p><style");
    EXPECT_EQ(mark_inline_tags("<style a=\"b>").html, "<style a=\"b>");
}

}  // namespace
