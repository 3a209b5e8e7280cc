#include "platform/store/store_service.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <set>
#include <utility>

#include "platform/json_depth.h"
#include "platform/operation_check.h"
#include "platform/store/store_disk.h"

namespace tovu::store {

using json = nlohmann::json;
using platform::CheckedArgs;

namespace {

// A store file is named by a bare file name: it lives in the data folder and nowhere else.
bool is_bare_file_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// A C0 control character, DEL, or (in UTF-8, as two bytes) a C1 control character. Such a name would
// go into log lines and file listings as it is, where it can start a line of its own.
bool has_control_character(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7f) return true;
        if (byte == 0xc2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next < 0xa0) return true;
        }
    }
    return false;
}

// The `path` argument: a bare file name that is not one of the service's own files in the data folder
// (the lock ".lock" and the temporary files of a save, ".NAME.tmp-...", all begin with a dot) and that
// holds no control character. A refusal quotes the name escaped, as JSON writes it.
Result<std::string> store_file_name(const std::string& name) {
    if (!is_bare_file_name(name)) return make_error("store path \"" + name + "\" is not a bare file name");
    if (has_control_character(name))
        return make_error("store path " + json(name).dump() + " holds a control character");
    if (name.starts_with('.'))
        return make_error("store path \"" + name + "\" begins with \".\", as only the store's own files do");
    return name;
}

// The store files a call's `rid` may name; the store has no windows.
class OpenFiles final : public platform::CallReferences {
  public:
    explicit OpenFiles(const StoreService& service) : service_(service) {}
    bool has_window(std::string_view) const override { return false; }
    bool has_store_file(std::uint64_t rid) const override { return service_.is_open(rid); }

  private:
    const StoreService& service_;
};

// The form files are written in: pretty-printed, two-space indentation, UTF-8.
std::string file_text(const json& data) {
    return data.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

json key_list(const json& data) {
    json keys = json::array();
    for (const auto& item : data.items()) keys.push_back(item.key());
    return keys;
}

json value_list(const json& data) {
    json values = json::array();
    for (const auto& item : data.items()) values.push_back(item.value());
    return values;
}

json entry_list(const json& data) {
    json entries = json::array();
    for (const auto& item : data.items()) entries.push_back(json::array({item.key(), item.value()}));
    return entries;
}

}  // namespace

SaveFault save_fault_of(int system_error) {
    switch (system_error) {
        case ENOSPC:
        case EDQUOT:
            return SaveFault::no_space;
        case EACCES:
        case EPERM:
        case EROFS:
            return SaveFault::refused;
        default:
            return SaveFault::other;
    }
}

StoreService::StoreService(std::filesystem::path data_dir, Scheduler& scheduler, ChangeSink sink,
                           DiagnosticSink diagnostics, SaveTroubleSink trouble)
    : data_dir_(std::move(data_dir)),
      scheduler_(scheduler),
      sink_(std::move(sink)),
      diagnostics_(std::move(diagnostics)),
      trouble_(std::move(trouble)) {
    if (!diagnostics_) diagnostics_ = [](const std::string& line) { std::cerr << line << '\n'; };
    // What an earlier run left behind when it ended in the middle of a write: this run has written
    // nothing yet, so every temporary file older than now belongs to a writer that is gone.
    remove_stale_temporaries(data_dir_, std::filesystem::file_time_type::clock::now());
}

StoreService::~StoreService() {
    // The scheduler may outlive the service: no callback may reach it afterwards.
    for (auto& file : files_) {
        cancel_pending_save(*file);
        cancel_retry(*file);
    }
}

Result<json> StoreService::handle(std::string_view op, const json& args) {
    // The store group's rows of the operation catalogue name the operations and their arguments.
    const std::string command = "store." + std::string(op);
    const config::Operation* row = config::find_operation(command);
    if (row == nullptr) return make_error("Command " + command + " not found");
    if (auto checked = platform::check_arguments(command, row->arguments, args, OpenFiles(*this)); !checked)
        return make_error(checked.error());
    const CheckedArgs call(args);
    if (op == "load") return load(call.text("path"));
    if (op == "get_store") return get_store(call.text("path"));

    OpenFile& file = *files_[call.integer("rid") - 1];
    if (op == "set") return set(file, call.text("key"), call.value("value"));
    if (op == "get" || op == "has" || op == "delete") {
        const std::string key = call.text("key");
        if (op == "delete") return erase(file, key);
        const auto it = file.data.find(key);
        if (op == "has") return json(it != file.data.end());
        json answer = {{"exists", it != file.data.end()}};
        if (it != file.data.end()) answer["value"] = *it;
        return answer;
    }
    if (op == "clear" || op == "reset") return clear(file);
    if (op == "keys") return key_list(file.data);
    if (op == "values") return value_list(file.data);
    if (op == "entries") return entry_list(file.data);
    if (op == "length") return json(file.data.size());
    if (op == "reload") return reload(file);
    if (op == "copy_aside") return copy_aside(file);
    return save(file);
}

Result<json> StoreService::load(const std::string& path) {
    auto name = store_file_name(path);
    if (!name) return make_error(name.error());
    if (const auto it = rid_by_name_.find(*name); it != rid_by_name_.end()) return json(it->second);

    auto data = read_from_disk(*name);
    if (!data) {
        // The page's store may only log it, or not at all, and its changes then stay in memory.
        diagnostics_("store: " + data.error());
        return make_error(data.error());
    }
    auto file = std::make_unique<OpenFile>();
    file->name = *name;
    file->rid = files_.size() + 1;
    file->data = std::move(*data);
    const std::uint64_t rid = file->rid;
    files_.push_back(std::move(file));
    rid_by_name_.emplace(*name, rid);
    return json(rid);
}

Result<json> StoreService::get_store(const std::string& path) {
    auto name = store_file_name(path);
    if (!name) return make_error(name.error());
    if (const auto it = rid_by_name_.find(*name); it != rid_by_name_.end()) return json(it->second);
    return json(nullptr);
}

Result<json> StoreService::set(OpenFile& file, const std::string& key, json value) {
    json& slot = file.data[key];
    slot = std::move(value);
    emit_change(file, key, &slot);
    changed(file);
    return json(nullptr);
}

Result<json> StoreService::erase(OpenFile& file, const std::string& key) {
    if (file.data.erase(key) == 0) return json(false);
    emit_change(file, key, nullptr);
    changed(file);
    return json(true);
}

Result<json> StoreService::clear(OpenFile& file) {
    if (file.data.empty()) return json(nullptr);
    const json removed = key_list(file.data);
    file.data = json::object();
    for (const auto& key : removed) emit_change(file, key.get<std::string>(), nullptr);
    changed(file);
    return json(nullptr);
}

Result<json> StoreService::reload(OpenFile& file) {
    auto fresh = read_from_disk(file.name);
    if (!fresh) return make_error(fresh.error());
    // What was not saved is dropped: the file's content is what both windows see from now on.
    cancel_pending_save(file);
    written(file);
    json previous = std::exchange(file.data, std::move(*fresh));
    std::set<std::string> keys;
    for (const auto& item : previous.items()) keys.insert(item.key());
    for (const auto& item : file.data.items()) keys.insert(item.key());
    for (const auto& key : keys) {
        const auto before = previous.find(key);
        const auto after = file.data.find(key);
        if (after == file.data.end()) {
            emit_change(file, key, nullptr);
        } else if (before == previous.end() || *before != *after) {
            emit_change(file, key, &*after);
        }
    }
    return json(nullptr);
}

// The page found records in the file that it cannot use and leaves out: the content as it is now (in
// the form a save writes) is kept beside the file, named as an unreadable file's copy, before a later
// write drops them. The same content is kept once.
Result<json> StoreService::copy_aside(const OpenFile& file) {
    const std::string text = file_text(file.data);
    if (auto kept = find_kept_copy(data_dir_, file.name, text))
        return json{{"copy", *kept}, {"keptBefore", true}};
    const std::string copy = unused_backup_name(data_dir_, file.name);
    if (auto written = write_file_atomically(data_dir_, copy, text); !written) {
        return make_error("could not copy the store file " + file.name + " aside: " + written.error());
    }
    return json{{"copy", copy}, {"keptBefore", false}};
}

Result<json> StoreService::save(OpenFile& file) {
    cancel_pending_save(file);
    // The page usually drops the rejection; the line stays where someone can find it.
    if (auto saved = write_or_retry(file); !saved) return make_error(saved.error());
    return json(nullptr);
}

bool StoreService::save_all() {
    bool all_saved = true;
    for (auto& file : files_) {
        cancel_pending_save(*file);
        cancel_retry(*file);
        if (auto saved = write_to_disk(*file); !saved) {
            diagnostics_("store: " + saved.error());
            all_saved = false;
        }
    }
    return all_saved;
}

Result<void> StoreService::write_or_retry(OpenFile& file, bool quietly) {
    auto saved = write_to_disk(file);
    if (saved) {
        written(file);
        return saved;
    }
    if (!quietly) diagnostics_("store: " + saved.error());
    file.unsaved = true;
    if (!in_trouble_) {
        in_trouble_ = true;
        trouble_fault_ = save_fault_of(saved.system_error());
        if (trouble_) trouble_(file.name);
    }
    if (!file.pending_retry) {
        file.retry_delay = file.retry_delay.count() == 0
                               ? first_retry_delay
                               : std::min(file.retry_delay * 2, longest_retry_delay);
        const std::uint64_t rid = file.rid;
        file.pending_retry = scheduler_.schedule(file.retry_delay, [this, rid] { on_retry_due(rid); });
    }
    return saved;
}

// The file on disk holds what memory holds: no retry is due, and the trouble is over once no file
// is left unsaved.
void StoreService::written(OpenFile& file) {
    cancel_retry(file);
    file.unsaved = false;
    file.retry_delay = std::chrono::milliseconds(0);
    if (in_trouble_ && std::none_of(files_.begin(), files_.end(), [](const auto& f) { return f->unsaved; }))
        in_trouble_ = false;
}

void StoreService::cancel_retry(OpenFile& file) {
    if (file.pending_retry) scheduler_.cancel(*std::exchange(file.pending_retry, std::nullopt));
}

void StoreService::on_retry_due(std::uint64_t rid) {
    OpenFile& file = *files_[rid - 1];
    file.pending_retry.reset();
    // Told once when it failed first; the attempts after it are the service's own and stay quiet.
    (void)write_or_retry(file, /*quietly=*/true);
}

Result<json> StoreService::read_from_disk(const std::string& name) {
    auto read = read_data_file(data_dir_ / name, max_file_bytes);
    if (!read) return make_error("could not open the store file " + name + ": " + read.error());
    switch (read->kind) {
        case DataFileRead::Kind::missing:
            return json::object();
        case DataFileRead::Kind::symbolic_link:
            return open_empty_after_moving_aside(name, "is a symbolic link");
        case DataFileRead::Kind::too_large:
            return open_empty_after_moving_aside(
                name, "is larger than " + std::to_string(max_file_bytes / (1024 * 1024)) + " MiB");
        case DataFileRead::Kind::content:
            break;
    }

    const std::string& text = read->bytes;
    if (text.empty()) return json::object();  // nothing to keep
    std::string fault = "does not hold a JSON object";
    if (platform::json_depth_within(text)) {
        json data = json::parse(text, nullptr, false);
        if (!data.is_discarded() && data.is_object()) return data;
    } else {
        fault = "nests deeper than " + std::to_string(platform::max_json_depth) + " levels";
    }

    // Unreadable: keep its bytes beside it before the file opens empty, so that the next save, which
    // replaces it, destroys nothing. The same content is kept once, however often it is opened.
    if (auto kept = find_kept_copy(data_dir_, name, text)) {
        diagnostics_("store: " + name + " " + fault + "; its content was kept before as " + *kept +
                     " and the file opens empty");
        return json::object();
    }
    const std::string backup = unused_backup_name(data_dir_, name);
    if (auto kept = write_file_atomically(data_dir_, backup, text); !kept) {
        return make_error("could not open the store file " + name + ": it " + fault +
                          " and its content could not be kept aside: " + kept.error());
    }
    diagnostics_("store: " + name + " " + fault + "; its content was kept as " + backup +
                 " and the file opens empty");
    return json::object();
}

// A link is not read through and a file too large is not read at all: the entry itself is moved to a
// free name beside it, so that nothing is lost and the next save writes a plain file in its place.
Result<json> StoreService::open_empty_after_moving_aside(const std::string& name, const std::string& fault) {
    const std::string backup = unused_backup_name(data_dir_, name);
    if (auto moved = move_aside(data_dir_, name, backup); !moved) {
        return make_error("could not open the store file " + name + ": it " + fault +
                          " and it could not be moved aside: " + moved.error());
    }
    diagnostics_("store: " + name + " " + fault + "; it was moved aside as " + backup +
                 " and the file opens empty");
    return json::object();
}

Result<void> StoreService::write_to_disk(const OpenFile& file) {
    if (auto written = write_file_atomically(data_dir_, file.name, file_text(file.data)); !written) {
        return make_error("could not save the store file " + file.name + ": " + written.error(),
                          written.system_error());
    }
    return {};
}

void StoreService::emit_change(const OpenFile& file, const std::string& key, const json* value) {
    if (!sink_) return;
    json change = {{"path", file.name}, {"rid", file.rid}, {"key", key}, {"exists", value != nullptr}};
    if (value != nullptr) change["value"] = *value;
    sink_(change);
}

void StoreService::changed(OpenFile& file) {
    cancel_pending_save(file);
    const std::uint64_t rid = file.rid;
    file.pending_save = scheduler_.schedule(auto_save_delay, [this, rid] { on_save_due(rid); });
}

void StoreService::cancel_pending_save(OpenFile& file) {
    if (file.pending_save) scheduler_.cancel(*std::exchange(file.pending_save, std::nullopt));
}

void StoreService::on_save_due(std::uint64_t rid) {
    OpenFile& file = *files_[rid - 1];
    file.pending_save.reset();
    (void)write_or_retry(file);
}

}  // namespace tovu::store
