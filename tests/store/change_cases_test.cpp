// The shared store cases (change_cases.json) against the store service: each call's reply, the change
// events it sends and the names of the copies it keeps aside. The service sends every change once, to
// the shell, which names the calling window in it and hands it to every window; the names are checked
// where the shell adds them (the bridge probe runs the same cases in the real shell's two windows), so
// here a change must match the case's without its `window`, and must carry none of its own.
#include <ctime>
#include <regex>

#include "store_fixture.h"

namespace tovu::store::testing {
namespace {

json load_cases() {
    std::ifstream in(TOVU_STORE_CHANGE_CASES);
    return json::parse(in);
}

// The values the cases' "$NAME" placeholders stand for in one case.
class Bindings {
  public:
    // `value` with every placeholder replaced by its value (all of them must be bound).
    json resolve(const json& value) const {
        if (is_placeholder(value)) {
            auto bound = values_.find(value.get<std::string>());
            if (bound == values_.end()) {
                ADD_FAILURE() << value << " is used before a reply gave it a value";
                return value;
            }
            return bound->second;
        }
        json out = value;
        if (value.is_object() || value.is_array())
            for (auto& item : out) item = resolve(item);
        return out;
    }

    // Whether `actual` matches `expected`, binding the placeholders seen for the first time.
    bool match(const json& expected, const json& actual, std::string& why) {
        if (is_placeholder(expected)) {
            const std::string name = expected.get<std::string>();
            if (auto bound = values_.find(name); bound != values_.end()) {
                if (bound->second == actual) return true;
                why = name + " was " + bound->second.dump() + ", now " + actual.dump();
                return false;
            }
            for (const auto& [other, value] : values_) {
                if (value == actual) {
                    why = name + " is " + actual.dump() + ", which " + other + " already is";
                    return false;
                }
            }
            values_[name] = actual;
            return true;
        }
        if (expected.is_object() && actual.is_object()) {
            if (expected.size() != actual.size()) {
                why = "expected " + expected.dump() + ", got " + actual.dump();
                return false;
            }
            for (auto it = expected.begin(); it != expected.end(); ++it)
                if (!actual.contains(it.key()) || !match(it.value(), actual[it.key()], why)) {
                    if (why.empty()) why = "expected " + expected.dump() + ", got " + actual.dump();
                    return false;
                }
            return true;
        }
        if (expected.is_array() && actual.is_array()) {
            if (expected.size() != actual.size()) {
                why = "expected " + expected.dump() + ", got " + actual.dump();
                return false;
            }
            for (std::size_t i = 0; i < expected.size(); ++i)
                if (!match(expected[i], actual[i], why)) return false;
            return true;
        }
        if (expected == actual) return true;
        why = "expected " + expected.dump() + ", got " + actual.dump();
        return false;
    }

  private:
    static bool is_placeholder(const json& value) {
        return value.is_string() && value.get<std::string>().starts_with("$");
    }
    std::map<std::string, json> values_;
};

// NAME.corrupt-YYYYMMDDTHHMMSSZ[-N], the time within a minute of now in UTC.
void expect_copy_name(const std::string& copy, const std::string& file) {
    const std::regex form(std::regex_replace(file, std::regex(R"(\.)"), R"(\.)") +
                          R"(\.corrupt-(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z(-[2-9]|-[1-9]\d+)?)");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(copy, parts, form)) << copy;
    std::tm stamp{};
    stamp.tm_year = std::stoi(parts[1]) - 1900;
    stamp.tm_mon = std::stoi(parts[2]) - 1;
    stamp.tm_mday = std::stoi(parts[3]);
    stamp.tm_hour = std::stoi(parts[4]);
    stamp.tm_min = std::stoi(parts[5]);
    stamp.tm_sec = std::stoi(parts[6]);
    EXPECT_LT(std::abs(std::difftime(::timegm(&stamp), std::time(nullptr))), 60.0) << copy;
}

TEST(StoreChangeCases, TheServiceGivesEachCallItsReplyAndItsChanges) {
    const json cases = load_cases()["cases"];
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        TempFolder folder;
        FakeScheduler scheduler;
        std::vector<json> changes;
        StoreService service(
            folder.path() / "data", scheduler, [&](const json& change) { changes.push_back(change); },
            [](const std::string&) {});
        Bindings bindings;
        for (const auto& step : c["steps"]) {
            const std::string cmd = step["cmd"];
            SCOPED_TRACE(step["window"].get<std::string>() + " " + cmd + " " + step["args"].dump());
            ASSERT_TRUE(cmd.starts_with("store."));
            changes.clear();
            auto reply = service.handle(cmd.substr(6), bindings.resolve(step["args"]));
            ASSERT_TRUE(reply.ok()) << reply.error();
            std::string why;
            EXPECT_TRUE(bindings.match(step["reply"], *reply, why)) << why;
            if (step.contains("copyOf")) {
                const std::string copy = (*reply)["copy"];
                expect_copy_name(copy, step["copyOf"]);
                EXPECT_TRUE(fs::is_regular_file(folder.path() / "data" / copy)) << copy;
            }
            json expected = step.value("changes", json::array());
            for (auto& change : expected) {
                ASSERT_TRUE(change.contains("window")) << change;
                change.erase("window");
            }
            why.clear();
            EXPECT_TRUE(bindings.match(expected, json(changes), why)) << why;
        }
    }
}

}  // namespace
}  // namespace tovu::store::testing
