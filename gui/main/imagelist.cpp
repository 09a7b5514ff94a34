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
    case ImageExit:
        return "exit";
    case ImageHelp:
        return "help";
    case ImageFeedback:
        return "feedback";
    case ImageAbout:
        return "about";
    case ImageQuestion:
        return "question";
    case ImageSignCheck:
        return "sign-check";
    case ImageSignError:
        return "sign-error";
    case ImageAdd:
        return "add";
    case ImageNextArrow:
        return "next-arrow";
    case ImageClear:
        return "clear";
    case ImageSave:
        return "save48";
    case ImageFolder:
        return "folder32";
    case ImageSettings:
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
        return ImageSignCheck;
    case RowStatus::Failed:
        return ImageSignError;
    case RowStatus::NotChecked:
        break;
    }
    return ImageQuestion;
}

QIcon icon(int position) {
    static std::array<QIcon, Count> icons;
    static std::array<bool, Count> built{};
    if (position < 0 || position >= Count)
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
