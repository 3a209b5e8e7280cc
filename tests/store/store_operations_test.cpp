// The store operations as the bridge calls them: resource ids, values, change events, argument errors.
#include "store_fixture.h"

namespace tovu::store::testing {
namespace {

// Checks that load gives each file name a single rid and that opening the name again reuses the
// in-memory copy rather than the disk. get_store only looks the name up: it answers null before
// any load and the same rid after it.
TEST_F(StoreTest, OneResourceIdPerFileNameAndOneInMemoryCopy) {
    fs::create_directories(data_dir());
    // Written before the first call, which is what builds the service through service(), so the
    // first load reads this content from disk.
    write_file(data_dir() / "settings.json", R"({"settings": {"a": 1}})");

    EXPECT_EQ(call("get_store", {{"path", "settings.json"}}), json(nullptr));
    const auto rid = load("settings.json");
    EXPECT_EQ(call("get_store", {{"path", "settings.json"}}), json(rid));
    EXPECT_EQ(call("get", {{"rid", rid}, {"key", "settings"}}),
              json({{"exists", true}, {"value", {{"a", 1}}}}));

    // A later opening (the other window, a page reload) takes the in-memory copy, not the disk.
    call("set", {{"rid", rid}, {"key", "settings"}, {"value", 2}});
    // Overwriting the file after the set proves that the later loads keep the in-memory copy: the
    // read below gives 2, not the disk's string.
    write_file(data_dir() / "settings.json", R"({"settings": "changed on disk"})");
    EXPECT_EQ(load("settings.json"), rid);
    EXPECT_EQ(load("settings.json"), rid);
    EXPECT_EQ(call("get", {{"rid", rid}, {"key", "settings"}}), json({{"exists", true}, {"value", 2}}));

    // A name with no file yet still loads, as an empty store with length 0, under a rid of its
    // own. Loading it again returns that same rid.
    const auto other = load("alarms.json");
    EXPECT_NE(other, rid);
    EXPECT_EQ(call("length", {{"rid", other}}), json(0));
    EXPECT_EQ(load("alarms.json"), other);
}

// A key set to null reads back as exists true with value null, while a never-set key gives exists
// false and no value member at all. Callers must therefore test exists and not the value.
TEST_F(StoreTest, StoredNullIsNotAnAbsentKey) {
    const auto rid = load("chat.json");
    call("set", {{"rid", rid}, {"key", "empty"}, {"value", nullptr}});

    const json absent = call("get", {{"rid", rid}, {"key", "never"}});
    EXPECT_EQ(absent, json({{"exists", false}}));
    EXPECT_FALSE(absent.contains("value"));
    EXPECT_EQ(call("get", {{"rid", rid}, {"key", "empty"}}), json({{"exists", true}, {"value", nullptr}}));
    EXPECT_EQ(call("has", {{"rid", rid}, {"key", "empty"}}), json(true));
    EXPECT_EQ(call("has", {{"rid", rid}, {"key", "never"}}), json(false));

    // Besides key, exists and value, every change event carries the file name and the rid, so one
    // listener can tell stores apart.
    EXPECT_EQ(
        changes_.back(),
        json({{"path", "chat.json"}, {"rid", rid}, {"key", "empty"}, {"exists", true}, {"value", nullptr}}));
}

TEST_F(StoreTest, EveryChangeIsAnEventAndOnlyChangesAre) {
    const auto rid = load("stats.json");
    const json value = {{"sessions", 3}, {"minutes", 75}};
    call("set", {{"rid", rid}, {"key", "2026-12-16"}, {"value", value}});
    // Setting an equal value still appends an event, so set is reported whether or not the value
    // differs; the count below is 2.
    call("set", {{"rid", rid}, {"key", "2026-12-16"}, {"value", value}});  // equal value: still reported
    ASSERT_EQ(changes_.size(), 2u);
    for (const auto& change : changes_) {
        EXPECT_EQ(change, json({{"path", "stats.json"},
                                {"rid", rid},
                                {"key", "2026-12-16"},
                                {"exists", true},
                                {"value", value}}));
    }

    // delete answers true only when a key was removed. Its event has exists false and no value
    // member.
    EXPECT_EQ(call("delete", {{"rid", rid}, {"key", "2026-12-16"}}), json(true));
    ASSERT_EQ(changes_.size(), 3u);
    EXPECT_EQ(changes_.back(),
              json({{"path", "stats.json"}, {"rid", rid}, {"key", "2026-12-16"}, {"exists", false}}));

    // Deleting or clearing what is not there changes nothing and says nothing.
    EXPECT_EQ(call("delete", {{"rid", rid}, {"key", "2026-12-16"}}), json(false));
    // The one key is already deleted, so clear removes nothing and adds no event; changes_ stays
    // at 3.
    call("clear", {{"rid", rid}});
    EXPECT_EQ(changes_.size(), 3u);
}

// Runs once for clear and once for reset, each on its own file ("clear.json", "reset.json"), so
// the second run starts from an empty store.
TEST_F(StoreTest, ClearAndResetSendOneEventPerRemovedKey) {
    for (const std::string op : {"clear", "reset"}) {
        SCOPED_TRACE(op);
        changes_.clear();
        const auto rid = load(op + ".json");
        for (const char* key : {"a", "b", "c"}) call("set", {{"rid", rid}, {"key", key}, {"value", key}});
        // Emptied after the sets so that only the removal's own events are counted.
        changes_.clear();

        EXPECT_EQ(call(op, {{"rid", rid}}), json(nullptr));
        ASSERT_EQ(changes_.size(), 3u);
        std::vector<std::string> keys;
        for (const auto& change : changes_) {
            EXPECT_EQ(change["exists"], json(false));
            EXPECT_FALSE(change.contains("value"));
            keys.push_back(change["key"].get<std::string>());
        }
        // Sorted because the test does not depend on the order in which removed keys are reported.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(call("length", {{"rid", rid}}), json(0));
    }
}

// keys, values and entries must list the store in the same order, since entries[i] is checked
// against [keys[i], values[i]] and get agrees with values[i].
TEST_F(StoreTest, KeysValuesEntriesAndLengthAgree) {
    const auto rid = load("settings.json");
    call("set", {{"rid", rid}, {"key", "b"}, {"value", {1, 2}}});
    call("set", {{"rid", rid}, {"key", "a"}, {"value", "text"}});

    const json keys = call("keys", {{"rid", rid}});
    const json values = call("values", {{"rid", rid}});
    const json entries = call("entries", {{"rid", rid}});
    EXPECT_EQ(call("length", {{"rid", rid}}), json(2));
    ASSERT_EQ(keys.size(), 2u);
    ASSERT_EQ(values.size(), 2u);
    ASSERT_EQ(entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(entries[i], json::array({keys[i], values[i]}));
        EXPECT_EQ(call("get", {{"rid", rid}, {"key", keys[i]}})["value"], values[i]);
    }
}

// Worked case: the disk holds same, changed and dropped, all 1; memory also has unsaved. The disk
// is then rewritten as same 1, changed 2, added 3. Reload gives four events: added and changed
// with their new values, dropped and unsaved with exists false. same has an equal value, so it
// gets none.
TEST_F(StoreTest, ReloadTakesTheDiskAndReportsWhatDiffers) {
    const auto rid = load("settings.json");
    call("set", {{"rid", rid}, {"key", "same"}, {"value", 1}});
    call("set", {{"rid", rid}, {"key", "changed"}, {"value", 1}});
    call("set", {{"rid", rid}, {"key", "dropped"}, {"value", 1}});
    call("save", {{"rid", rid}});
    call("set", {{"rid", rid}, {"key", "unsaved"}, {"value", 1}});
    // The unsaved set left exactly one delayed save waiting in the fake scheduler; the end of the
    // test checks that reload cancelled it.
    ASSERT_EQ(scheduler_.pending(), 1u);
    write_file(data_dir() / "settings.json", R"({"same": 1, "changed": 2, "added": 3})");
    changes_.clear();

    EXPECT_EQ(call("reload", {{"rid", rid}}), json(nullptr));
    // entries lists the reloaded store in key order here: added, changed, same.
    EXPECT_EQ(call("entries", {{"rid", rid}}), json::parse(R"([["added", 3], ["changed", 2], ["same", 1]])"));
    std::map<std::string, json> by_key;
    for (const auto& change : changes_) by_key[change["key"].get<std::string>()] = change;
    EXPECT_EQ(by_key.size(), 4u);
    EXPECT_EQ(by_key["added"]["value"], json(3));
    EXPECT_EQ(by_key["changed"]["value"], json(2));
    EXPECT_EQ(by_key["dropped"]["exists"], json(false));
    EXPECT_EQ(by_key["unsaved"]["exists"], json(false));
    EXPECT_FALSE(by_key.count("same"));
    // The unsaved change is gone for good: no delayed save writes it back.
    EXPECT_EQ(scheduler_.pending(), 0u);
}

TEST_F(StoreTest, ArgumentErrorsNameTheArgumentAndTheCommand) {
    const auto rid = load("settings.json");
    struct Case {
        const char* op;
        json args;
        std::string error;
    };
    // rid must fit in 32 bits: a string, a fraction, -1 and 4294967296 (one past the largest u32)
    // are refused as bad arguments. Rids 0 and 99 are well formed but unknown, and close is not a
    // command at all. An array in place of an object reports path as missing.
    const std::vector<Case> cases = {
        {"load", json::object(),
         "invalid args `path` for command `store.load`: command store.load missing required key path"},
        {"load",
         {{"path", nullptr}},
         "invalid args `path` for command `store.load`: invalid type: null, expected a string"},
        {"load",
         {{"path", 5}},
         "invalid args `path` for command `store.load`: invalid type: integer `5`, expected a string"},
        {"load", json::array({"settings.json"}),
         "invalid args `path` for command `store.load`: command store.load missing required key path"},
        {"get_store",
         {{"path", true}},
         "invalid args `path` for command `store.get_store`: invalid type: boolean `true`, expected a "
         "string"},
        {"set",
         {{"key", "k"}, {"value", 1}},
         "invalid args `rid` for command `store.set`: command store.set missing required key rid"},
        {"set",
         {{"rid", rid}, {"value", 1}},
         "invalid args `key` for command `store.set`: command store.set missing required key key"},
        {"set",
         {{"rid", rid}, {"key", "k"}},
         "invalid args `value` for command `store.set`: command store.set missing required key value"},
        {"set",
         {{"rid", rid}, {"key", {{"a", 1}}}, {"value", 1}},
         "invalid args `key` for command `store.set`: invalid type: map, expected a string"},
        {"get",
         {{"rid", "1"}, {"key", "k"}},
         "invalid args `rid` for command `store.get`: invalid type: string \"1\", expected u32"},
        {"get",
         {{"rid", 1.5}, {"key", "k"}},
         "invalid args `rid` for command `store.get`: invalid type: floating point `1.5`, expected u32"},
        {"has",
         {{"rid", -1}, {"key", "k"}},
         "invalid args `rid` for command `store.has`: invalid value: integer `-1`, expected u32"},
        {"has",
         {{"rid", 4294967296ull}, {"key", "k"}},
         "invalid args `rid` for command `store.has`: invalid value: integer `4294967296`, expected u32"},
        {"delete",
         {{"rid", rid}, {"key", json::array()}},
         "invalid args `key` for command `store.delete`: invalid type: sequence, expected a string"},
        {"keys", {{"rid", 99}}, "no store file has rid 99"},
        {"save", {{"rid", 0}}, "no store file has rid 0"},
        {"length", json::object(),
         "invalid args `rid` for command `store.length`: command store.length missing required key rid"},
        {"close", {{"rid", rid}}, "Command store.close not found"},
    };
    // The trace labels each failure with the op and its arguments, because every case runs through
    // the same EXPECT.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.args.dump());
        EXPECT_EQ(call_error(c.op, c.args), c.error);
    }
    // Refused calls change nothing.
    EXPECT_EQ(call("length", {{"rid", rid}}), json(0));
    // Empty because the load adds no event and none of the refused calls did either.
    EXPECT_TRUE(changes_.empty());
}

// Each of these names is refused for both load and get_store with the same message, including
// "..", any slash, "a..b.json", a trailing slash and an embedded NUL byte.
TEST_F(StoreTest, FileNamesOutsideTheDataFolderAreRefused) {
    for (const std::string& name :
         std::vector<std::string>{"", "..", "../settings.json", "sub/settings.json", "/etc/passwd",
                                  "/tmp/x.json", "a..b.json", "settings.json/", std::string("a\0b", 3)}) {
        // Dumped as JSON so that the empty name and the NUL byte print readably in the trace.
        SCOPED_TRACE(json(name).dump());
        for (const char* op : {"load", "get_store"}) {
            EXPECT_EQ(call_error(op, {{"path", name}}),
                      "store path \"" + name + "\" is not a bare file name");
        }
    }
    // A refused name creates nothing on disk: neither the data folder nor any other entry in the
    // temporary folder.
    EXPECT_FALSE(fs::exists(data_dir()));
    EXPECT_TRUE(fs::is_empty(temp_.path()));
}

}  // namespace
}  // namespace tovu::store::testing
