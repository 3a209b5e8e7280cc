// The bridge probe: the shell itself, serving a page of its own that tries the bridge (see page/probe.js).
#include "context/asset_table.h"
#include "lib/run_app.h"
#include "platform/gtk/gtk_platform.h"

namespace tovu {
AssetDescription bridge_probe_asset_description();
}

int main() {
    tovu::run_app(tovu::gtk::platform(), tovu::bridge_probe_asset_description());
}
