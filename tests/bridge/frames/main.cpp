// The frame probe: the shell itself, serving a page that makes frames inside it (see page/probe.js).
#include "context/asset_table.h"
#include "lib/run_app.h"
#include "platform/gtk/gtk_platform.h"

namespace tovu {
AssetDescription frame_probe_asset_description();
}

int main() {
    tovu::run_app(tovu::gtk::platform(), tovu::frame_probe_asset_description());
}
