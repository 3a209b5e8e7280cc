#include "lib/handle_invoke.h"

#include <string>
#include <utility>

#include "oauth/oauth_server.h"
#include "platform/command_args.h"

namespace tovu {

std::string command_arg_error(std::string_view command, std::string_view key, std::string_view reason) {
    return platform::argument_error(command, key, reason);
}

Result<std::string> get_command_arg(std::string_view command, std::string_view key,
                                    const platform::json& args) {
    return platform::CallArgs(std::string(command), args).text(key);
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
        // Written as the page sent them: no escaping and no trimming. Only the app's own pages reach
        // this command, so a message with line breaks in it is meant to print several lines.
        std::string line;
        line.reserve(level->size() + message->size() + 12);
        line.append("[webview:").append(*level).append("] ").append(*message).push_back('\n');
        request.app->print_stdout(line);
        request.responder->resolve(nullptr);
        return true;
    }
    if (name == "start_oauth_server") {
        platform::App* app = request.app;
        auto info =
            oauth::start_oauth_server([app](const std::string& event, const std::string& payload_json) {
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
