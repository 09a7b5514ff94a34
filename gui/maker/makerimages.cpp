#include "gui/maker/makerimages.h"

#include <QString>

// Q_INIT_RESOURCE declares a function of the global namespace: it can't be used
// inside a namespace.
static void initMakerResources() {
    // The pictures live in a static library: its resources are registered by hand.
    Q_INIT_RESOURCE(vendor);
}

namespace sievegate::makerimages {

QIcon picture(const char* name) {
    initMakerResources();
    // QIcon renders an SVG file at whatever size is asked for.
    return QIcon(QStringLiteral(":/vendor/") + QLatin1String(name) + QStringLiteral(".svg"));
}

} // namespace sievegate::makerimages
