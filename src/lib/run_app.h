#pragma once

#include "context/app_context.h"
#include "platform/platform.h"

namespace tovu {

// Assembles the application on the platform and runs it; ends the process (exit code 0 after a quit,
// 101 after a fatal error) and never returns.
[[noreturn]] void run_app(platform::Platform& platform, AssetDescription assets);

// The stack of the thread that builds the application context.
inline constexpr std::size_t context_thread_stack_size = 0x800000;

}  // namespace tovu
