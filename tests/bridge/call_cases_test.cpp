// Runs the shared call-and-reply cases (call_cases.json) through the shell's own routing, its command
// handler and its store service, the pieces the GTK shell's dispatch hands a call to. The front end's
// in-memory shell runs the same file (frontend/platform/testing/callCases.test.ts).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "config/permissions.h"
#include "lib/handle_invoke.h"
#include "platform/bridge_route.h"
#include "platform/store/store_service.h"

namespace tovu {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Saves wait for the end of the case; the cases never move time on.
class IdleScheduler final : public store::Scheduler {
  public:
    std::uint64_t schedule(std::chrono::milliseconds, std::function<void()>) override { return ++next_; }
    void cancel(std::uint64_t) override {}

  private:
    std::uint64_t next_ = 0;
};

json load_cases() {
    std::ifstream in(TOVU_CALL_CASES);
    return json::parse(in);
}

// The reply the shell gives to one call, as {"ok":true,"value":...} or {"ok":false,"error":...}.
json call(const PermissionSet& permissions, store::StoreService& store, const std::string& window,
          const std::string& cmd, const json& args) {
    const auto route = platform::route_call(permissions, cmd, window, /*page_local=*/true);
    if (route.kind == platform::RouteKind::refused) return {{"ok", false}, {"error", route.refusal}};
    if (route.kind == platform::RouteKind::own) {
        platform::InvokeRequest request{cmd, args, window, nullptr, nullptr};
        if (!handle_invoke(request)) return {{"ok", false}, {"error", "Command " + cmd + " not found"}};
        ADD_FAILURE() << cmd << ": the cases hold no command the application answers";
        return nullptr;
    }
    const std::string group = cmd.substr(0, cmd.find('.'));
    if (group != "store") {
        ADD_FAILURE() << cmd << ": only the store's operations run without a display";
        return nullptr;
    }
    auto result = store.handle(cmd.substr(cmd.find('.') + 1), args);
    if (!result) return {{"ok", false}, {"error", result.error()}};
    return {{"ok", true}, {"value", *result}};
}

TEST(CallCases, TheShellGivesEachCallItsReply) {
    const json cases = load_cases();
    ASSERT_FALSE(cases.at("cases").empty());
    const auto permissions = config::build_permission_set();
    ASSERT_TRUE(permissions) << permissions.error();
    for (const json& c : cases.at("cases")) {
        const std::string name = c.at("name");
        SCOPED_TRACE(name);
        const fs::path folder = fs::temp_directory_path() / ("tovu-call-cases-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        IdleScheduler scheduler;
        {
            store::StoreService store(folder, scheduler, [](const json&) {});
            const std::string window = c.value("window", "main");
            for (const json& step : c.at("calls")) {
                const std::string cmd = step.at("cmd");
                EXPECT_EQ(call(*permissions, store, window, cmd, step.at("args")), step.at("reply")) << cmd;
            }
        }
        fs::remove_all(folder);
    }
}

}  // namespace
}  // namespace tovu
