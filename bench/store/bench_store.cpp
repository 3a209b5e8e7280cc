// Store write latency: one `store.set` of a 10 KB value followed by `store.save`, beside a plain atomic
// write of the same bytes (temporary file, write, fsync, rename, fsync of the folder) done by hand.
// Usage: bench_store [FOLDER] [RUNS]   (FOLDER: where the files go, default a new temporary folder;
// its file system decides the figures, so run it where the data folder lives.)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/store/store_service.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The service's delayed save never comes due here: every run ends with an explicit save.
class IdleScheduler : public tovu::store::Scheduler {
  public:
    std::uint64_t schedule(std::chrono::milliseconds, std::function<void()>) override { return ++last_; }
    void cancel(std::uint64_t) override {}

  private:
    std::uint64_t last_ = 0;
};

bool plain_atomic_write(const fs::path& folder, const std::string& name, const std::string& bytes) {
    const fs::path temporary = folder / ("." + name + ".tmp");
    const fs::path target = folder / name;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    return ok;
}

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

double micros_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder;
    bool remove_folder = false;
    if (argc > 1 && argv[1][0] != '\0') {
        folder = argv[1];
        fs::create_directories(folder);
    } else {
        std::string pattern = (fs::temp_directory_path() / "tovu-bench-store-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
        remove_folder = true;
    }
    const int runs = argc > 2 ? std::max(10, std::atoi(argv[2])) : 500;
    const int warm_up = 20;

    IdleScheduler scheduler;
    tovu::store::StoreService store(folder / "store", scheduler, {});
    auto rid = store.handle("load", {{"path", "bench.json"}});
    if (!rid) {
        std::fprintf(stderr, "load: %s\n", rid.error().c_str());
        return 1;
    }

    // A 10 KB value (what a long chat history or settings record amounts to), different on every run.
    auto value_for = [](int run) {
        std::string text(10 * 1024, 'a');
        for (std::size_t i = 0; i < text.size(); i += 97) text[i] = static_cast<char>('a' + (run + i) % 26);
        return text;
    };

    std::vector<double> store_us;
    std::vector<double> plain_us;
    const fs::path plain_folder = folder / "plain";
    fs::create_directories(plain_folder);
    for (int run = 0; run < warm_up + runs; ++run) {
        const json args = {{"rid", *rid}, {"key", "value"}, {"value", value_for(run)}};
        auto start = Clock::now();
        auto set = store.handle("set", args);
        auto saved = store.handle("save", {{"rid", *rid}});
        const double store_time = micros_since(start);
        if (!set || !saved) {
            std::fprintf(stderr, "store: %s\n", (!set ? set.error() : saved.error()).c_str());
            return 1;
        }

        // The very bytes the store just wrote, written the plain way.
        std::ifstream in(folder / "store" / "bench.json", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        start = Clock::now();
        if (!plain_atomic_write(plain_folder, "bench.json", bytes)) {
            std::perror("plain write");
            return 1;
        }
        const double plain_time = micros_since(start);

        if (run >= warm_up) {
            store_us.push_back(store_time);
            plain_us.push_back(plain_time);
        }
    }

    const double store_median = percentile(store_us, 0.5);
    const double store_p99 = percentile(store_us, 0.99);
    const double plain_median = percentile(plain_us, 0.5);
    const double plain_p99 = percentile(plain_us, 0.99);
    std::printf("store set+save latency, 10 KB value, %d runs, folder %s\n", runs, folder.c_str());
    std::printf("%-32s %12s %12s\n", "", "median (us)", "p99 (us)");
    std::printf("%-32s %12.1f %12.1f\n", "store.set + store.save", store_median, store_p99);
    std::printf("%-32s %12.1f %12.1f\n", "plain write-fsync-rename", plain_median, plain_p99);
    std::printf("%-32s %12.2f %12.2f\n", "ratio (target within 1.5x)", store_median / plain_median,
                store_p99 / plain_p99);
    std::printf("target median within 1.5x of the plain write: %s (%.2fx)\n",
                store_median / plain_median <= 1.5 ? "met" : "NOT met", store_median / plain_median);

    if (remove_folder) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    return 0;
}
