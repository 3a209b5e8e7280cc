#include "platform/gtk/script_dialog.h"

#include <string>

#include "config/identity.h"
#include "platform/gtk/gobject_ptr.h"

namespace tovu::gtk {

namespace {

// The page speaks Korean, so its questions do: the buttons say 확인 and 취소 like the page's own
// buttons, whatever language the desktop is set to (GTK's own labels would follow the desktop's
// locale and put English buttons under a Korean question).
constexpr const char* accept_label = "확인";
constexpr const char* decline_label = "취소";

// One dialog on screen. It holds a reference to the engine's request until the dialog window goes;
// the page's script waits for the answer meanwhile, the main loop does not.
struct PendingDialog {
    WebKitScriptDialog* request;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    switch (webkit_script_dialog_get_dialog_type(pending->request)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(pending->request, response == GTK_RESPONSE_OK);
            break;
        default:
            break;
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The answer goes back when the dialog window goes, however it went: a button, Escape, the window
// manager's close, or its window's end. Unanswered counts as declined.
void on_destroy(GtkWidget*, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    webkit_script_dialog_close(pending->request);
    webkit_script_dialog_unref(pending->request);
    delete pending;
}

// Modal to its own window only: the window and its dialog get a window group of their own, so that
// the dialog's grab leaves the application's other window free to use.
void keep_modal_to(GtkWindow* window, GtkWindow* dialog) {
    if (!gtk_window_has_group(window)) {
        GObjectPtr<GtkWindowGroup> group(gtk_window_group_new());
        gtk_window_group_add_window(group.get(), window);
    }
    gtk_window_group_add_window(gtk_window_get_group(window), dialog);
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* request, gpointer window_data) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
    const bool question =
        type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    if (!question && type != WEBKIT_SCRIPT_DIALOG_ALERT) {
        return FALSE;  // a prompt: the app's pages ask for no text this way
    }
    auto* window = static_cast<GtkWindow*>(window_data);
    GtkWidget* dialog = gtk_message_dialog_new(
        window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(request));
    const std::string title(config::product_name);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), TRUE);
    if (question) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), decline_label, GTK_RESPONSE_CANCEL);
    }
    gtk_dialog_add_button(GTK_DIALOG(dialog), accept_label, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // Return answers 확인, as it does in the engine's own dialog: the focus starts on that button.
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
    keep_modal_to(window, GTK_WINDOW(dialog));

    auto* pending = new PendingDialog{webkit_script_dialog_ref(request)};  // freed in on_destroy
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), pending);
    gtk_widget_show(dialog);
    return TRUE;
}

}  // namespace

void own_script_dialogs(WebKitWebView* view, GtkWindow* window) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), window);
}

}  // namespace tovu::gtk
