// The platform interface the application stands on. The application code (start-up, command dispatch,
// tray menu handling, close policy) is written against this header only; src/platform/gtk implements it
// on GTK 3 and WebKitGTK, tests implement it with fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/windows.h"
#include "context/icon.h"
#include "platform/platform_context.h"

namespace tovu::platform {

using json = nlohmann::json;

class App;

// Answers one bridge call. The first answer counts; later ones are ignored.
class Responder {
  public:
    virtual ~Responder() = default;
    virtual void resolve(json value) = 0;
    virtual void reject(std::string error) = 0;
};

// A bridge call that reached the application's command handler.
struct InvokeRequest {
    std::string command;
    json args;  // the call's arguments: normally an object
    std::string window_label;
    App* app = nullptr;
    std::shared_ptr<Responder> responder;
};

class Window {
  public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> focus() = 0;
    virtual Result<bool> is_visible() = 0;
};

// The close request carried by a CloseRequested event; prevent() keeps the window.
class CloseRequest {
  public:
    virtual ~CloseRequest() = default;
    virtual void prevent() = 0;
};

enum class WindowEventKind {
    close_requested,
    moved,
    resized,
    focus_changed,
    scale_factor_changed,
    destroyed
};

struct WindowEvent {
    WindowEventKind kind;
    CloseRequest* close_request = nullptr;  // set for close_requested only
};

struct MenuItemSpec {
    std::string id;
    std::string label;
    bool enabled = true;
};

using TrayMenuHandler = std::function<void(App&, const std::string& item_id)>;

// What a notification-area icon is made of.
struct TraySpec {
    std::string id;
    Icon icon;
    std::vector<MenuItemSpec> items;
    bool menu_on_left_click = false;
    TrayMenuHandler on_menu_event;
};

// The running application as handlers see it. Everything but emit_event runs on the main thread.
class App {
  public:
    virtual ~App() = default;
    virtual const PlatformContext& context() const = 0;
    virtual Window* find_window(std::string_view label) = 0;
    // Asks the event loop to end with `code`; the exit clean-up runs before the process ends.
    virtual void exit_app(int code) = 0;
    // Delivers an event to every window's page that listens for it. Safe from any thread.
    virtual void emit_event(const std::string& event, json payload) = 0;
    // Writes to the process's standard output in one write; without a usable standard output the text
    // is lost, silently.
    virtual void print_stdout(std::string_view text) = 0;
    // Menu items and the notification-area icon (the icon lives until the process ends).
    virtual Result<MenuItemSpec> new_menu_item(std::string id, std::string label, bool enabled) = 0;
    virtual Result<void> create_tray_icon(TraySpec spec) = 0;
};

// The services the application registers, in registration order.
enum class ServiceKind { key_value_store, notification, opener };

struct ServiceSpec {
    ServiceKind kind;
    bool open_links_in_default_browser = false;  // opener only
};

using InvokeHandler = std::function<bool(InvokeRequest&)>;
using SetupHook = std::function<Result<void>(App&)>;
using WindowEventHandler = std::function<void(Window&, const WindowEvent&)>;

// What run_app hands to the platform's application builder.
struct AppSpec {
    std::vector<ServiceSpec> services;
    InvokeHandler invoke_handler;
    SetupHook setup;
    std::vector<WindowEventHandler> window_event_handlers;
};

class Application : public App {
  public:
    // Creates one configured window with its web view loading the page.
    virtual Result<void> create_window(const WindowDefinition& definition) = 0;
    // Runs the event loop until an exit is asked for; returns the exit code after the exit clean-up
    // (every open key-value file is saved).
    virtual int run_event_loop() = 0;
};

class Platform {
  public:
    virtual ~Platform() = default;
    // Runs `body` on a new thread with the given stack size and waits for it to end.
    // The error is the system's text when the thread cannot be started.
    virtual Result<void> run_on_thread(std::size_t stack_size, std::function<void()> body) = 0;
    virtual Result<std::unique_ptr<Application>> build(AppSpec spec, PlatformContext context) = 0;
    virtual void write_stderr_line(std::string_view line) = 0;
    // Ends the process at once with a panic message on standard error and exit code 101.
    [[noreturn]] virtual void fatal(const std::string& message) = 0;
    [[noreturn]] virtual void exit_process(int code) = 0;
};

}  // namespace tovu::platform
