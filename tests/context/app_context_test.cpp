// The application context as the shell receives it, over the application's own asset table.
#include "context/app_context.h"

#include <gtest/gtest.h>

#include "config/security.h"

namespace {

using tovu::AppContext;

// The context is built once, on first use, and shared by every test in this file; C++ runs the
// lambda a single time even if tests run on several threads. If the build fails, the throw escapes
// each test that asks for the context, so each of those tests fails on its own.
const AppContext& context() {
    static const AppContext built = [] {
        auto result = tovu::build_app_context(tovu::embedded_asset_description());
        if (!result) throw std::runtime_error(result.error());
        // The value is moved out of the result so the static holds the built context itself.
        return std::move(result.value());
    }();
    return built;
}

TEST(AppContext, CarriesTheIdentityAndPackageInformation) {
    const AppContext& c = context();
    EXPECT_EQ(c.config.product_name, "Tovu");
    EXPECT_EQ(c.config.version, "0.3.0");
    EXPECT_EQ(c.config.identifier, "com.brackwin.tovu");
    EXPECT_EQ(c.package.name, "tovu");
    EXPECT_EQ(c.package.version, (tovu::SemVer{0, 3, 0, "", ""}));
    // An empty authors string means the package lists no authors.
    EXPECT_EQ(c.package.authors, "");
    EXPECT_EQ(c.package.description, "Tovu \xE2\x80\x94 AI desktop character partner");
    // size() counts bytes, not characters, so each of the three escaped bytes adds one: 5 + 3 + 29
    // = 37.
    EXPECT_EQ(c.package.description.size(), 37u);
    EXPECT_EQ(c.config.build.dev_url.text, "http://localhost:1420/");
    // The port is checked apart from the URL text, so the configuration carries it as its own
    // number.
    EXPECT_EQ(c.config.build.dev_url.port, 1420);
    EXPECT_EQ(c.config.build.frontend_dist, "../dist");
    EXPECT_EQ(c.config.packaging.icons,
              (std::vector<std::string>{"icons/icon.icns", "icons/icon.ico", "icons/icon.png"}));
    // No fixed webview runtime is set, so packaging leaves the choice of runtime open.
    EXPECT_FALSE(c.config.packaging.webview_fixed_runtime.has_value());
    EXPECT_TRUE(c.config.service_settings.empty());
    EXPECT_FALSE(c.config.has_tray_icon);
    EXPECT_TRUE(c.config.security.csp_additions);
    EXPECT_FALSE(c.config.security.freeze_prototype);
}

TEST(AppContext, DefinesTheOverlayAndTheSettingsWindow) {
    const auto& windows = context().config.windows;
    // ASSERT rather than EXPECT, because the next lines index both windows and would read out of
    // range if fewer were present.
    ASSERT_EQ(windows.size(), 2u);
    const tovu::WindowDefinition& main = windows[0];
    const tovu::WindowDefinition& settings = windows[1];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(settings.label, "settings");

    // What both share.
    for (const auto& w : windows) {
        EXPECT_TRUE(w.create) << w.label;
        EXPECT_EQ(w.url, "index.html") << w.label;
        EXPECT_TRUE(w.drag_drop_enabled) << w.label;
        EXPECT_FALSE(w.center) << w.label;
        // Neither window sets a position, and center is false, so their placement is left to the
        // system.
        EXPECT_FALSE(w.x.has_value() || w.y.has_value()) << w.label;
        EXPECT_TRUE(w.maximizable && w.minimizable && w.closable) << w.label;
        EXPECT_TRUE(w.focus) << w.label;
    }

    EXPECT_EQ(main.width, 360);
    EXPECT_EQ(main.height, 600);
    // The overlay has no minimum size, which matches its not being resizable.
    EXPECT_FALSE(main.min_width.has_value() || main.min_height.has_value());
    EXPECT_FALSE(main.resizable);
    EXPECT_EQ(main.title, "Tovu");
    EXPECT_TRUE(main.transparent);
    EXPECT_TRUE(main.visible);
    EXPECT_FALSE(main.decorations);
    EXPECT_TRUE(main.always_on_top);
    EXPECT_TRUE(main.skip_taskbar);
    EXPECT_TRUE(main.accept_first_mouse);
    EXPECT_FALSE(main.shadow);

    EXPECT_EQ(settings.width, 920);
    EXPECT_EQ(settings.height, 660);
    // A minimum only matters because this window is resizable; it is smaller than the starting
    // size, 760 × 520 against 920 × 660.
    EXPECT_EQ(settings.min_width, 760);
    EXPECT_EQ(settings.min_height, 520);
    EXPECT_TRUE(settings.resizable);
    EXPECT_EQ(settings.title, "Tovu Settings");
    EXPECT_FALSE(settings.transparent);
    // The settings window starts hidden.
    EXPECT_FALSE(settings.visible);
    EXPECT_TRUE(settings.decorations);
    EXPECT_FALSE(settings.always_on_top);
    EXPECT_FALSE(settings.skip_taskbar);
    EXPECT_FALSE(settings.accept_first_mouse);
    EXPECT_TRUE(settings.shadow);
}

TEST(AppContext, HasAThirtyTwoPixelDefaultIcon) {
    const tovu::Icon& icon = context().default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 × 32 pixels at four RGBA bytes each is 4096 bytes.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Alpha is the fourth byte of each pixel, so indexes 3, 7, 11 and on are checked. Index 7 is
    // pixel 7 / 4 = 1.
    for (std::size_t alpha = 3; alpha < icon.rgba.size(); alpha += 4) {
        ASSERT_EQ(icon.rgba[alpha], 0xff) << "pixel " << alpha / 4 << " is not opaque";
    }
}

// The policies as written out here, not as the code that builds them says: the only origins besides
// the page's own are the web service's two hosts, which are build settings.
TEST(AppContext, CarriesThePoliciesWordForWord) {
    const auto& security = context().config.security;
    // The two hosts are build-time macros spliced in by string-literal concatenation, so the
    // expected text follows the build's settings.
    EXPECT_EQ(security.csp,
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' tovu://localhost data: blob:; font-src 'self' data:; "
              "connect-src 'self' " TOVU_WEB_BASE_URL " " TOVU_WEB_SECOND_HOST
              "; "
              "media-src 'self' data: blob:; object-src 'none'; frame-src 'none'; base-uri 'self'; "
              "form-action 'none'");
    // The development policy adds inline and eval scripts, plus the dev server's socket and HTTP
    // origins on ports 1420 and 3000.
    EXPECT_EQ(security.dev_csp,
              "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval'; style-src 'self' "
              "'unsafe-inline'; img-src 'self' tovu://localhost data: blob:; font-src 'self' data:; "
              "connect-src 'self' ws://localhost:1420 http://localhost:1420 "
              "http://localhost:3000 " TOVU_WEB_BASE_URL
              "; media-src 'self' data: blob:; object-src 'none'; frame-src 'none'; base-uri 'self'; "
              "form-action 'none'");
}

TEST(AppContext, ServesTheBuiltPageWithTheBundleHashAsTheLastScriptSource) {
    const auto& assets = context().assets;
    // setup() runs before the first serve in this test.
    assets.setup();
    // "/" and "/index.html" must both resolve to the same page and the same header.
    auto first = assets.serve("/");
    auto second = assets.serve("/index.html");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->path, "/index.html");
    EXPECT_EQ(first->mime_type, "text/html");
    ASSERT_TRUE(first->content_security_policy.has_value());
    EXPECT_EQ(first->content_security_policy, second->content_security_policy);

    // The page names its bundle and style sheet by the file names their build gave them.
    const auto hashes = assets.csp_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 1u);
    // "'sha256-" is 8 characters, the base64 of a 32-byte digest is 44 characters ending in "=",
    // and the closing quote is 1: 8 + 44 + 1 = 53.
    EXPECT_EQ(hashes[0].value.size(), 53u);
    EXPECT_TRUE(hashes[0].value.starts_with("'sha256-") && hashes[0].value.ends_with("='"));
    std::string expected = context().config.security.csp;
    const std::string script_src = "script-src 'self'";
    // The served header must be the configured policy with the hash inserted, after one space,
    // directly behind "script-src 'self'". No other directive changes.
    expected.insert(expected.find(script_src) + script_src.size(), " " + std::string(hashes[0].value));
    EXPECT_EQ(*first->content_security_policy, expected);

    int scripts = 0, styles = 0;
    for (std::string_view path : assets.paths()) {
        if (path.starts_with("/assets/") && path.ends_with(".js")) {
            ++scripts;
            EXPECT_NE(first->body.find("src=\"" + std::string(path) + "\""), std::string::npos) << path;
            // A bundle found by path is served as JavaScript.
            EXPECT_EQ(assets.serve(path)->mime_type, "text/javascript");
        }
        if (path.starts_with("/assets/") && path.ends_with(".css")) {
            ++styles;
            EXPECT_NE(first->body.find("href=\"" + std::string(path) + "\""), std::string::npos) << path;
        }
        // No path in the table may lie under "/marketing/".
        EXPECT_FALSE(path.starts_with("/marketing/")) << path;
    }
    // Exactly one bundle and one style sheet must be packed, and the page must reference both.
    EXPECT_EQ(scripts, 1);
    EXPECT_EQ(styles, 1);
}

TEST(AppContext, ServesTheCharacterKitWhenItIsPacked) {
    const auto& assets = context().assets;
    // Skips rather than fails when the table was packed without the character kit.
    if (!assets.get("/characters/tovu/v1/manifest.json")) GTEST_SKIP() << "the table holds no character kit";
    for (const char* pose :
         {"idle_default", "idle_blink", "greeting", "happy", "cheering", "thinking", "sleepy", "surprised",
          "sad", "typing_react", "break_reminder", "click_react", "alarm_alert"}) {
        auto image = assets.serve(std::string("/characters/tovu/v1/poses/") + pose + ".png");
        ASSERT_TRUE(image) << pose;
        EXPECT_EQ(image->path, std::string("/characters/tovu/v1/poses/") + pose + ".png");
        EXPECT_EQ(image->mime_type, "image/png") << pose;
        // Images get no policy header; only pages get one.
        EXPECT_FALSE(image->content_security_policy.has_value());
    }
    EXPECT_EQ(assets.serve("/characters/tovu/v1/manifest.json")->mime_type, "application/json");

    // The gallery's one inline style tag gets a nonce, a fresh one on every load.
    auto first = assets.serve("/characters/tovu/v1/metadata/gallery.html");
    auto second = assets.serve("/characters/tovu/v1/metadata/gallery.html");
    ASSERT_TRUE(first && second && first->content_security_policy && second->content_security_policy);
    // No "__TOVU_" placeholder left by the packer may reach the served body; every one must be
    // replaced.
    EXPECT_EQ(first->body.find("__TOVU_"), std::string::npos);
    EXPECT_NE(first->content_security_policy->find("'nonce-"), std::string::npos);
    // A fresh nonce changes the header and the body alike, so two loads must differ in both.
    EXPECT_NE(first->content_security_policy, second->content_security_policy);
    EXPECT_NE(first->body, second->body);
}

TEST(AppContext, TheContextThreadHandsBackTheWholeContext) {
    // context_thread_main builds a new context, not the cached one above.
    auto built = tovu::context_thread_main(tovu::embedded_asset_description());
    ASSERT_TRUE(built.has_value());
    // The count of allowed permissions is pinned, so adding or removing one fails this test.
    EXPECT_EQ(built->permissions.allowed.size(), 135u);
    EXPECT_EQ(built->config.windows.size(), 2u);
    EXPECT_TRUE(built->assets.get("/index.html").has_value());
}

}  // namespace
