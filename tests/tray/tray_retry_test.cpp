#include "platform/gtk/tray_retry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tovu::gtk {

void PrintTo(const TrayRetry::Step& step, std::ostream* os) {
    static constexpr const char* names[] = {"none", "register_again", "give_up"};
    *os << names[static_cast<int>(step.action)] << " after " << step.wait.count() << " ms";
}

namespace {

using Action = TrayRetry::Action;
using Step = TrayRetry::Step;
using ms = std::chrono::milliseconds;

// Drives the rule through a run in which a host takes the icon just before check number `taken_at`
// (numbered from 1; 0 for a host that never does), for `checks` checks, and returns every step.
std::vector<Step> run(int taken_at, int checks, TrayRetry& retry) {
    std::vector<Step> steps;
    for (int check = 1; check <= checks; ++check)
        steps.push_back(retry.check(taken_at != 0 && check >= taken_at));
    return steps;
}

TEST(TrayRetry, WithNoHostItRegistersFiveTimesMoreWithAGrowingWaitThenGivesUpOnceAndStaysQuiet) {
    TrayRetry retry;
    const std::vector<Step> steps = run(0, 12, retry);
    const std::vector<Step> expected = {
        {Action::register_again, ms(2000)},
        {Action::register_again, ms(3000)},
        {Action::register_again, ms(4500)},
        {Action::register_again, ms(6750)},
        {Action::register_again, ms(10125)},
        {Action::give_up, ms(0)},
        {},
        {},
        {},
        {},
        {},
        {},
    };
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(retry.registrations(), 6);  // the library's own one and five more
    EXPECT_TRUE(retry.finished());
    // From the icon's making to the last check, well within a minute.
    ms total = TrayRetry::first_wait;
    for (const Step& step : steps) total += step.wait;
    EXPECT_EQ(total, ms(29375));
}

TEST(TrayRetry, AHostThatTakesTheIconEndsTheRetriesAndNothingIsEverReported) {
    struct Case {
        int taken_at;       // the check before which a host took the icon
        int registrations;  // made in all by then
    };
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{6, 6}}) {
        SCOPED_TRACE(c.taken_at);
        TrayRetry retry;
        const std::vector<Step> steps = run(c.taken_at, 12, retry);
        for (int i = 0; i < c.taken_at - 1; ++i) EXPECT_EQ(steps[i].action, Action::register_again);
        for (std::size_t i = c.taken_at - 1; i < steps.size(); ++i) EXPECT_EQ(steps[i], Step{});
        EXPECT_EQ(retry.registrations(), c.registrations);
        EXPECT_TRUE(retry.finished());
    }
}

TEST(TrayRetry, OnceTakenALaterLossDoesNotStartTheRetriesAgain) {
    // The library itself registers again when a host's watcher comes back; the rule only covers the
    // first registration of the run.
    TrayRetry retry;
    EXPECT_EQ(retry.check(false).action, Action::register_again);
    EXPECT_EQ(retry.check(true), Step{});
    for (int i = 0; i < 10; ++i) EXPECT_EQ(retry.check(false), Step{});
    EXPECT_EQ(retry.registrations(), 2);
}

}  // namespace
}  // namespace tovu::gtk
