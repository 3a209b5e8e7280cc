/*
 * Builds the packaging settings: three icon paths, no fixed web-view runtime.
 */
#include "config/packaging.h"

namespace tovu::config {

PackagingSettings packaging_settings() {
    PackagingSettings settings;
    settings.icons = {"icons/icon.icns", "icons/icon.ico", "icons/icon.png"};
    return settings;
}

}  // namespace tovu::config
