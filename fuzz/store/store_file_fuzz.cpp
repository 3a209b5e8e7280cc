// A key-value file with arbitrary bytes on disk: opening it, reading every key, writing one and
// saving must never crash, and whatever was saved must read back as a JSON object.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/store/store_service.h"

namespace {

// A scheduler that never runs anything: schedule always hands back 1 and cancel does nothing, so
// any callback the service passes in is dropped and never called while an input is being checked.
struct NoTimers final : tovu::store::Scheduler {
    std::uint64_t schedule(std::chrono::milliseconds, std::function<void()>) override { return 1; }
    void cancel(std::uint64_t) override {}
};

// Makes one temporary directory per process on the first call and returns the same path on every
// later call; mkdtemp fills in the XXXXXX in place, which is why the pattern is a mutable string,
// and the run aborts if the directory cannot be made.
const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovu-store-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    // Clears whatever the previous input left, so each run starts from a folder holding only the
    // new settings.json; errors land in ec and are ignored.
    std::filesystem::remove_all(folder(), ec);
    std::filesystem::create_directories(folder(), ec);
    {
        // Scoped so the stream is closed and its bytes flushed before the service opens the file.
        std::ofstream out(folder() / "settings.json", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    NoTimers timers;
    tovu::store::StoreService service(
        folder(), timers, [](const nlohmann::json&) {}, [](const std::string&) {});
    // A failed load ends the run without an abort; only a loaded file goes on to keys, get, set
    // and save.
    auto rid = service.handle("load", {{"path", "settings.json"}});
    if (!rid) return 0;
    auto keys = service.handle("keys", {{"rid", *rid}});
    if (keys && keys->is_array()) {
        for (const auto& key : *keys) (void)service.handle("get", {{"rid", *rid}, {"key", key}});
    }
    (void)service.handle("set", {{"rid", *rid}, {"key", "fuzz"}, {"value", {{"n", 1}}}});
    // The read-back check needs a saved file, so a failed save ends the run too.
    if (!service.handle("save", {{"rid", *rid}})) return 0;

    std::ifstream in(folder() / "settings.json", std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without exceptions, bad text parses to a discarded value, which is not an object, so the
    // abort below fires instead of a throw.
    auto parsed = nlohmann::json::parse(saved, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object() || !parsed.contains("fuzz")) std::abort();
    return 0;
}
