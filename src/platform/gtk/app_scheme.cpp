#include "platform/gtk/app_scheme.h"

#include <libsoup/soup.h>
#include <malloc.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/picture_copy.h"

namespace tovu::gtk {

namespace {

using SoupHeadersPtr = GlibPtr<SoupMessageHeaders, soup_message_headers_unref>;

void finish_not_found(WebKitURISchemeRequest* request) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void finish_with(WebKitURISchemeRequest* request, std::string body, const std::string& mime_type,
                 const std::optional<std::string>& content_security_policy) {
    const auto size = static_cast<gint64>(body.size());
    auto* held = new std::string(std::move(body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, held));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), mime_type.c_str());
    SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    if (content_security_policy) {
        soup_message_headers_append(headers.get(), "Content-Security-Policy",
                                    content_security_policy->c_str());
    }
    soup_message_headers_append(headers.get(), "Access-Control-Allow-Origin",
                                std::string(app_origin).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A picture's copy at a height (tovu://localhost/....png?height=N), made on a worker thread: decoding a
// pose takes tens of milliseconds, which the windows' main loop does not wait for.
struct CopyJob {
    std::string png;
    int height = 0;
    std::optional<std::string> copy;
};

void make_copy(GTask* task, gpointer, gpointer data, GCancellable*) {
    // A picture's full-size decode (4 to 6 MB) is to be mapped on its own and unmapped once freed.
    // By default glibc raises its mapping threshold to the size of the first such block freed, so
    // the next decodes came from this worker thread's arena, whose top a trim never gives back: 6.7 MB
    // stayed there for good. A fixed threshold keeps every large block mapped on its own.
    static std::once_flag fixed_threshold;
    std::call_once(fixed_threshold, [] { mallopt(M_MMAP_THRESHOLD, 1024 * 1024); });
    auto* job = static_cast<CopyJob*>(data);
    job->copy = scaled_png_copy(job->png, job->height);
    g_task_return_boolean(task, TRUE);
}

// The copies come in a burst (every pose and effect at the start, again when the scale changes), and
// the pictures' compressed and decoded bytes pass through the process's heap meanwhile. What they leave
// free between live blocks stays counted in the process until it is trimmed: about 1.5 MB measured
// after the start's copies. So the heap is trimmed once the burst is over (no copy for this long).
constexpr guint trim_after_copies_ms = 2000;

void trim_after_copies() {
    static guint pending = 0;
    if (pending != 0) g_source_remove(pending);
    pending = g_timeout_add(
        trim_after_copies_ms,
        [](gpointer) -> gboolean {
            pending = 0;
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void copy_made(GObject*, GAsyncResult* result, gpointer user_data) {
    GObjectPtr<WebKitURISchemeRequest> request(static_cast<WebKitURISchemeRequest*>(user_data));
    auto* job = static_cast<CopyJob*>(g_task_get_task_data(G_TASK(result)));
    trim_after_copies();
    if (!job->copy) {
        finish_not_found(request.get());
        return;
    }
    finish_with(request.get(), std::move(*job->copy), "image/png", std::nullopt);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* assets = static_cast<const AssetProvider*>(user_data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = assets->serve(path ? path : "/");
    if (!served) {
        finish_not_found(request);
        return;
    }
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (auto height = copy_height_of(uri ? uri : ""); height && served->mime_type == "image/png") {
        GTask* task = g_task_new(nullptr, nullptr, copy_made, g_object_ref(request));
        g_task_set_task_data(task, new CopyJob{std::move(served->body), *height, std::nullopt},
                             [](gpointer data) { delete static_cast<CopyJob*>(data); });
        g_task_run_in_thread(task, make_copy);
        g_object_unref(task);
        return;
    }
    finish_with(request, std::move(served->body), served->mime_type, served->content_security_policy);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AssetProvider& assets) {
    webkit_web_context_register_uri_scheme(context, app_scheme, serve_asset,
                                           const_cast<AssetProvider*>(&assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
}

}  // namespace tovu::gtk
