#include "lib/handle_invoke.h"

#include "oauth/oauth_server.h"

namespace tovu {

namespace {

// How the JSON reader names a value that is not the expected string.
std::string describe_unexpected(const platform::json& value) {
    using platform::json;
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

}  // namespace

std::string command_arg_error(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

Result<std::string> get_command_arg(std::string_view command, std::string_view key, const platform::json& args) {
    if (!args.is_object() || !args.contains(key)) {
        std::string reason = "command ";
        reason.append(command).append(" missing required key ").append(key);
        return make_error(command_arg_error(command, key, reason));
    }
    const auto& value = args.at(std::string(key));
    if (!value.is_string()) {
        return make_error(command_arg_error(command, key, "invalid type: " + describe_unexpected(value) + ", expected a string"));
    }
    return value.get<std::string>();
}

bool handle_invoke(platform::InvokeRequest& request) {
    // Exact, case-sensitive names only.
    const std::string& name = request.command;
    if (name == "log_message") {
        auto level = get_command_arg(name, "level", request.args);
        if (!level) {
            request.responder->reject(level.error());
            return true;
        }
        auto message = get_command_arg(name, "message", request.args);
        if (!message) {
            request.responder->reject(message.error());
            return true;
        }
        std::string line;
        line.reserve(level->size() + message->size() + 12);
        line.append("[webview:").append(*level).append("] ").append(*message).push_back('\n');
        request.app->print_stdout(line);
        request.responder->resolve(nullptr);
        return true;
    }
    if (name == "start_oauth_server") {
        platform::App* app = request.app;
        auto info = oauth::start_oauth_server([app](const std::string& event, const std::string& payload_json) {
            app->emit_event(event, platform::json::parse(payload_json));
        });
        if (info) {
            request.responder->resolve(platform::json::parse(oauth::oauth_server_info_to_json(*info)));
        } else {
            request.responder->reject(info.error());
        }
        return true;
    }
    return false;
}

}  // namespace tovu
