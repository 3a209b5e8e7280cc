// The names a page may open as store files: not the service's own files in the data folder (the lock,
// the temporary files of a save), and nothing that could write a line of its own into a log.
#include "platform/store/store_disk.h"
#include "store_fixture.h"

namespace tovu::store::testing {
namespace {

TEST_F(StoreTest, NamesOfTheServicesOwnFilesAreRefused) {
    // The running program holds the lock: a store opened on it would replace it by its save's rename,
    // and a second program could then lock the folder beside the first.
    auto lock = lock_data_folder(data_dir());
    ASSERT_TRUE(lock.ok()) << lock.error();
    ASSERT_TRUE(lock->has_value());
    for (const std::string name : {".lock", ".settings.json.tmp-1234-0", ".", ".hidden.json"}) {
        SCOPED_TRACE(name);
        for (const char* op : {"load", "get_store"}) {
            EXPECT_EQ(call_error(op, {{"path", name}}),
                      "store path \"" + name + "\" begins with \".\", as only the store's own files do");
        }
    }
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(data_dir()), fs::directory_iterator()),
              std::vector<fs::path>{data_dir() / ".lock"});
    auto second = lock_data_folder(data_dir());
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_FALSE(second->has_value()) << "the folder's lock was taken over";
}

TEST_F(StoreTest, NamesWithControlCharactersAreRefusedAndQuotedEscaped) {
    const struct {
        std::string name;
        std::string quoted;  // as the refusal shows it
    } cases[] = {
        {"a\nstore: forged line.json", R"("a\nstore: forged line.json")"},
        {"carriage\r.json", R"("carriage\r.json")"},
        {"\x1b[31mred.json", R"("\u001b[31mred.json")"},
        {"tab\t.json", R"("tab\t.json")"},
        {"delete\x7f.json", "\"delete\x7f.json\""},
        {"next line\xc2\x85.json", "\"next line\xc2\x85.json\""},  // U+0085, a C1 control
        {".\n", R"(".\n")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(json(c.name).dump());
        for (const char* op : {"load", "get_store"})
            EXPECT_EQ(call_error(op, {{"path", c.name}}),
                      "store path " + c.quoted + " holds a control character");
    }
    EXPECT_FALSE(fs::exists(data_dir()));
    EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(StoreTest, OtherNamesStillOpen) {
    // A dot inside or at the end, letters beyond ASCII (a no-break space is not a control character).
    for (const std::string name : {"settings.json", "x.lock", "settings.json.", "설정.json",
                                   "no\xc2\xa0"
                                   "break.json"}) {
        SCOPED_TRACE(name);
        const auto rid = load(name);
        call("set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
        call("save", {{"rid", rid}});
        EXPECT_TRUE(fs::exists(data_dir() / name));
    }
}

}  // namespace
}  // namespace tovu::store::testing
