// The bridge benchmark program: the shell itself, serving the benchmark's page instead of the app's.
#include "context/asset_table.h"
#include "lib/run_app.h"
#include "platform/gtk/gtk_platform.h"

namespace tovu {
AssetDescription bench_asset_description();
}

int main() {
    tovu::run_app(tovu::gtk::platform(), tovu::bench_asset_description());
}
