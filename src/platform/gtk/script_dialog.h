// The page's script dialogs (alert, confirm, the question before a page unloads) shown as the
// application's own: titled with the product's name, with buttons in the page's language, modal to
// the window whose page asked, and answered without holding up the main loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tovu::gtk {

// Takes over the script dialogs of `view`, whose toplevel is `window`.
void own_script_dialogs(WebKitWebView* view, GtkWindow* window);

}  // namespace tovu::gtk
