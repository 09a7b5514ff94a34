#include "gui/main/imagelist.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QSvgRenderer>

#include <array>

// Q_INIT_RESOURCE declares a function of the global namespace: it can't be used
// inside a namespace.
static void initResources() {
    // The pictures live in a static library: its resources must be registered
    // by hand before the first use.
    Q_INIT_RESOURCE(sievegate);
}

namespace sievegate::imagelist {

namespace {

const char* resourceName(int position) {
    switch (position) {
    case imageExit:
        return "exit";
    case imageHelp:
        return "help";
    case imageFeedback:
        return "feedback";
    case imageAbout:
        return "about";
    case imageQuestion:
        return "question";
    case imageSignCheck:
        return "sign-check";
    case imageSignError:
        return "sign-error";
    case imageAdd:
        return "add";
    case imageNextArrow:
        return "next-arrow";
    case imageClear:
        return "clear";
    case imageSave:
        return "save48";
    case imageFolder:
        return "folder32";
    case imageSettings:
        return "settings32";
    default:
        return nullptr;
    }
}

// Renders the picture at the sizes menus, rows, buttons and the desktop use, for
// the screen's pixel ratio, so the icons stay sharp on high-resolution screens.
QIcon renderSvg(const QString& path) {
    initResources();
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48, 64, 128}) {
        const int device = qRound(size * ratio);
        QPixmap pixmap(device, device);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
        }
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

int statusImage(RowStatus status) {
    switch (status) {
    case RowStatus::Success:
        return imageSignCheck;
    case RowStatus::Failed:
        return imageSignError;
    case RowStatus::NotChecked:
        break;
    }
    return imageQuestion;
}

QIcon icon(int position) {
    static std::array<QIcon, count> icons;
    static std::array<bool, count> built{};
    if (position < 0 || position >= count)
        return {};
    if (!built[position]) {
        built[position] = true;
        if (const char* name = resourceName(position))
            icons[position] = renderSvg(QStringLiteral(":/images/%1.svg").arg(QLatin1String(name)));
    }
    return icons[position];
}

QIcon applicationIcon() {
    static const QIcon icon = renderSvg(QStringLiteral(":/images/sievegate.svg"));
    return icon;
}

} // namespace sievegate::imagelist
