#include "gui/vendor/vendorimages.h"

#include <QString>

// Q_INIT_RESOURCE declares a function of the global namespace: it can't be used
// inside a namespace.
static void initVendorResources() {
    // The pictures live in a static library: its resources are registered by hand.
    Q_INIT_RESOURCE(vendor);
}

namespace sievegate::vendorimages {

QIcon picture(const char* name) {
    initVendorResources();
    // QIcon renders an SVG file at whatever size is asked for.
    return QIcon(QStringLiteral(":/vendor/") + QLatin1String(name) + QStringLiteral(".svg"));
}

} // namespace sievegate::vendorimages
