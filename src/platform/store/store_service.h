// The key-value JSON store service: named JSON object files in the application's data folder, one
// in-memory copy and one resource id per file name for the whole process, a change event for every
// change, a save 100 ms after the last change, and every open file saved at exit.
//
// Everything runs on the owner's (main) thread: handle(), the scheduler's callbacks and save_all().
// The service is not thread-safe and needs no lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tovu::store {

// Runs fn once after delay on the owner's (main) thread; returns an id that cancel() takes. The service
// cancels only ids whose fn has not run yet (a GLib timeout source that returns G_SOURCE_REMOVE fits).
struct Scheduler {
    virtual ~Scheduler() = default;
    virtual std::uint64_t schedule(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    virtual void cancel(std::uint64_t id) = 0;
};

// Receives every change: {"path": file name, "rid": number, "key": text, "exists": bool, "value"?: V}.
using ChangeSink = std::function<void(const nlohmann::json& change)>;

// Where a failure that no caller receives (a delayed or exit-time save, an unreadable file kept
// aside) is told. The default writes the line to standard error.
using DiagnosticSink = std::function<void(const std::string& line)>;

// Told once when saving starts to fail (a full disk, a folder taken away): the first failed save after
// every file was saved, with the name of the file. Nothing more is told until all files have saved again.
// StoreService::trouble_fault() says what the system gave as the cause.
using SaveTroubleSink = std::function<void(const std::string& file_name)>;

// The cause of a failed save, as far as the user can do something about it.
enum class SaveFault {
    no_space,  // the disk, or the user's quota on it, is full (ENOSPC, EDQUOT)
    refused,   // the folder may not be written: its permissions, another owner, a read-only disk
               // (EACCES, EPERM, EROFS)
    other,     // anything else (an input/output error, ...)
};

// The cause behind a system error number (errno).
SaveFault save_fault_of(int system_error);

inline constexpr std::chrono::milliseconds auto_save_delay{100};

// A file that failed to save is written again by the service, after a wait that doubles from the
// first to the longest, until it saves or the program ends.
inline constexpr std::chrono::milliseconds first_retry_delay{1000};
inline constexpr std::chrono::milliseconds longest_retry_delay{30000};

// A data file larger than this is not read: it is moved aside and the file opens empty.
inline constexpr std::size_t max_file_bytes = 16 * 1024 * 1024;

class StoreService {
  public:
    StoreService(std::filesystem::path data_dir, Scheduler& scheduler, ChangeSink sink,
                 DiagnosticSink diagnostics = {}, SaveTroubleSink trouble = {});
    ~StoreService();
    StoreService(const StoreService&) = delete;
    StoreService& operator=(const StoreService&) = delete;

    // op is the part after "store.", args the call's JSON object. The result is the call's JSON value
    // or its rejection text.
    Result<nlohmann::json> handle(std::string_view op, const nlohmann::json& args);

    // Whether `rid` names an open file.
    bool is_open(std::uint64_t rid) const { return rid != 0 && rid <= files_.size(); }

    // At exit: writes every open file now, cancelling the pending delayed saves and retries. False
    // when a file could not be written (each such file is named on the diagnostic sink).
    bool save_all();

    // The cause of the failed save that started the current trouble (the one SaveTroubleSink was told
    // of); SaveFault::other when saving never failed.
    SaveFault trouble_fault() const { return trouble_fault_; }

  private:
    struct OpenFile {
        std::string name;
        std::uint64_t rid = 0;
        nlohmann::json data = nlohmann::json::object();
        std::optional<std::uint64_t> pending_save;
        // While its last save failed: the service's next attempt, and the wait before it.
        bool unsaved = false;
        std::optional<std::uint64_t> pending_retry;
        std::chrono::milliseconds retry_delay{0};
    };

    Result<nlohmann::json> load(const std::string& name);
    Result<nlohmann::json> get_store(const std::string& name);
    Result<nlohmann::json> reload(OpenFile& file);
    Result<nlohmann::json> save(OpenFile& file);
    Result<nlohmann::json> set(OpenFile& file, const std::string& key, nlohmann::json value);
    Result<nlohmann::json> erase(OpenFile& file, const std::string& key);
    Result<nlohmann::json> clear(OpenFile& file);
    Result<nlohmann::json> copy_aside(const OpenFile& file);

    // The file's content on disk as an object: {} when missing; a file that is not a JSON object is
    // first copied beside it (its bytes are never lost) and then read as {}; a symbolic link or a file
    // over max_file_bytes is moved aside unread and read as {}.
    Result<nlohmann::json> read_from_disk(const std::string& name);
    Result<nlohmann::json> open_empty_after_moving_aside(const std::string& name, const std::string& fault);
    Result<void> write_to_disk(const OpenFile& file);
    // Writes the file now; a failure is told on the diagnostic sink unless `quietly`, and retried.
    Result<void> write_or_retry(OpenFile& file, bool quietly = false);
    void written(OpenFile& file);
    void cancel_retry(OpenFile& file);
    void on_retry_due(std::uint64_t rid);
    void emit_change(const OpenFile& file, const std::string& key, const nlohmann::json* value);
    void changed(OpenFile& file);
    void cancel_pending_save(OpenFile& file);
    void on_save_due(std::uint64_t rid);

    std::filesystem::path data_dir_;
    Scheduler& scheduler_;
    ChangeSink sink_;
    DiagnosticSink diagnostics_;
    SaveTroubleSink trouble_;
    bool in_trouble_ = false;  // a save failed and some file has not saved since
    SaveFault trouble_fault_ = SaveFault::other;
    std::vector<std::unique_ptr<OpenFile>> files_;  // rid - 1 -> file
    std::map<std::string, std::uint64_t, std::less<>> rid_by_name_;
};

}  // namespace tovu::store
