#include "lib/handle_invoke.h"

#include <algorithm>
#include <string>
#include <utility>

#include "oauth/oauth_server.h"
#include "platform/command_args.h"

namespace tovu {

namespace {

// A log line that holds at most max_log_line bytes: what goes beyond is dropped and the line ends
// with log_cut_marker instead, after the last whole piece (a character or an escape) that leaves room
// for it.
class LogLine {
  public:
    explicit LogLine(std::size_t reserve) { text_.reserve(std::min(reserve, max_log_line + 1)); }

    void append(std::string_view piece) {
        if (text_.size() > max_log_line) return;
        text_.append(piece);
        if (text_.size() <= max_log_line - log_cut_marker.size()) cut_at_ = text_.size();
    }
    bool full() const { return text_.size() > max_log_line; }

    // The line with its line feed.
    std::string finish() && {
        if (full()) {
            text_.resize(cut_at_);
            text_.append(log_cut_marker);
        }
        text_.push_back('\n');
        return std::move(text_);
    }

  private:
    std::string text_;
    std::size_t cut_at_ = 0;
};

// A page's text as it goes into a log line: line breaks and other control characters are written as
// escapes (\n, \u001b, ...), so that one call is one line and a page cannot print a line of its own
// making. Everything else passes unchanged, one character at a time (the text came from a JSON
// string, so it is UTF-8).
void append_escaped(LogLine& line, std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    auto escape = [&line](unsigned code) {
        char piece[] = "\\u0000";
        for (int i = 0; i < 4; ++i) piece[2 + i] = digits[(code >> (12 - 4 * i)) & 0xf];
        line.append(piece);
    };
    for (std::size_t i = 0; i < text.size() && !line.full(); ++i) {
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
        // The character: its first byte and the continuation bytes after it.
        std::size_t end = i + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) ++end;
        line.append(text.substr(i, end - i));
        i = end - 1;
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
        LogLine line(level->size() + message->size() + 12);
        line.append("[webview:");
        append_escaped(line, *level);
        line.append("] ");
        append_escaped(line, *message);
        request.app->print_stdout(std::move(line).finish());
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
