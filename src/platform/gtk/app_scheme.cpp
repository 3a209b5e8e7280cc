#include "platform/gtk/app_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace tovu::gtk {

namespace {

using SoupHeadersPtr = GlibPtr<SoupMessageHeaders, soup_message_headers_unref>;

void serve_asset(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* assets = static_cast<const AssetProvider*>(user_data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = assets->serve(path ? path : "/");
    if (!served) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    GBytesPtr bytes(g_bytes_new(served->body.data(), served->body.size()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(served->body.size())));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), served->mime_type.c_str());
    SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    if (served->content_security_policy) {
        soup_message_headers_append(headers.get(), "Content-Security-Policy",
                                    served->content_security_policy->c_str());
    }
    soup_message_headers_append(headers.get(), "Access-Control-Allow-Origin",
                                std::string(app_origin).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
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
