// docs/bridge.md against the operation catalogue: each group's granted and not granted operations, the
// granted ones the shell does not answer, and an entry for every one it answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "config/permissions.h"

namespace tovu {
namespace {

// Reads the file named by TOVU_BRIDGE_DOC line by line; a file that cannot be opened gives an
// empty vector, which the tests assert against before using it.
std::vector<std::string> doc_lines() {
    std::ifstream in(TOVU_BRIDGE_DOC);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The names in backticks in `text`.
std::set<std::string> quoted_names(const std::string& text) {
    // Only lower-case letters, underscores and dots are matched, so `window.show` and `show` are
    // taken, while a backticked name with capitals, digits or spaces is ignored.
    static const std::regex name("`([a-z_.]+)`");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}

// Looks up the full "group.operation" name by a linear search of the granted list.
bool granted(const std::string& operation) {
    const auto& all = config::granted_operations();
    return std::find(all.begin(), all.end(), operation) != all.end();
}

// The sets hold short operation names without the group prefix; `unanswered` is always a subset of
// `granted`.
struct GroupNames {
    std::set<std::string> granted, not_granted, unanswered;
};

// Splits a catalogue group by whether "group.name" is granted; for example a granted `show` of
// `window` that the shell does not answer lands in both `granted` and `unanswered`.
GroupNames names_of(const config::OperationGroup& group) {
    GroupNames names;
    for (const auto& op : group.operations) {
        const std::string name(op.name);
        const bool is_granted = granted(std::string(group.group) + "." + name);
        (is_granted ? names.granted : names.not_granted).insert(name);
        if (is_granted && !op.answered) names.unanswered.insert(name);
    }
    return names;
}

// Each group must have one doc line of the form "- `group`: granted `a`, `b`; not granted `c`".
TEST(CatalogueDocs, ListsEachGroupsGrantedAndNotGrantedOperations) {
    const auto lines = doc_lines();
    ASSERT_FALSE(lines.empty());
    for (const auto& group : config::operation_catalogue()) {
        SCOPED_TRACE(group.group);
        const std::string start = "- `" + std::string(group.group) + "`: granted ";
        const auto line =
            std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.starts_with(start); });
        ASSERT_NE(line, lines.end());
        // When there is no "; not granted " part, cut is npos, so the granted substring runs to
        // the end of the line and the group must have no ungranted operations.
        const auto cut = line->find("; not granted ");
        const GroupNames names = names_of(group);
        EXPECT_EQ(quoted_names(line->substr(start.size(), cut - start.size())), names.granted);
        EXPECT_EQ(cut == std::string::npos ? std::set<std::string>{} : quoted_names(line->substr(cut)),
                  names.not_granted);
    }
}

TEST(CatalogueDocs, ListsTheGrantedOperationsTheShellDoesNotAnswer) {
    const auto lines = doc_lines();
    std::size_t rows = 0;
    for (const auto& group : config::operation_catalogue()) {
        SCOPED_TRACE(group.group);
        const GroupNames names = names_of(group);
        // The row is a two-cell table row: lines with a further " | " after the group cell belong
        // to other tables and are passed over.
        const std::string start = "| `" + std::string(group.group) + "` | ";
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.starts_with(start) && l.find(" | ", start.size()) == std::string::npos;
        });
        // webview.toggle_devtools is answered while developer extras are on, so its row names an
        // answered operation; every other row names exactly the group's unanswered ones.
        if (group.group == "webview") continue;
        // A group whose granted operations are all answered must have no such row at all.
        if (names.unanswered.empty()) {
            EXPECT_EQ(line, lines.end());
            continue;
        }
        ASSERT_NE(line, lines.end());
        ++rows;
        const std::string cell = line->substr(start.size());
        // "all N" form: every granted operation is unanswered, N must equal the granted count, and
        // if names are listed they must be exactly those operations.
        if (cell.starts_with("all ")) {
            EXPECT_EQ(names.unanswered, names.granted);
            std::smatch count;
            ASSERT_TRUE(std::regex_search(cell, count, std::regex("^all ([0-9]+)"))) << cell;
            EXPECT_EQ(count[1].str(), std::to_string(names.granted.size())) << cell;
            const auto listed = quoted_names(cell);
            EXPECT_TRUE(listed.empty() || listed == names.unanswered) << cell;
        } else {
            EXPECT_EQ(quoted_names(cell), names.unanswered) << cell;
        }
    }
    // Counts only the groups that needed a row, so a row added to or dropped from the doc changes
    // this total.
    EXPECT_EQ(rows, 5u);  // image, menu, tray, notification, window
}

// Each granted, answered operation needs a table row starting "| `group." whose first cell names
// it.
TEST(CatalogueDocs, DescribesEveryOperationTheShellAnswers) {
    const auto lines = doc_lines();
    for (const auto& group : config::operation_catalogue()) {
        const std::string prefix = "| `" + std::string(group.group) + ".";
        for (const auto& op : group.operations) {
            const std::string full = std::string(group.group) + "." + std::string(op.name);
            if (!op.answered || !granted(full)) continue;
            // In a table row of its group, as `group.op` or, after the row's first name, as `op`.
            const bool described = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                if (!line.starts_with(prefix)) return false;
                // The first cell ends at the first " | "; names in later cells do not count as
                // describing the operation.
                const std::string first_cell = line.substr(0, line.find(" | ", 2));
                const auto names = quoted_names(first_cell);
                return names.contains(full) || names.contains(std::string(op.name));
            });
            EXPECT_TRUE(described) << full;
        }
    }
}

}  // namespace
}  // namespace tovu
