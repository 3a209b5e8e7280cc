// What a routed platform operation must pass before its handler runs, read from the operation
// catalogue (config/permission_manifests.cpp): the shell answers it, and its arguments are there with
// the kinds its row names, in the row's order. The texts are the bridge's (docs/bridge.md).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/permissions.h"

namespace tovu::platform {

// What the names and ids in a call's arguments refer to, as the shell answering it knows them.
class CallReferences {
  public:
    virtual ~CallReferences() = default;
    // A window, or its web view (one a window, labelled as it).
    virtual bool has_window(std::string_view label) const = 0;
    // An open store file; the store files are the only resources.
    virtual bool has_store_file(std::uint64_t rid) const = 0;
};

// "NAME is not supported on this platform".
std::string not_supported(std::string_view operation);

// The catalogue's row of `operation` ("group.operation") when this shell answers it; else the
// not-supported rejection.
Result<const config::Operation*> answered_operation(std::string_view operation);

// Checks the arguments one by one in the given order; the first that is missing (when required), of
// another kind, or names nothing that `references` knows is the rejection.
Result<void> check_arguments(std::string_view command, std::span<const config::OperationArgument> arguments,
                             const nlohmann::json& args, const CallReferences& references);

// One rectangle of an argument of kind `rectangles`, in the window's logical pixels.
struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rectangle&) const = default;
};

// Reads the arguments of a call that passed check_arguments: each required one is there with its kind,
// each optional one is absent, null, or of its kind. A value that is not (a read the row does not
// name) reads as empty.
class CheckedArgs {
  public:
    explicit CheckedArgs(const nlohmann::json& args) : args_(args) {}

    // Present and not null.
    bool has(std::string_view key) const;
    std::string text(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    std::optional<std::int64_t> optional_integer(std::string_view key) const;
    std::vector<std::string> texts(std::string_view key) const;
    std::vector<std::int64_t> integers(std::string_view key) const;
    // Absent or null: nullopt.
    std::optional<std::vector<Rectangle>> rectangles(std::string_view key) const;
    // The value itself; null when absent.
    const nlohmann::json& value(std::string_view key) const;

  private:
    const nlohmann::json& args_;
};

}  // namespace tovu::platform
