#include "context/app_context.h"
#include "lib/run_app.h"
#include "platform/gtk/gtk_platform.h"

int main() {
    tovu::run_app(tovu::gtk::platform(), tovu::embedded_asset_description());
}
