// What the store service's tests share: a scheduler driven by hand, a private temporary folder and a
// service with its change events and diagnostics collected.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/store/store_service.h"

namespace tovu::store::testing {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Runs its tasks only when the test moves its clock on.
class FakeScheduler : public Scheduler {
  public:
    std::uint64_t schedule(std::chrono::milliseconds delay, std::function<void()> fn) override {
        const std::uint64_t id = next_id_++;
        tasks_.emplace(id, Task{now_ + delay, std::move(fn)});
        return id;
    }
    void cancel(std::uint64_t id) override { tasks_.erase(id); }

    // Moves the clock on by `step`, running every task that falls due, in the order they fall due.
    void advance(std::chrono::milliseconds step) {
        const auto until = now_ + step;
        for (;;) {
            auto next = tasks_.end();
            for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
                if (it->second.due <= until && (next == tasks_.end() || it->second.due < next->second.due))
                    next = it;
            }
            if (next == tasks_.end()) break;
            now_ = next->second.due;
            auto fn = std::move(next->second.fn);
            tasks_.erase(next);
            ++ran_;
            fn();
        }
        now_ = until;
    }

    std::size_t pending() const { return tasks_.size(); }
    // How long until the next task falls due; nullopt when none is pending.
    std::optional<std::chrono::milliseconds> next_due_in() const {
        std::optional<std::chrono::milliseconds> next;
        for (const auto& [id, task] : tasks_)
            if (!next || task.due - now_ < *next) next = task.due - now_;
        return next;
    }
    std::size_t ran() const { return ran_; }

  private:
    struct Task {
        std::chrono::milliseconds due;
        std::function<void()> fn;
    };
    std::chrono::milliseconds now_{0};
    std::uint64_t next_id_ = 1;
    std::size_t ran_ = 0;
    std::map<std::uint64_t, Task> tasks_;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A fresh folder under the system's temporary folder, removed with everything in it afterwards.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tovu-store-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

class StoreTest : public ::testing::Test {
  protected:
    // The data folder itself does not exist yet: the first save creates it.
    fs::path data_dir() const { return temp_.path() / "data"; }

    StoreService& service() {
        if (!service_) {
            service_ = std::make_unique<StoreService>(
                data_dir(), scheduler_, [this](const json& change) { changes_.push_back(change); },
                [this](const std::string& line) { diagnostics_.push_back(line); },
                [this](const std::string& file) { troubles_.push_back(file); });
        }
        return *service_;
    }

    // A call that must succeed.
    json call(std::string_view op, const json& args) {
        auto result = service().handle(op, args);
        EXPECT_TRUE(result.ok()) << "store." << op << " " << args.dump() << ": " << result.error();
        return result.ok() ? *result : json();
    }

    // A call that must fail; its error text.
    std::string call_error(std::string_view op, const json& args) {
        auto result = service().handle(op, args);
        EXPECT_FALSE(result.ok()) << "store." << op << " " << args.dump() << " answered " << (*result).dump();
        return result.ok() ? std::string() : result.error();
    }

    std::uint64_t load(const std::string& name) {
        return call("load", {{"path", name}}).get<std::uint64_t>();
    }

    // The files in the data folder, by name.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        if (!fs::exists(data_dir())) return names;
        for (const auto& entry : fs::directory_iterator(data_dir())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder temp_;
    FakeScheduler scheduler_;
    std::vector<json> changes_;
    std::vector<std::string> diagnostics_;
    std::vector<std::string> troubles_;  // the files named when saving started to fail
    std::unique_ptr<StoreService> service_;
};

}  // namespace tovu::store::testing
