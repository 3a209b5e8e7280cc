// The catalogue's operation and argument checks, where they meet hand-written reading: the store
// service reads its own arguments (it is used alone, without the dispatch), so its rules and the
// catalogue's store rows must reject the same calls with the same texts.
#include "platform/operation_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "idle_scheduler.h"
#include "platform/store/store_service.h"

namespace tovu::platform {
namespace {

using json = nlohmann::json;
using config::ArgumentKind;

using testing::IdleScheduler;

class StoreReferences final : public CallReferences {
  public:
    explicit StoreReferences(const store::StoreService& store) : store_(store) {}
    bool has_window(std::string_view) const override { return false; }
    bool has_store_file(std::uint64_t rid) const override { return store_.is_open(rid); }

  private:
    const store::StoreService& store_;
};

// A value of another kind than `kind`, and one of the kind that names nothing.
std::vector<json> wrong_values(ArgumentKind kind) {
    switch (kind) {
        case ArgumentKind::string:
            return {json(5), json(nullptr), json::array()};
        case ArgumentKind::store_file:
            return {json("1"), json(-1), json(1.5), json(4294967296), json(99)};
        default:
            return {};
    }
}

TEST(OperationCheck, TheStoreServiceAndTheCatalogueRejectTheSameCallsAlike) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tovu-operation-check-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    IdleScheduler scheduler;
    {
        store::StoreService store(folder, scheduler, [](const json&) {});
        ASSERT_TRUE(store.handle("load", {{"path", "a.json"}}));
        const StoreReferences references(store);
        const config::OperationGroup* group = nullptr;
        for (const auto& g : config::operation_catalogue())
            if (g.group == "store") group = &g;
        ASSERT_NE(group, nullptr);
        std::size_t compared = 0;
        for (const config::Operation& op : group->operations) {
            const std::string command = "store." + std::string(op.name);
            SCOPED_TRACE(command);
            ASSERT_TRUE(op.answered);
            // A good call, then each argument in turn left out or replaced.
            json good = json::object();
            for (const auto& argument : op.arguments) {
                good[std::string(argument.name)] =
                    argument.kind == ArgumentKind::store_file ? json(1) : json("k");
            }
            std::vector<json> calls;
            for (const auto& argument : op.arguments) {
                json without = good;
                without.erase(std::string(argument.name));
                calls.push_back(without);
                for (const json& value : wrong_values(argument.kind)) {
                    json changed = good;
                    changed[std::string(argument.name)] = value;
                    calls.push_back(changed);
                }
            }
            EXPECT_TRUE(check_arguments(command, op.arguments, good, references)) << good.dump();
            for (const json& args : calls) {
                const auto checked = check_arguments(command, op.arguments, args, references);
                ASSERT_FALSE(checked) << args.dump();
                const auto answered = store.handle(op.name, args);
                ASSERT_FALSE(answered) << args.dump();
                EXPECT_EQ(checked.error(), answered.error()) << args.dump();
                ++compared;
            }
        }
        EXPECT_GT(compared, 50u);
    }
    std::filesystem::remove_all(folder);
}

TEST(OperationCheck, OnlyAnsweredOperationsPassAndTheirArgumentsAreNamedOnce) {
    std::size_t answered = 0;
    for (const auto& group : config::operation_catalogue()) {
        for (const auto& op : group.operations) {
            const std::string name = std::string(group.group) + "." + std::string(op.name);
            const auto row = answered_operation(name);
            if (!op.answered) {
                ASSERT_FALSE(row) << name;
                EXPECT_EQ(row.error(), name + " is not supported on this platform");
                EXPECT_TRUE(op.arguments.empty()) << name;
                continue;
            }
            ++answered;
            ASSERT_TRUE(row) << name;
            EXPECT_EQ(*row, &op);
            std::set<std::string_view> names;
            for (const auto& argument : op.arguments) EXPECT_TRUE(names.insert(argument.name).second) << name;
        }
    }
    EXPECT_EQ(answered, 87u);  // the 133 granted ones but images, menus, tray icons and mobile-only ones
    for (const char* name : {"window", "window.", ".show", "window.show.x", "nothing.show", "log_message"}) {
        EXPECT_FALSE(answered_operation(name)) << name;
    }
}

}  // namespace
}  // namespace tovu::platform
