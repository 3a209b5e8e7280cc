// The store service's files on disk: their form and permissions, when they are written, unreadable
// content, failed saves and saves cut short by a kill.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "platform/store/store_disk.h"
#include "store_fixture.h"

namespace tovu::store::testing {
namespace {

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

bool is_temporary(const std::string& name) {
    return name.find(".tmp-") != std::string::npos;
}

TEST_F(StoreTest, SaveWritesPrettyOwnerOnlyFilesAndCreatesPrivateFolders) {
    const fs::path nested = temp_.path() / "share" / "com.brackwin.tovu";
    StoreService store(nested, scheduler_, {}, [](const std::string&) {});
    const auto rid = (*store.handle("load", {{"path", "settings.json"}})).get<std::uint64_t>();
    ASSERT_TRUE(
        store.handle("set", {{"rid", rid}, {"key", "b"}, {"value", {{"line", "안녕"}, {"list", {1, 2}}}}})
            .ok());
    ASSERT_TRUE(store.handle("set", {{"rid", rid}, {"key", "a"}, {"value", nullptr}}).ok());
    ASSERT_TRUE(store.handle("save", {{"rid", rid}}).ok());

    EXPECT_EQ(read_file(nested / "settings.json"),
              "{\n  \"a\": null,\n  \"b\": {\n    \"line\": \"안녕\",\n    \"list\": [\n      1,\n      2\n  "
              "  ]\n  }\n}\n");
    EXPECT_EQ(mode_of(nested / "settings.json"), 0600u);
    EXPECT_EQ(mode_of(nested), 0700u);
    EXPECT_EQ(mode_of(nested.parent_path()), 0700u);

    // A file someone else wrote with wider permissions is owner-only after the next save.
    write_file(nested / "alarms.json", R"({"alarms": []})");
    fs::permissions(nested / "alarms.json", fs::perms(0644));
    const auto alarms = (*store.handle("load", {{"path", "alarms.json"}})).get<std::uint64_t>();
    ASSERT_TRUE(store.handle("save", {{"rid", alarms}}).ok());
    EXPECT_EQ(mode_of(nested / "alarms.json"), 0600u);
    EXPECT_EQ(json::parse(read_file(nested / "alarms.json")), json({{"alarms", json::array()}}));

    for (const auto& entry : fs::directory_iterator(nested))
        EXPECT_FALSE(is_temporary(entry.path().filename()));
}

TEST_F(StoreTest, AutomaticSaveComesOneHundredMsAfterTheLastChange) {
    using std::chrono::milliseconds;
    const auto rid = load("settings.json");
    const fs::path file = data_dir() / "settings.json";
    for (int i = 1; i <= 50; ++i) call("set", {{"rid", rid}, {"key", "n"}, {"value", i}});
    EXPECT_EQ(scheduler_.pending(), 1u);
    scheduler_.advance(milliseconds(99));
    EXPECT_FALSE(fs::exists(file));
    scheduler_.advance(milliseconds(1));
    EXPECT_EQ(scheduler_.ran(), 1u);  // fifty sets, one write
    EXPECT_EQ(json::parse(read_file(file)), json({{"n", 50}}));

    // Each change starts the delay again: delete and clear as well as set.
    call("set", {{"rid", rid}, {"key", "m"}, {"value", 1}});
    scheduler_.advance(milliseconds(60));
    call("delete", {{"rid", rid}, {"key", "n"}});
    scheduler_.advance(milliseconds(60));
    call("clear", {{"rid", rid}});
    scheduler_.advance(milliseconds(99));
    EXPECT_EQ(json::parse(read_file(file)), json({{"n", 50}}));
    scheduler_.advance(milliseconds(1));
    EXPECT_EQ(json::parse(read_file(file)), json::object());
    EXPECT_EQ(scheduler_.ran(), 2u);

    // An explicit save writes at once and takes the place of the pending one; reads start none.
    call("set", {{"rid", rid}, {"key", "x"}, {"value", true}});
    call("save", {{"rid", rid}});
    EXPECT_EQ(json::parse(read_file(file)), json({{"x", true}}));
    call("get", {{"rid", rid}, {"key", "x"}});
    call("entries", {{"rid", rid}});
    EXPECT_EQ(scheduler_.pending(), 0u);
}

TEST_F(StoreTest, SaveAllAtExitWritesEveryOpenFile) {
    const auto settings = load("settings.json");
    const auto alarms = load("alarms.json");
    load("auth.json");  // opened, never changed
    call("set", {{"rid", settings}, {"key", "settings"}, {"value", {{"volume", 3}}}});
    call("set", {{"rid", alarms}, {"key", "alarms"}, {"value", json::array()}});
    ASSERT_EQ(scheduler_.pending(), 2u);
    EXPECT_FALSE(fs::exists(data_dir()));

    service().save_all();
    EXPECT_EQ(scheduler_.pending(), 0u);
    EXPECT_EQ(json::parse(read_file(data_dir() / "settings.json")), json({{"settings", {{"volume", 3}}}}));
    EXPECT_EQ(json::parse(read_file(data_dir() / "alarms.json")), json({{"alarms", json::array()}}));
    EXPECT_EQ(json::parse(read_file(data_dir() / "auth.json")), json::object());

    // A service that goes away leaves no callback behind in the scheduler.
    call("set", {{"rid", settings}, {"key", "settings"}, {"value", 1}});
    ASSERT_EQ(scheduler_.pending(), 1u);
    service_.reset();
    EXPECT_EQ(scheduler_.pending(), 0u);
}

TEST_F(StoreTest, ContentThatIsNotAnObjectOpensEmptyAndIsKeptAside) {
    const std::vector<std::string> contents = {"not json at all",
                                               "[1, 2, 3]",
                                               "\"settings\"",
                                               "null",
                                               "42",
                                               "{\"settings\": {\"a\": 1",
                                               "{\"a\": \"\xff\xfe\"}",
                                               "{\"a\": 1} trailing"};
    fs::create_directories(data_dir());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const std::string name = "case" + std::to_string(i) + ".json";
        SCOPED_TRACE(name + ": " + contents[i]);
        write_file(data_dir() / name, contents[i]);
        diagnostics_.clear();

        const auto rid = load(name);
        EXPECT_EQ(call("length", {{"rid", rid}}), json(0));

        std::vector<std::string> backups;
        for (const auto& entry : folder_entries()) {
            if (entry.rfind(name + ".corrupt-", 0) == 0) backups.push_back(entry);
        }
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(read_file(data_dir() / backups[0]), contents[i]);
        EXPECT_EQ(mode_of(data_dir() / backups[0]), 0600u);
        ASSERT_EQ(diagnostics_.size(), 1u);
        EXPECT_NE(diagnostics_[0].find(backups[0]), std::string::npos) << diagnostics_[0];

        // The first save replaces the unreadable file; the copy stays.
        call("set", {{"rid", rid}, {"key", "k"}, {"value", "v"}});
        call("save", {{"rid", rid}});
        EXPECT_EQ(json::parse(read_file(data_dir() / name)), json({{"k", "v"}}));
        EXPECT_EQ(read_file(data_dir() / backups[0]), contents[i]);
    }

    // An empty file has nothing to keep.
    write_file(data_dir() / "empty.json", "");
    diagnostics_.clear();
    EXPECT_EQ(call("length", {{"rid", load("empty.json")}}), json(0));
    EXPECT_TRUE(diagnostics_.empty());
    for (const auto& entry : folder_entries())
        EXPECT_EQ(entry.find("empty.json.corrupt-"), std::string::npos);
}

TEST_F(StoreTest, EveryUnreadableVersionIsKeptEvenWithinOneSecond) {
    fs::create_directories(data_dir());
    write_file(data_dir() / "stats.json", "first garbage");
    const auto rid = load("stats.json");
    write_file(data_dir() / "stats.json", "second garbage");
    call("reload", {{"rid", rid}});
    write_file(data_dir() / "stats.json", "third garbage");
    call("reload", {{"rid", rid}});

    std::multiset<std::string> kept;
    for (const auto& entry : folder_entries()) {
        if (entry.rfind("stats.json.corrupt-", 0) == 0) kept.insert(read_file(data_dir() / entry));
    }
    EXPECT_EQ(kept, (std::multiset<std::string>{"first garbage", "second garbage", "third garbage"}));
}

// A JSON text nested `levels` deep: an object whose key holds lists within lists.
std::string nested(std::size_t levels) {
    return "{\"alarms\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

TEST_F(StoreTest, ContentNestedTooDeepIsKeptAsideInsteadOfCrashing) {
    struct Case {
        std::size_t levels;
        bool opens_with_content;
    };
    fs::create_directories(data_dir());
    for (const Case c : {Case{128, true}, Case{129, false}, Case{100000, false}}) {
        const std::string name = "alarms" + std::to_string(c.levels) + ".json";
        SCOPED_TRACE(name);
        write_file(data_dir() / name, nested(c.levels));
        diagnostics_.clear();
        const auto rid = load(name);
        const json length = call("length", {{"rid", rid}});
        if (c.opens_with_content) {
            EXPECT_EQ(length, json(1));
            EXPECT_TRUE(diagnostics_.empty());
            // What was read is written back whole, and reads back the same.
            call("save", {{"rid", rid}});
            EXPECT_EQ(json::parse(read_file(data_dir() / name)), json::parse(nested(c.levels)));
            continue;
        }
        EXPECT_EQ(length, json(0));
        ASSERT_EQ(diagnostics_.size(), 1u);
        EXPECT_NE(diagnostics_[0].find(name + " nests deeper than 128 levels; its content was kept as " +
                                       name + ".corrupt-"),
                  std::string::npos)
            << diagnostics_[0];
        std::size_t copies = 0;
        for (const auto& entry : folder_entries()) {
            if (entry.rfind(name + ".corrupt-", 0) == 0) {
                ++copies;
                EXPECT_EQ(read_file(data_dir() / entry), nested(c.levels));
            }
        }
        EXPECT_EQ(copies, 1u);
    }
}

TEST_F(StoreTest, TheSameUnreadableContentIsKeptOnceAcrossStarts) {
    fs::create_directories(data_dir());
    auto copies = [this] {
        std::multiset<std::string> kept;
        for (const auto& entry : folder_entries()) {
            if (entry.rfind("stats.json.corrupt-", 0) == 0) kept.insert(read_file(data_dir() / entry));
        }
        return kept;
    };
    const std::string garbage(50 * 1024, '#');
    write_file(data_dir() / "stats.json", garbage);
    for (int start = 0; start < 3; ++start) {
        service_.reset();  // a new run of the program reads the file again
        diagnostics_.clear();
        load("stats.json");
        ASSERT_EQ(diagnostics_.size(), 1u);
        if (start > 0) {
            EXPECT_NE(diagnostics_[0].find("was kept before as stats.json.corrupt-"), std::string::npos)
                << diagnostics_[0];
        }
    }
    EXPECT_EQ(copies(), (std::multiset<std::string>{garbage}));

    // Content of the same size that differs is a copy of its own.
    std::string other = garbage;
    other.back() = '!';
    write_file(data_dir() / "stats.json", other);
    service_.reset();
    load("stats.json");
    EXPECT_EQ(copies(), (std::multiset<std::string>{garbage, other}));
}

TEST_F(StoreTest, TemporaryFilesOfAnEarlierCrashAreRemovedAtStart) {
    fs::create_directories(data_dir());
    // A process id that no longer runs: a child that has ended.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string living = std::to_string(::getppid());
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const auto in_an_hour = fs::file_time_type::clock::now() + std::chrono::hours(1);

    struct Entry {
        std::string name;
        fs::file_time_type changed;
        bool stays;
    };
    const std::vector<Entry> entries = {
        {".settings.json.tmp-" + dead + "-123-0", an_hour_ago, false},
        {".alarms.json.tmp-" + std::to_string(::getpid()) + "-9-1", an_hour_ago,
         false},                                                   // an earlier run with this id
        {".chat.json.tmp-" + living + "-5-0", an_hour_ago, true},  // another instance, writing now
        {".stats.json.tmp-" + dead + "-7-0", in_an_hour, true},    // not older than this run
        {"settings.json", an_hour_ago, true},
        {"notes.tmp-" + dead, an_hour_ago, true},  // not one of the service's temporary names
    };
    for (const auto& e : entries) {
        write_file(data_dir() / e.name, "partial");
        fs::last_write_time(data_dir() / e.name, e.changed);
    }
    service();
    std::vector<std::string> expected;
    for (const auto& e : entries)
        if (e.stays) expected.push_back(e.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_entries(), expected);
}

TEST_F(StoreTest, AFileThatExistsButCannotBeReadIsNotOpened) {
    fs::create_directories(data_dir() / "settings.json");  // a folder where the file should be
    const std::string error = call_error("load", {{"path", "settings.json"}});
    EXPECT_EQ(error.rfind("could not open the store file settings.json: ", 0), 0u) << error;
    EXPECT_EQ(call("get_store", {{"path", "settings.json"}}), json(nullptr));
    // The page may drop the rejection, and its changes then stay in memory: the reason is told.
    EXPECT_EQ(diagnostics_, std::vector<std::string>{"store: " + error});
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

// A file over the size bound, or a symbolic link, is not read: the entry is moved aside as it is, the
// file opens empty, and the next save writes a plain file of its own in its place.
TEST_F(StoreTest, ALinkOrAnOversizedFileIsMovedAsideUnreadAndOpensEmpty) {
    fs::create_directories(data_dir());
    // A valid JSON object of exactly `bytes` bytes.
    auto object_of_size = [](std::size_t bytes) { return "{\"k\":\"" + std::string(bytes - 8, 'x') + "\"}"; };
    const fs::path elsewhere = temp_.path() / "elsewhere.json";
    write_file(elsewhere, R"({"theirs": true})");

    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string fault;  // empty: read as usual
    };
    const std::vector<Case> cases = {
        {"big.json", [&](const fs::path& p) { write_file(p, object_of_size(max_file_bytes + 1)); },
         "is larger than 16 MiB"},
        {"limit.json", [&](const fs::path& p) { write_file(p, object_of_size(max_file_bytes)); }, ""},
        {"link.json", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }, "is a symbolic link"},
        {"dangling.json", [&](const fs::path& p) { fs::create_symlink(temp_.path() / "none", p); },
         "is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = data_dir() / c.name;
        c.make(path);
        const auto before = fs::symlink_status(path).type();
        diagnostics_.clear();
        const auto rid = load(c.name);
        if (c.fault.empty()) {
            EXPECT_EQ(call("length", {{"rid", rid}}), json(1));
            EXPECT_TRUE(diagnostics_.empty());
            continue;
        }
        EXPECT_EQ(call("length", {{"rid", rid}}), json(0));
        std::vector<std::string> aside;
        for (const auto& entry : folder_entries())
            if (entry.rfind(c.name + ".corrupt-", 0) == 0) aside.push_back(entry);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));  // moved, not copied
        EXPECT_EQ(fs::symlink_status(data_dir() / aside[0]).type(), before);
        ASSERT_EQ(diagnostics_.size(), 1u);
        EXPECT_EQ(diagnostics_[0], "store: " + c.name + " " + c.fault + "; it was moved aside as " +
                                       aside[0] + " and the file opens empty");

        call("set", {{"rid", rid}, {"key", "mine"}, {"value", 1}});
        call("save", {{"rid", rid}});
        EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::regular);
        EXPECT_EQ(json::parse(read_file(path)), json({{"mine", 1}}));
    }
    EXPECT_EQ(read_file(elsewhere), R"({"theirs": true})");  // never written through
    EXPECT_FALSE(fs::exists(temp_.path() / "none"));
}

// Lowers the largest file this process may write, so that a write fails with EFBIG (root included).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_handler_);
    }

  private:
    rlimit saved_{};
    sighandler_t previous_handler_;
};

TEST_F(StoreTest, AFailedSaveReportsTheErrorAndKeepsTheOldFile) {
    const auto rid = load("chat.json");
    call("set", {{"rid", rid}, {"key", "messages"}, {"value", json::array({"hello"})}});
    call("save", {{"rid", rid}});
    const std::string old_bytes = read_file(data_dir() / "chat.json");

    call("set", {{"rid", rid}, {"key", "messages"}, {"value", json::array({std::string(64 * 1024, 'x')})}});
    {
        FileSizeLimit limit(1024);
        const std::string error = call_error("save", {{"rid", rid}});
        EXPECT_EQ(error.rfind("could not save the store file chat.json: could not write ", 0), 0u) << error;
        // The delayed save fails too, and says so where someone can see it.
        call("set", {{"rid", rid}, {"key", "more"}, {"value", 1}});
        scheduler_.advance(std::chrono::milliseconds(100));
    }
    // Both failures, the explicit one the page may drop and the delayed one, are told once each.
    ASSERT_EQ(diagnostics_.size(), 2u);
    for (const auto& line : diagnostics_) {
        EXPECT_EQ(line.rfind("store: could not save the store file chat.json: could not write ", 0), 0u)
            << line;
        EXPECT_NE(line.find("File too large"), std::string::npos) << line;
    }
    EXPECT_EQ(read_file(data_dir() / "chat.json"), old_bytes);
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"chat.json"}));  // no temporary file left

    // Nothing was lost in memory: the next save that can write, writes it all.
    call("save", {{"rid", rid}});
    EXPECT_EQ(json::parse(read_file(data_dir() / "chat.json"))["messages"][0].get<std::string>().size(),
              64u * 1024);
}

// A file that failed to save is written again by the service itself, with a growing wait, and the
// trouble is told once per episode: from the first failure until every file saved again.
TEST_F(StoreTest, AFailedSaveIsRetriedUntilItWritesAndTheTroubleIsToldOnce) {
    using std::chrono::milliseconds;
    const auto settings = load("settings.json");
    const auto alarms = load("alarms.json");
    std::vector<long> waits;  // the wait before each attempt of the service's own
    {
        FileSizeLimit limit(16);
        call("set", {{"rid", settings}, {"key", "settings"}, {"value", {{"overlay", {{"x", 420}}}}}});
        scheduler_.advance(milliseconds(100));  // the delayed save fails
        ASSERT_EQ(diagnostics_.size(), 1u);
        EXPECT_EQ(troubles_, std::vector<std::string>{"settings.json"});

        // Each attempt fails quietly; the wait doubles and stops growing at 30 s.
        for (int attempt = 0; attempt < 7; ++attempt) {
            const auto due = scheduler_.next_due_in();
            ASSERT_TRUE(due) << "no attempt scheduled after " << attempt;
            waits.push_back(due->count());
            scheduler_.advance(*due);
        }
        EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
        EXPECT_FALSE(fs::exists(data_dir() / "settings.json"));
        EXPECT_EQ(diagnostics_.size(), 1u) << diagnostics_.back();

        // Another file fails within the same episode: its save is told, the trouble is not again.
        call("set", {{"rid", alarms}, {"key", "alarms"}, {"value", json::array({std::string(64, 'a')})}});
        EXPECT_FALSE(service().handle("save", {{"rid", alarms}}).ok());
        EXPECT_EQ(diagnostics_.size(), 2u);
        EXPECT_EQ(troubles_.size(), 1u);
    }

    // Space is back: the next attempt writes each file, with no change in between, and then nothing
    // more is scheduled.
    scheduler_.advance(milliseconds(30000));
    EXPECT_EQ(json::parse(read_file(data_dir() / "settings.json")),
              json({{"settings", {{"overlay", {{"x", 420}}}}}}));
    EXPECT_EQ(json::parse(read_file(data_dir() / "alarms.json"))["alarms"].size(), 1u);
    EXPECT_EQ(scheduler_.pending(), 0u);
    EXPECT_EQ(diagnostics_.size(), 2u);

    // A later failure is a new episode, told again, and starts again from the shortest wait.
    {
        FileSizeLimit limit(16);
        call("set", {{"rid", alarms}, {"key", "alarms"}, {"value", json::array({std::string(64, 'b')})}});
        scheduler_.advance(milliseconds(100));
        EXPECT_EQ(troubles_, (std::vector<std::string>{"settings.json", "alarms.json"}));
        // At exit nothing is retried: the failure is told and reported to the caller.
        diagnostics_.clear();
        EXPECT_FALSE(service().save_all());
        EXPECT_EQ(scheduler_.pending(), 0u);
        ASSERT_EQ(diagnostics_.size(), 2u);
        EXPECT_EQ(diagnostics_[0].rfind("store: could not save the store file settings.json: ", 0), 0u);
        EXPECT_EQ(diagnostics_[1].rfind("store: could not save the store file alarms.json: ", 0), 0u);
    }
    call("set", {{"rid", alarms}, {"key", "alarms"}, {"value", json::array({std::string(64, 'b')})}});
    scheduler_.advance(milliseconds(1000));  // a retry (1 s) and the delayed save would both write
    EXPECT_EQ(scheduler_.pending(), 0u);
    EXPECT_TRUE(service().save_all());
}

TEST_F(StoreTest, ASaveIntoAFolderThatCannotExistFails) {
    write_file(temp_.path() / "plain-file", "not a folder");
    StoreService store(temp_.path() / "plain-file" / "data", scheduler_, {}, [](const std::string&) {});
    auto rid = store.handle("load", {{"path", "settings.json"}});  // nothing there: opens empty
    ASSERT_TRUE(rid.ok()) << rid.error();
    ASSERT_TRUE(store.handle("set", {{"rid", *rid}, {"key", "k"}, {"value", 1}}).ok());
    auto saved = store.handle("save", {{"rid", *rid}});
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("could not save the store file settings.json"), std::string::npos)
        << saved.error();
    EXPECT_NE(saved.error().find("Not a directory"), std::string::npos) << saved.error();
    EXPECT_EQ(read_file(temp_.path() / "plain-file"), "not a folder");
}

// One running program per data folder: the lock file is made with the folder, taken by one open of it
// at a time (another process, or another open in this one), and free again once its holder is gone.
TEST_F(StoreTest, TheDataFolderLockIsHeldByOneHolderAtATime) {
    auto first = lock_data_folder(data_dir());
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(mode_of(data_dir()), 0700u);
    EXPECT_EQ(mode_of(data_dir() / std::string(data_folder_lock_name)), 0600u);

    auto second = lock_data_folder(data_dir());
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_FALSE(second->has_value());

    first->reset();
    auto third = lock_data_folder(data_dir());
    ASSERT_TRUE(third.ok()) << third.error();
    EXPECT_TRUE(third->has_value());
    third->reset();

    // A link in the lock file's place is not followed.
    const fs::path lock = data_dir() / std::string(data_folder_lock_name);
    fs::remove(lock);
    fs::create_symlink(temp_.path() / "elsewhere", lock);
    auto linked = lock_data_folder(data_dir());
    EXPECT_FALSE(linked.ok());
    EXPECT_FALSE(fs::exists(temp_.path() / "elsewhere"));
}

// What the writer below saves as its version v: large enough that a kill often lands inside a write.
json version(std::uint64_t v) {
    return {{"version", v}, {"body", std::string(256 * 1024 + v % 4096, static_cast<char>('a' + v % 26))}};
}

// Runs in the child: goes on from the saved version, saving one new version after another until killed.
// It reports on `report` 'r' once the file is open and 's' after each save.
[[noreturn]] void save_versions_forever(const fs::path& dir, int report) {
    auto tell = [report](char what) { [[maybe_unused]] auto ignored = ::write(report, &what, 1); };
    FakeScheduler scheduler;
    StoreService store(dir, scheduler, {}, [](const std::string&) {});
    auto rid = store.handle("load", {{"path", "state.json"}});
    if (!rid) ::_exit(2);
    auto current = store.handle("get", {{"rid", *rid}, {"key", "version"}});
    std::uint64_t v = (*current)["exists"] ? (*current)["value"].get<std::uint64_t>() + 1 : 0;
    tell('r');
    for (;; ++v) {
        const json next = version(v);
        for (const auto& item : next.items()) {
            if (!store.handle("set", {{"rid", *rid}, {"key", item.key()}, {"value", item.value()}}))
                ::_exit(3);
        }
        if (!store.handle("save", {{"rid", *rid}})) ::_exit(4);
        tell('s');
    }
}

// Reads `fd` until `wanted` arrives; false after ten seconds without it, or at the end of the pipe.
bool wait_for(int fd, char wanted) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
        char got = 0;
        if (::read(fd, &got, 1) != 1) return false;
        if (got == wanted) return true;
    }
}

TEST_F(StoreTest, AKillAtAnyMomentLeavesNoFileOrOneSavedVersion) {
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const fs::path file = data_dir() / "state.json";
    std::optional<std::uint64_t> last_seen;
    // How long the writer takes for one version here, measured in the first round: the kills of the
    // later rounds fall within its first two saves, whatever the machine's speed.
    std::chrono::microseconds one_version{0};

    // scripts/store-kill-loop.sh runs this with many more rounds.
    const char* asked = std::getenv("TOVU_STORE_KILL_ROUNDS");
    const int rounds = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 30;
    int files_seen = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int report[2];
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            ::fcntl(report[1], F_SETFL, O_NONBLOCK);  // a full pipe must not stop the writer
            save_versions_forever(data_dir(), report[1]);
        }
        ::close(report[1]);
        const bool ready = wait_for(report[0], 'r');
        if (ready && round == 0) {
            const auto start = std::chrono::steady_clock::now();
            if (wait_for(report[0], 's')) {
                one_version = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start);
            }
        }
        if (ready) {
            std::uniform_int_distribution<long> delay(0, 2 * one_version.count());
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        }
        ::kill(child, SIGKILL);
        ::close(report[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(ready) << "the writer did not start";
        ASSERT_GT(one_version.count(), 0) << "the writer saved nothing";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << status;

        if (!fs::exists(file)) {
            ASSERT_FALSE(last_seen) << "a saved file disappeared";
            continue;
        }
        const json saved = json::parse(read_file(file), nullptr, false);
        ASSERT_TRUE(saved.is_object()) << "not a whole JSON object after a kill";
        ASSERT_TRUE(saved.contains("version"));
        const auto v = saved["version"].get<std::uint64_t>();
        ASSERT_EQ(saved, version(v)) << "the file mixes versions";
        if (last_seen) {
            ASSERT_GE(v, *last_seen);
        }
        last_seen = v;
        ++files_seen;
    }
    std::cout << rounds << " kills during saves; " << files_seen
              << " left a saved file, each one whole saved version; 0 torn or invalid\n";
}

}  // namespace
}  // namespace tovu::store::testing
