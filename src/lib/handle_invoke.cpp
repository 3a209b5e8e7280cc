#include "lib/handle_invoke.h"

#include "oauth/oauth_server.h"
#include "platform/command_args.h"

namespace tovu {

namespace {

// A page's text as it goes into a log line: line breaks and other control characters are written as
// escapes (\n, \u001b, ...), so that one call is one line and a page cannot print a line of its own
// making. Everything else passes unchanged.
void append_escaped(std::string& line, std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    auto escape = [&line](unsigned code) {
        line.append("\\u");
        for (int shift = 12; shift >= 0; shift -= 4) line.push_back(digits[(code >> shift) & 0xf]);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\n':
                line.append("\\n");
                continue;
            case '\r':
                line.append("\\r");
                continue;
            case '\t':
                line.append("\\t");
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            escape(byte);
            continue;
        }
        // In UTF-8: the C1 controls (U+0080 to U+009F, NEL among them) and the line and paragraph
        // separators U+2028 and U+2029.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            escape(next);
            ++i;
            continue;
        }
        if (byte == 0xe2 && next == 0x80 && i + 2 < text.size()) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last == 0xa8 || last == 0xa9) {
                escape(last == 0xa8 ? 0x2028u : 0x2029u);
                i += 2;
                continue;
            }
        }
        line.push_back(text[i]);
    }
}

}  // namespace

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
        std::string line;
        line.reserve(level->size() + message->size() + 12);
        line.append("[webview:");
        append_escaped(line, *level);
        line.append("] ");
        append_escaped(line, *message);
        line.push_back('\n');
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
