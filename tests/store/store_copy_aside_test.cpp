// store.copy_aside: the page keeps a file's content beside it before it leaves records out.
#include <sys/stat.h>

#include "store_fixture.h"

namespace tovu::store::testing {
namespace {

std::vector<std::string> copies_of(const std::vector<std::string>& entries, const std::string& name) {
    std::vector<std::string> copies;
    for (const auto& entry : entries)
        if (entry.rfind(name + ".corrupt-", 0) == 0) copies.push_back(entry);
    return copies;
}

TEST_F(StoreTest, CopyAsideKeepsTheContentOnceAndLeavesTheFileAsItIs) {
    fs::create_directories(data_dir());
    const std::string original = "{\"alarms\": [null, {\"id\": \"a1\"}]}";
    write_file(data_dir() / "alarms.json", original);
    const auto rid = load("alarms.json");

    const json first = call("copy_aside", {{"rid", rid}});
    ASSERT_TRUE(first.contains("copy"));
    const std::string copy = first["copy"].get<std::string>();
    EXPECT_EQ(first["keptBefore"], json(false));
    EXPECT_EQ(copies_of(folder_entries(), "alarms.json"), std::vector<std::string>{copy});
    // The content as a save writes it, the file itself untouched, owner-only like every data file.
    EXPECT_EQ(json::parse(read_file(data_dir() / copy)), json::parse(original));
    EXPECT_EQ(read_file(data_dir() / "alarms.json"), original);
    struct stat info {};
    ASSERT_EQ(::stat((data_dir() / copy).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(changes_.empty());

    // The same content again (a second window, the next start): the copy there is named, none added.
    EXPECT_EQ(call("copy_aside", {{"rid", rid}}), json({{"copy", copy}, {"keptBefore", true}}));
    EXPECT_EQ(copies_of(folder_entries(), "alarms.json").size(), 1u);

    // Other content gets a copy of its own beside the first.
    call("set", {{"rid", rid}, {"key", "alarms"}, {"value", json::array({nullptr})}});
    const json second = call("copy_aside", {{"rid", rid}});
    EXPECT_EQ(second["keptBefore"], json(false));
    EXPECT_NE(second["copy"], json(copy));
    EXPECT_EQ(copies_of(folder_entries(), "alarms.json").size(), 2u);
}

TEST_F(StoreTest, CopyAsideThatCannotBeWrittenRejectsNamingTheFile) {
    const auto rid = load("alarms.json");
    // A file where the data folder should be: nothing can be written into it.
    fs::create_directories(temp_.path());
    write_file(data_dir(), "not a folder");
    const std::string error = call_error("copy_aside", {{"rid", rid}});
    EXPECT_EQ(error.rfind("could not copy the store file alarms.json aside: ", 0), 0u) << error;
    EXPECT_NE(call_error("copy_aside", {{"rid", 99}}).find("no store file has rid 99"), std::string::npos);
}

}  // namespace
}  // namespace tovu::store::testing
