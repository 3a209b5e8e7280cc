#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tovu {

// The shell's own bridge commands: "log_message" and "start_oauth_server". Returns false (and leaves the
// request unanswered) for any other name; the shell then rejects it as not found.
bool handle_invoke(platform::InvokeRequest& request);

// The text of an argument error, as the page receives it.
std::string command_arg_error(std::string_view command, std::string_view key, std::string_view reason);

// The argument `key` of `args` as a string, or the argument error.
Result<std::string> get_command_arg(std::string_view command, std::string_view key,
                                    const platform::json& args);

}  // namespace tovu
