/*
 * Tests that path_to_reveal accepts only paths that resolve inside the folders app_folders builds
 * for "app.id", and refuses any other path with one of two fixed messages. Each test gets a fresh
 * temporary tree holding the app's data and config folders and another app's folder. From inside
 * the app's data folder, a file link and a folder link lead into that other folder. The reveal
 * helper joins the two calls the way the tests use them, and TearDown removes the tree.
 */
#include "platform/reveal_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tovu::platform {
namespace {

namespace fs = std::filesystem;

class RevealScope : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps concurrent runs apart, and remove_all clears a tree
        // left by an earlier run with the same id.
        base_ = fs::temp_directory_path() / ("tovu-reveal-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "data/app.id/logs");
        fs::create_directories(base_ / "config/app.id");
        fs::create_directories(base_ / "data/other.app");
        touch(base_ / "data/app.id/settings.json");
        touch(base_ / "data/app.id/logs/run.log");
        touch(base_ / "config/app.id/window.ini");
        touch(base_ / "data/other.app/secret.json");
        // Both links sit inside app.id but lead into other.app, so they are inside by name and
        // outside by target.
        fs::create_symlink(base_ / "data/other.app/secret.json", base_ / "data/app.id/link.json");
        fs::create_directory_symlink(base_ / "data/other.app", base_ / "data/app.id/elsewhere");
        folders_.home = base_.string();
        folders_.data = (base_ / "data").string();
        folders_.config = (base_ / "config").string();
        folders_.cache = (base_ / "cache").string();  // not made: nothing lies inside it
    }
    void TearDown() override { fs::remove_all(base_); }

    static void touch(const fs::path& path) { std::ofstream(path) << "{}"; }

    // Builds the roots again on each call, so a test that changes folders_ before calling reveal
    // sees the change.
    Result<fs::path> reveal(const fs::path& path) const {
        const auto roots = app_folders(folders_, "app.id");
        return path_to_reveal(path.string(), roots);
    }

    fs::path base_;
    UserFolders folders_;
};

TEST_F(RevealScope, TheAppsOwnFoldersAreItsDataConfigurationAndCacheFolders) {
    // The roots come in the order data, config, cache, each being the user folder joined with the
    // app id; the cache root is listed although it does not exist.
    EXPECT_EQ(
        app_folders(folders_, "app.id"),
        (std::vector<fs::path>{base_ / "data/app.id", base_ / "config/app.id", base_ / "cache/app.id"}));
}

TEST_F(RevealScope, RevealsOnlyWhatLiesInsideTheAppsFolders) {
    const fs::path inside[] = {
        base_ / "data/app.id/settings.json",
        base_ / "data/app.id/logs/run.log",
        base_ / "data/app.id/logs",
        base_ / "config/app.id/window.ini",
        base_ / "data/app.id/logs/../settings.json",
    };
    for (const fs::path& path : inside) {
        auto revealed = reveal(path);
        ASSERT_TRUE(revealed) << path << ": " << revealed.error();
        // Accepted paths come back canonical, so "logs/../settings.json" returns as
        // data/app.id/settings.json.
        EXPECT_EQ(*revealed, fs::canonical(path)) << path;
    }
    struct Refused {
        fs::path path;
        // Selects the "no such file" message; every other refusal uses the "outside" message, and
        // an empty path counts as missing.
        bool missing = false;
    };
    const Refused refused[] = {
        {"/etc/passwd"},
        {base_ / "data/other.app/secret.json"},
        // The folder itself: revealing it opens the folder above, which is not the app's.
        {base_ / "data/app.id"},
        {base_ / "data/app.id/../other.app/secret.json"},
        // Links are followed to where they lead.
        {base_ / "data/app.id/link.json"},
        {base_ / "data/app.id/elsewhere/secret.json"},
        {base_ / "data/app.id/missing.json", true},
        {"", true},
    };
    for (const Refused& c : refused) {
        auto revealed = reveal(c.path);
        ASSERT_FALSE(revealed) << c.path;
        EXPECT_EQ(revealed.error(), c.missing ? "no such file: " + c.path.string()
                                              : c.path.string() + " is outside the application's folders");
    }
}

TEST_F(RevealScope, ANameThatOnlyStartsLikeTheAppsFolderIsOutside) {
    // "app.id.old" begins with the same characters as "app.id", so only a comparison of whole path
    // components refuses it.
    fs::create_directories(base_ / "data/app.id.old");
    touch(base_ / "data/app.id.old/settings.json");
    auto revealed = reveal(base_ / "data/app.id.old/settings.json");
    ASSERT_FALSE(revealed);
    EXPECT_EQ(revealed.error(),
              (base_ / "data/app.id.old/settings.json").string() + " is outside the application's folders");
}

}  // namespace
}  // namespace tovu::platform
