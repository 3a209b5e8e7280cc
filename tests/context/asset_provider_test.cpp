// The asset provider over a table packed from tests/context/fixture.
#include "context/asset_provider.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "config/security.h"

namespace tovu {
// Declared here so the tests can build a provider over the table packed from the fixture folder.
AssetDescription fixture_asset_description();
}

namespace {

using tovu::AssetProvider;

// Reads a fixture file in binary, byte for byte, for comparing with what the provider returns. A
// file that cannot be opened yields an empty string.
std::string fixture_file(const std::string& relative) {
    std::ifstream in(std::string(TOVU_FIXTURE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The application's production policy, as a served page's header starts from.
const std::string production =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' tovu://localhost data: blob:; font-src 'self' data:; "
    "connect-src 'self' " TOVU_WEB_BASE_URL " " TOVU_WEB_SECOND_HOST
    "; "
    "media-src 'self' data: blob:; object-src 'none'; frame-src 'none'; base-uri 'self'; form-action 'none'";

// sha256 of fixture/assets/index-fixture.js, computed outside the build.
const std::string fixture_script_hash = "'sha256-S5DsriRUEP2xy16kMGPFEE/iZROIqdd6pLjrLBEAqXw='";

// Each test gets a new provider over the fixture table. Its pages start from the production policy
// below, so no state carries between tests.
class AssetProviderTest : public testing::Test {
  protected:
    AssetProvider assets{tovu::fixture_asset_description(), production};
};

// Whether the page holding `address` is in this process's page tables (bit 63 of its
// /proc/self/pagemap entry, which is shown without privileges).
bool page_present(const void* address) {
    // Pagemap has one 8-byte entry per virtual page, so the entry sits at page index × 8. With
    // 4096-byte pages, address 0x10000 is page 16, at offset 128.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    std::FILE* pagemap = std::fopen("/proc/self/pagemap", "rb");
    // When pagemap cannot be opened or read, the page counts as not present.
    if (pagemap == nullptr) return false;
    std::uint64_t entry = 0;
    const bool read =
        std::fseek(pagemap, static_cast<long>(reinterpret_cast<std::uintptr_t>(address) / page * 8),
                   SEEK_SET) == 0 &&
        std::fread(&entry, sizeof entry, 1, pagemap) == 1;
    std::fclose(pagemap);
    return read && (entry >> 63) != 0;
}

TEST_F(AssetProviderTest, GetReturnsTheExactEntryDecompressed) {
    // get returns the whole entry, decompressed, not its packed bytes.
    EXPECT_EQ(assets.get("/assets/index-fixture.js"), fixture_file("assets/index-fixture.js"));
    EXPECT_EQ(assets.get("/characters/tovu/v1/poses/idle_default.png"),
              fixture_file("characters/tovu/v1/poses/idle_default.png"));
    // A key without its leading slash finds the same entry.
    EXPECT_EQ(assets.get("index.html"), assets.get("/index.html"));
    EXPECT_EQ(assets.get("/index.html"), fixture_file("index.html"));  // no inline tag: unchanged

    // Lookups are by exact key: nothing is normalised, decoded or completed.
    for (const char* path : {"/nope", "/", "", "/INDEX.HTML", "/assets/../index.html", "/%69ndex.html",
                             "/index.html?x=1", "/index", "/assets/index-fixture.js/"}) {
        EXPECT_EQ(assets.get(path), std::nullopt) << path;
    }
}

TEST_F(AssetProviderTest, IterateVisitsEveryEntryInPathOrder) {
    std::vector<std::string> seen;
    assets.iterate([&](std::string_view path, const std::string& bytes) {
        seen.emplace_back(path);
        // Each visited entry's bytes must equal what get returns for the same path.
        EXPECT_EQ(assets.get(path), bytes);
    });
    const std::vector<std::string> expected = {
        "/assets/index-fixture.css",
        "/assets/index-fixture.js",
        "/characters/tovu/v1/manifest.json",
        "/characters/tovu/v1/metadata/gallery.html",
        "/characters/tovu/v1/poses/idle_default.png",
        "/guide.html",
        "/guide/index.html",
        "/index.html",
        "/notes.html",
    };
    // The visit order is plain byte order of the paths, so "/guide.html" comes before
    // "/guide/index.html" because '.' sorts before '/'.
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(assets.paths().size(), expected.size());
}

TEST_F(AssetProviderTest, AnEntryReadLetsTheTablePagesItSpansGo) {
    // The fixture's pose is noise, so its compressed bytes span whole pages of the table.
    const std::string path = "/characters/tovu/v1/poses/idle_default.png";
    const auto& description = assets.description();
    const auto entry = std::find_if(description.entries.begin(), description.entries.end(),
                                    [&](const auto& e) { return e.path == path; });
    ASSERT_NE(entry, description.entries.end());
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The address where this entry's compressed bytes begin inside the packed data.
    const auto start = reinterpret_cast<std::uintptr_t>(description.data.data() + entry->offset);
    // Rounds the start up to the next page boundary. With 4096-byte pages, a start of 0x1010 gives
    // 0x2000.
    const auto inside = reinterpret_cast<const volatile unsigned char*>((start + page - 1) & ~(page - 1));
    // The whole rounded page must lie within the entry; otherwise the check below would judge a
    // page other entries share.
    ASSERT_LE(reinterpret_cast<std::uintptr_t>(inside) + page, start + entry->compressed_size);

    (void)*inside;  // read, so the page is there
    ASSERT_TRUE(page_present(const_cast<const unsigned char*>(inside)));
    EXPECT_EQ(assets.get(path), fixture_file("characters/tovu/v1/poses/idle_default.png"));
    // After get, that page of the table is no longer resident, so the provider lets go of the
    // table pages it read.
    EXPECT_FALSE(page_present(const_cast<const unsigned char*>(inside)));
    // Read again, the same bytes.
    EXPECT_EQ(assets.get(path), fixture_file("characters/tovu/v1/poses/idle_default.png"));
}

// Each request is tried as is, then with ".html", then with "/index.html", and last falls back to
// "/index.html".
TEST_F(AssetProviderTest, RequestPathsFallBackInOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/guide", "/guide.html"},  // path + ".html" comes before path + "/index.html"
        {"/guide.html", "/guide.html"},
        {"/guide/index.html", "/guide/index.html"},
        {"/characters/tovu/v1/metadata/gallery", "/characters/tovu/v1/metadata/gallery.html"},
        {"/assets/index-fixture.css", "/assets/index-fixture.css"},
        {"/no/such/file", "/index.html"},
        {"/characters/tovu/v1/poses/sad.png", "/index.html"},  // a missing pose gets the page
        // Plain keys: never resolved against a folder or decoded.
        {"/guide/../assets/index-fixture.js", "/index.html"},
        {"/../../etc/passwd", "/index.html"},
        {"/%69ndex.html", "/index.html"},
        {"/assets/index-fixture.js?v=2", "/index.html"},
    };
    for (const auto& [request, served] : cases) {
        auto asset = assets.serve(request);
        ASSERT_TRUE(asset.has_value()) << request;
        EXPECT_EQ(asset->path, served) << request;
    }
}

TEST_F(AssetProviderTest, AMissingPoseIsAnsweredWithThePage) {
    auto asset = assets.serve("/characters/tovu/v1/poses/alarm_alert.png");
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->body, fixture_file("index.html"));
    // The type follows the served bytes, which are the page, not the ".png" that was asked for.
    EXPECT_EQ(asset->mime_type, "text/html");  // from the bytes, not from ".png"
    EXPECT_TRUE(asset->content_security_policy.has_value());
}

TEST_F(AssetProviderTest, ServedTypesComeFromTheBytesElseTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "text/html"},
        {"/guide", "text/html"},
        {"/assets/index-fixture.js", "text/javascript"},
        {"/assets/index-fixture.css", "text/css"},
        {"/characters/tovu/v1/manifest.json", "application/json"},
        {"/characters/tovu/v1/poses/idle_default.png", "image/png"},
        // The bytes do not look like a page, so the served entry's ".html" decides.
        {"/notes", "text/html"},
    };
    for (const auto& [request, type] : cases) {
        auto asset = assets.serve(request);
        ASSERT_TRUE(asset.has_value()) << request;
        EXPECT_EQ(asset->mime_type, type) << request;
    }
    // Style sheets, like images, carry no policy header.
    EXPECT_FALSE(assets.serve("/assets/index-fixture.css")->content_security_policy.has_value());
}

TEST(MimeType, SniffsPngAndHtmlBeforeTheExtension) {
    using tovu::mime_type_for;
    // Sniffing wins over the extension: the PNG signature beats ".json", and a byte-order mark
    // plus blanks before the doctype still counts as HTML.
    EXPECT_EQ(mime_type_for("\x89PNG\r\n\x1a\n....", "/x.json"), "image/png");
    EXPECT_EQ(mime_type_for("\xEF\xBB\xBF  <!DOCTYPE html>\n<p>", "/x.txt"), "text/html");
    EXPECT_EQ(mime_type_for("<HTML lang=ko>", "/x"), "text/html");
    // "<htmlish>" is not taken for a page, because the tag name must end right after "html".
    EXPECT_EQ(mime_type_for("<htmlish>", "/x"), "application/octet-stream");
    // Extension matching ignores case.
    EXPECT_EQ(mime_type_for("{}", "/a/b.JSON"), "application/json");
    EXPECT_EQ(mime_type_for("%PDF-1.7", "/marketing/start.pdf"), "application/pdf");
    // A dot in a folder name is no extension, so the type falls back to the binary type.
    EXPECT_EQ(mime_type_for("x", "/a.b/noext"), "application/octet-stream");
    // Empty bytes sniff as nothing, so the extension decides.
    EXPECT_EQ(mime_type_for("", "/empty.css"), "text/css");
}

TEST_F(AssetProviderTest, ThePageHeaderIsThePolicyWithTheScriptHashAndStaysTheSame) {
    auto first = assets.serve("/index.html");
    auto second = assets.serve("/");
    ASSERT_TRUE(first && second);
    const std::string expected =
        "default-src 'self'; script-src 'self' " + fixture_script_hash +
        "; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' tovu://localhost data: blob:; font-src 'self' data:; "
        "connect-src 'self' " TOVU_WEB_BASE_URL " " TOVU_WEB_SECOND_HOST
        "; "
        "media-src 'self' data: blob:; object-src 'none'; frame-src 'none'; base-uri 'self'; form-action "
        "'none'";
    EXPECT_EQ(first->content_security_policy, expected);
    EXPECT_EQ(second->content_security_policy, expected);
    // The page with no inline tags is served unchanged on every load, so its header stays the
    // same.
    EXPECT_EQ(first->body, second->body);
}

TEST_F(AssetProviderTest, EachLoadOfTheGalleryGetsAFreshStyleNonce) {
    // Captures the 32 lowercase hex digits of the nonce in the style tag.
    const std::regex nonce_attribute(R"re(<style nonce="([0-9a-f]{32})">)re");
    std::set<std::string> nonces;
    for (int load = 0; load < 3; ++load) {
        auto page = assets.serve("/characters/tovu/v1/metadata/gallery.html");
        ASSERT_TRUE(page && page->content_security_policy);
        EXPECT_EQ(page->body.find("__TOVU_"), std::string::npos);
        std::smatch match;
        ASSERT_TRUE(std::regex_search(page->body, match, nonce_attribute)) << page->body;
        const std::string nonce = match[1];
        nonces.insert(nonce);
        EXPECT_NE(
            page->content_security_policy->find("; style-src 'self' 'unsafe-inline' 'nonce-" + nonce + "'; "),
            std::string::npos)
            << *page->content_security_policy;
        // The script directive carries the global hash and no nonce: the page has no inline script.
        EXPECT_NE(page->content_security_policy->find("; script-src 'self' " + fixture_script_hash + "; "),
                  std::string::npos);
    }
    // Three loads give three distinct nonces.
    EXPECT_EQ(nonces.size(), 3u);
}

TEST_F(AssetProviderTest, HashesForAPageAreTheGlobalOnesThenItsOwn) {
    for (const char* page :
         {"/index.html", "index.html", "/characters/tovu/v1/metadata/gallery.html", "/nope"}) {
        auto hashes = assets.csp_hashes(page);
        ASSERT_EQ(hashes.size(), 1u) << page;
        EXPECT_EQ(hashes[0].kind, tovu::CspHashKind::script);
        EXPECT_EQ(hashes[0].value, fixture_script_hash);
    }
}

}  // namespace
