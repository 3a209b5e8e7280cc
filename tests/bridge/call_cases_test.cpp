// Runs the shared call-and-reply cases (call_cases.json) through what the GTK shell's dispatch runs
// without a display: the routing, the shell's own command handler, the catalogue's check of an
// operation and its arguments (against windows main, settings and other), and the store service. The
// answer of a window or notification operation needs the display: for those the runner checks that
// the call gets exactly the case's rejection, or, for a case that expects an answer, that the checks
// let it through. The front end's in-memory shell runs the same file
// (frontend/platform/testing/callCases.test.ts).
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
#include "platform/operation_check.h"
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

// The windows of the cases, and the store service's open files.
class CaseReferences final : public platform::CallReferences {
  public:
    explicit CaseReferences(const store::StoreService& store) : store_(store) {}
    bool has_window(std::string_view label) const override {
        return label == "main" || label == "settings" || label == "other";
    }
    bool has_store_file(std::uint64_t rid) const override { return store_.is_open(rid); }

  private:
    const store::StoreService& store_;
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
    auto row = platform::answered_operation(cmd);
    if (!row) return {{"ok", false}, {"error", row.error()}};
    if (auto checked = platform::check_arguments(cmd, (*row)->arguments, args, CaseReferences(store));
        !checked)
        return {{"ok", false}, {"error", checked.error()}};
    if (cmd.substr(0, cmd.find('.')) != "store") return json{{"ok", true}, {"checked", "arguments"}};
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
                const json reply = call(*permissions, store, window, cmd, step.at("args"));
                if (reply.contains("checked")) {
                    // An answer only the display can give: the case must expect one.
                    EXPECT_EQ(step.at("reply").at("ok"), true) << cmd << " passed its checks";
                } else {
                    EXPECT_EQ(reply, step.at("reply")) << cmd;
                }
            }
        }
        fs::remove_all(folder);
    }
}

}  // namespace
}  // namespace tovu
