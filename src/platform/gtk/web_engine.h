// The web engine every window shares: one web context (with the app's scheme) and one set of settings.
#pragma once

#include <webkit2/webkit2.h>

#include "context/asset_provider.h"
#include "platform/gtk/gobject_ptr.h"

namespace tovu::gtk {

// A web context that serves the app's pages from `assets` (which must outlive it).
GObjectPtr<WebKitWebContext> make_web_context(const AssetProvider& assets);

// The settings of every web view.
GObjectPtr<WebKitSettings> make_web_settings();

// The policies of every web view: the page may start sound without a user gesture (the alarm chime).
GObjectPtr<WebKitWebsitePolicies> make_website_policies();

}  // namespace tovu::gtk
