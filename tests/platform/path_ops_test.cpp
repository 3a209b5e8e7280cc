/*
 * Checks the path helpers against the results of Node's POSIX path module, and checks how known
 * folder names resolve for the app. Each PathCase wraps one call in a closure that returns a
 * string, so helpers with different signatures fit one table. The folder cases start from
 * sample_folders, may clear the cache folder, and expect either a path or the "not known on this
 * system" error. A last suite takes every name from known_folder_names(), fills in all desktop
 * folders and requires an absolute path for each name but resource.
 */
#include "platform/path_ops.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovu::platform {
namespace {

// The expected text is compared exactly, so a trailing slash or "." counts as a difference.
struct PathCase {
    const char* name;
    std::function<std::string()> run;
    const char* expected;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class PathOps : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathOps, GivesNodesPosixResult) {
    EXPECT_EQ(GetParam().run(), GetParam().expected);
}

// Each builder copies its inputs into the closure so the call runs later, when the test runs, not
// when the table is built.
PathCase normalize(const char* name, const char* in, const char* out) {
    return {name, [in] { return normalize_path(in); }, out};
}
PathCase join(const char* name, std::vector<std::string> in, const char* out) {
    return {name, [in] { return join_paths(in); }, out};
}
PathCase resolve(const char* name, std::vector<std::string> in, const char* out) {
    // The working directory is fixed at "/work/cwd" so relative inputs resolve to a known base.
    return {name, [in] { return resolve_paths(in, "/work/cwd"); }, out};
}
PathCase dirname(const char* name, const char* in, const char* out) {
    return {name, [in] { return path_dirname(in); }, out};
}
PathCase extname(const char* name, const char* in, const char* out) {
    return {name, [in] { return path_extname(in); }, out};
}
PathCase basename(const char* name, const char* in, const char* suffix, const char* out) {
    return {name, [in, suffix] { return path_basename(in, suffix); }, out};
}
// The bool result is turned into "true" or "false" so it can be compared as text like the other
// helpers.
PathCase is_absolute(const char* name, const char* in, bool out) {
    return {name, [in] { return std::string(path_is_absolute(in) ? "true" : "false"); },
            out ? "true" : "false"};
}

// normalize keeps a trailing slash and any ".." above the start of a relative path but drops ".."
// above root, so "../a/../../b" becomes "../../b" while "/../../a" becomes "/a". join adds an
// absolute part like any other, so "a" and "/b" give "a/b", while resolve restarts at the
// rightmost absolute part, so "/x", "/y", "z" give "/y/z".
INSTANTIATE_TEST_SUITE_P(
    path, PathOps,
    ::testing::Values(
        normalize("normalize_empty", "", "."),
        normalize("normalize_dots", "/foo/bar//baz/asdf/quux/..", "/foo/bar/baz/asdf"),
        normalize("normalize_keeps_trailing_slash", "a/b/../c/", "a/c/"),
        normalize("normalize_relative_above_start", "../a/../../b", "../../b"),
        normalize("normalize_absolute_above_root", "/../../a", "/a"),
        normalize("normalize_to_root", "/a/..", "/"), normalize("normalize_to_nothing", "a/..", "."),
        normalize("normalize_to_nothing_trailing", "a/../", "./"),
        normalize("normalize_dot_files_stay", "./.hidden/..x", ".hidden/..x"),
        join("join_plain", {"/foo", "bar", "baz/asdf", "quux", ".."}, "/foo/bar/baz/asdf"),
        join("join_skips_empty", {"", "a", "", "b"}, "a/b"), join("join_nothing", {}, "."),
        join("join_only_empty", {"", ""}, "."),
        join("join_absolute_part_does_not_replace", {"a", "/b"}, "a/b"),
        join("join_can_leave_the_base", {"/data/app", "../../etc"}, "/etc"),
        resolve("resolve_relative_on_cwd", {"a", "b"}, "/work/cwd/a/b"),
        resolve("resolve_rightmost_absolute_wins", {"/x", "/y", "z"}, "/y/z"),
        resolve("resolve_drops_trailing_slash", {"/a/b/"}, "/a/b"),
        resolve("resolve_nothing_is_cwd", {}, "/work/cwd"),
        resolve("resolve_above_root", {"/", "..", ".."}, "/"), dirname("dirname_file", "/a/b/c.txt", "/a/b"),
        dirname("dirname_trailing_slash", "/a/b/", "/a"), dirname("dirname_relative", "a", "."),
        dirname("dirname_root", "/", "/"), dirname("dirname_top", "/a", "/"),
        dirname("dirname_empty", "", "."), dirname("dirname_double_root", "//a", "//"),
        extname("extname_last_only", "a/b.tar.gz", ".gz"), extname("extname_none", "a/b", ""),
        extname("extname_dot_file", "/home/u/.profile", ""),
        extname("extname_dot_file_with_ext", ".index.md", ".md"),
        extname("extname_trailing_dot", "index.", "."), extname("extname_dot_dot", "a/..", ""),
        extname("extname_of_folder_part_ignored", "a.b/c", ""),
        extname("extname_trailing_slash", "a/b.txt/", ".txt"),
        basename("basename_plain", "/a/b/c.html", "", "c.html"),
        basename("basename_suffix", "/a/b/c.html", ".html", "c"),
        basename("basename_suffix_is_all", "a/.html", ".html", ".html"),
        basename("basename_suffix_not_at_end", "c.html.bak", ".html", "c.html.bak"),
        basename("basename_trailing_slashes", "/a/b//", "", "b"), basename("basename_root", "/", "", ""),
        basename("basename_empty", "", "", ""), is_absolute("is_absolute_root", "/", true),
        is_absolute("is_absolute_with_dots", "/a/../b", true), is_absolute("is_absolute_empty", "", false),
        is_absolute("is_absolute_relative", "a/b", false), is_absolute("is_absolute_dot", "./a", false),
        is_absolute("is_absolute_tilde", "~/a", false)),
    [](const auto& info) { return std::string(info.param.name); });

// data ends in a slash, yet the expected app folders have no doubled slash; user_dirs has only
// download and desktop, so the other user folders are unknown here.
UserFolders sample_folders() {
    UserFolders f;
    f.home = "/home/u";
    f.data = "/home/u/.local/share/";
    f.config = "/home/u/.config";
    f.cache = "/home/u/.cache";
    f.temp = "/tmp";
    f.executable = "/home/u/.local/bin";
    f.user_dirs = {{"download", "/home/u/Downloads"}, {"desktop", "/home/u/Desktop"}};
    return f;
}

// A folder name and where it is, or "" when this system has no such folder.
struct FolderCase {
    const char* name;
    bool without_cache;
    const char* expected;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class KnownFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(KnownFolders, ResolveForTheApp) {
    const FolderCase& c = GetParam();
    UserFolders f = sample_folders();
    // Clearing cache makes both cache and appCache fail, showing that appCache is built from
    // cache.
    if (c.without_cache) f.cache.clear();
    auto folder = resolve_known_folder(c.name, f, "com.brackwin.tovu");
    // An empty expected string means the name must fail, with its name in the error text.
    if (*c.expected == '\0') {
        // On an unexpected success the streamed path shows what came back.
        ASSERT_FALSE(folder.ok()) << *folder;
        EXPECT_EQ(folder.error(), "the " + std::string(c.name) + " folder is not known on this system");
    } else {
        ASSERT_TRUE(folder.ok()) << folder.error();
        EXPECT_EQ(*folder, c.expected);
    }
}

// The app folders are the base folder joined with the identifier, e.g. "/home/u/.config" gives
// "/home/u/.config/com.brackwin.tovu"; appLog adds "logs" under the app data folder and font adds
// "fonts" under data.
INSTANTIATE_TEST_SUITE_P(
    path, KnownFolders,
    ::testing::Values(
        FolderCase{"appData", false, "/home/u/.local/share/com.brackwin.tovu"},
        FolderCase{"appLocalData", false, "/home/u/.local/share/com.brackwin.tovu"},
        FolderCase{"appConfig", false, "/home/u/.config/com.brackwin.tovu"},
        FolderCase{"appCache", false, "/home/u/.cache/com.brackwin.tovu"},
        FolderCase{"appLog", false, "/home/u/.local/share/com.brackwin.tovu/logs"},
        FolderCase{"data", false, "/home/u/.local/share"},
        FolderCase{"localData", false, "/home/u/.local/share"},
        FolderCase{"font", false, "/home/u/.local/share/fonts"}, FolderCase{"home", false, "/home/u"},
        FolderCase{"temp", false, "/tmp"}, FolderCase{"executable", false, "/home/u/.local/bin"},
        FolderCase{"download", false, "/home/u/Downloads"}, FolderCase{"desktop", false, "/home/u/Desktop"},
        // Not configured here, or never on this platform.
        FolderCase{"runtime", false, ""}, FolderCase{"video", false, ""}, FolderCase{"resource", false, ""},
        FolderCase{"cache", true, ""}, FolderCase{"appCache", true, ""}),
    [](const auto& info) {
        // The same name can appear with and without cache, so the suffix keeps the test names
        // apart, e.g. appCache and appCache_without_cache.
        return std::string(info.param.name) + (info.param.without_cache ? "_without_cache" : "");
    });

class EveryKnownFolder : public ::testing::TestWithParam<std::string_view> {};

// Fills in every folder a desktop can have: a runtime folder and six more user folders, each under
// /home/u.
TEST_P(EveryKnownFolder, IsAbsoluteOnAFullDesktop) {
    UserFolders f = sample_folders();
    f.runtime = "/run/user/1000";
    for (const char* dir : {"audio", "document", "picture", "public", "template", "video"}) {
        f.user_dirs.emplace(dir, std::string("/home/u/") + dir);
    }
    auto folder = resolve_known_folder(GetParam(), f, "com.brackwin.tovu");
    // resource is the one name expected to fail even when every folder is set.
    if (GetParam() == "resource") {
        EXPECT_FALSE(folder.ok());  // the app's files are compiled into the program
    } else {
        ASSERT_TRUE(folder.ok()) << folder.error();
        EXPECT_TRUE(path_is_absolute(*folder)) << *folder;
    }
}

// One test runs per name from known_folder_names(), and the name itself becomes the test's name,
// so each must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(path, EveryKnownFolder, ::testing::ValuesIn(known_folder_names()),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tovu::platform
