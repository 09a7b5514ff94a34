/*
 * Shows the About dialog: panels with the program's details lie over a surface of animated
 * characters, and a picture is hidden behind the content panel. The constructor builds everything,
 * but the characters start at the first show event, when the window's outer size is known. From
 * then on a timer steps them into m_surface, and paintEvent copies the part that needs drawing.
 * Mouse events of the window and several of its children meet in eventFilter, which sorts them
 * into double-clicks, the link and dragging the window.
 */
#include "gui/about/aboutwindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <cstdint>

#include "engine/localisation/language.h"
#include "gui/about/captiontext.h"
#include "gui/about/makeraddress.h"

// Q_INIT_RESOURCE declares a function of the global namespace: it can't be used
// inside a namespace.
static void initAboutResources() {
    // The pictures live in a static library: its resources must be registered
    // by hand before the first use.
    Q_INIT_RESOURCE(about);
}

namespace sievegate {

namespace {

// Twenty steps of the characters a second.
constexpr int animationMilliseconds = 50;
constexpr int slideMilliseconds = 5;
// Pixels the content panel moves at each tick of the slide timer.
constexpr int slideStep = 5;
constexpr QSize contentSize(350, 291);
constexpr QPoint contentPosition(48, 42);
constexpr QSize hiddenPanelSize(324, 220);
constexpr int bigFontPixels = 16;   // Tahoma 16 pixels
constexpr int linkFontPixels = 11;  // MS Sans Serif 11 pixels
const QColor linkColour(0, 255, 0); // lime

QString translated(const char* english) {
    return QString::fromStdString(translateText(english));
}

// Milliseconds since some fixed point, wrapping at 2^32 like the system's tick count.
std::uint32_t tickCount() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days. A difference taken
    // in 32-bit unsigned arithmetic stays right across one wrap.
    return std::uint32_t(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Draws an SVG resource sharply for a screen's pixel ratio. A size of 16 by 16 at ratio 1.5 gives
// a pixmap of 24 by 24 pixels that still lays out as 16 by 16.
QPixmap renderPicture(const QString& resource, QSize size, qreal ratio) {
    QPixmap pixmap(size * ratio);
    // A new pixmap's contents are undefined, so it is cleared before the picture is drawn over it.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // The painter has to let go of the pixmap before the pixmap is changed. The ratio is set only
    // now, so that the drawing above works in real pixels and fills them all.
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The maker's address as shown: without its scheme.
QString withoutScheme(const std::string& address) {
    const QString text = QString::fromStdString(address);
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    return separator < 0 ? text : text.mid(separator + 3);
}

// Pixel sizes, unlike point sizes, don't grow with the screen's DPI setting, so the text keeps to
// the fixed geometries below.
QFont fontOfPixels(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// The order matters: the hidden picture comes before the content that must lie above it, and
// loadPictures() needs the labels and the button that both create.
AboutWindow::AboutWindow(const AboutDetails& details, QWidget* parent)
    : QDialog(parent), m_programFolder(details.programFolder) {
    // Has to run before loadPictures(), which reads the ":/about/" resources.
    initAboutResources();
    setObjectName(QStringLiteral("aboutWindow"));
    // Closing deletes the object, so it must be created with new, and a pointer to it may dangle
    // once the event loop has run.
    setAttribute(Qt::WA_DeleteOnClose);
    // The surface is drawn whole from the characters' image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A small title bar with only the close box; the size is fixed.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(clientWidth, clientHeight);
    // Child widgets inherit this palette, which is what makes the two self-filling panels black
    // with white text.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    // Without a primary screen the window system chooses the position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The timer fires only from the event loop, so animationTick() can't run before the panels it
    // reads have been created further down.
    startAnimation();
    setWindowTitle(QString::fromStdString(
        formatWithText(translateText("About %s"), details.productName.toStdString())));
    createHiddenPicture();
    createContent(details);
    createInfoMenu();
    loadPictures();

    // The window can be dragged by its surface and by these parts of it.
    for (QObject* part : std::initializer_list<QObject*>{this, m_hiddenPicture, m_contentPanel,
                                                         m_programIcon, m_productLabel, m_logo})
        part->installEventFilter(this);
    m_makerLink->installEventFilter(this);
}

void AboutWindow::createHiddenPicture() {
    m_hiddenPanel = new QWidget(this);
    m_hiddenPanel->setObjectName(QStringLiteral("hiddenPicturePanel"));
    m_hiddenPanel->setAutoFillBackground(true);
    // Centred in the client area, hidden until the icon is double-clicked.
    m_hiddenPanel->setGeometry(QRect(QPoint((clientWidth - hiddenPanelSize.width()) / 2,
                                            (clientHeight - hiddenPanelSize.height()) / 2),
                                     hiddenPanelSize));
    m_hiddenPanel->hide();
    m_hiddenPicture = new QLabel(m_hiddenPanel);
    m_hiddenPicture->setObjectName(QStringLiteral("hiddenPicture"));
    // Leaves 320 by 214 inside the panel of 324 by 220, the size at which loadPictures() draws the
    // picture.
    m_hiddenPicture->setGeometry(2, 3, hiddenPanelSize.width() - 4, hiddenPanelSize.height() - 6);
    m_hiddenPicture->setScaledContents(true);

    // Created idle; showHiddenPicture() starts it.
    m_slideTimer = new QTimer(this);
    m_slideTimer->setObjectName(QStringLiteral("slideTimer"));
    m_slideTimer->setInterval(slideMilliseconds);
    connect(m_slideTimer, &QTimer::timeout, this, &AboutWindow::slideTick);
}

void AboutWindow::createContent(const AboutDetails& details) {
    // Created after the hidden picture, so it lies above it.
    m_contentPanel = new QWidget(this);
    m_contentPanel->setObjectName(QStringLiteral("contentPanel"));
    m_contentPanel->setAutoFillBackground(true);
    // All positions below are relative to this panel, not to the window.
    m_contentPanel->setGeometry(QRect(contentPosition, contentSize));

    m_logo = new QLabel(m_contentPanel);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setGeometry(3, 6, 344, 105);
    m_logo->setScaledContents(true);

    auto* bevel = new QFrame(m_contentPanel);
    bevel->setObjectName(QStringLiteral("programIconBevel"));
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The sunken frame is one pixel larger than the icon on each side: 34 by 34 at (9, 122) around
    // 32 by 32 at (10, 123). The icon's label is created after it and so lies above it.
    bevel->setGeometry(9, 122, 34, 34);
    m_programIcon = new QLabel(m_contentPanel);
    m_programIcon->setObjectName(QStringLiteral("programIcon"));
    m_programIcon->setGeometry(10, 123, 32, 32);
    m_programIcon->setAlignment(Qt::AlignCenter);
    m_programIcon->setPixmap(details.programIcon.pixmap(QSize(32, 32), devicePixelRatioF()));

    const QFont big = fontOfPixels(font(), bigFontPixels);
    m_productLabel =
        new QLabel(details.productName + QLatin1Char(' ') + details.versionText, m_contentPanel);
    m_productLabel->setObjectName(QStringLiteral("productLabel"));
    m_productLabel->setGeometry(49, 122, 290, 40);
    m_productLabel->setFont(big);
    m_productLabel->setWordWrap(true);
    m_productLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The country data's licence asks for this credit; it names works and
    // makers, so it is not translated.
    auto* countryCredit = new QLabel(
        QStringLiteral("Country data: ip-location-db (geo-whois-asn-country), CC BY 4.0, NRO."),
        m_contentPanel);
    countryCredit->setObjectName(QStringLiteral("countryCreditLabel"));
    countryCredit->setGeometry(49, 180, 290, 40);
    countryCredit->setFont(fontOfPixels(font(), linkFontPixels));
    countryCredit->setWordWrap(true);
    countryCredit->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* ok = new QPushButton(translated("OK"), m_contentPanel);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(49, 224, 122, 33);
    ok->setFont(big);
    // Accepting also deletes the dialog, because of WA_DeleteOnClose.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    m_infoButton = new QPushButton(translated("Info"), m_contentPanel);
    m_infoButton->setObjectName(QStringLiteral("infoButton"));
    m_infoButton->setGeometry(177, 224, 122, 33);
    m_infoButton->setFont(big);
    m_infoButton->setIconSize(QSize(16, 16));
    // The arrow at the right of the caption.
    m_infoButton->setLayoutDirection(Qt::RightToLeft);
    // The menu doesn't exist yet at this point. The lambda captures this and reads m_infoMenu at
    // the click, after createInfoMenu() has set it.
    connect(m_infoButton, &QPushButton::clicked, this,
            [this] { popupBelowButton(m_infoButton, m_infoMenu); });

    const std::string home = makerPage("/");
    m_makerLink = new QLabel(withoutScheme(makerAddress()), m_contentPanel);
    m_makerLink->setObjectName(QStringLiteral("makerLink"));
    QFont linkFont = fontOfPixels(font(), linkFontPixels);
    linkFont.setUnderline(true);
    m_makerLink->setFont(linkFont);
    QPalette lime = m_makerLink->palette();
    lime.setColor(QPalette::WindowText, linkColour);
    m_makerLink->setPalette(lime);
    m_makerLink->setCursor(Qt::PointingHandCursor);
    m_makerLink->setToolTip(QString::fromStdString(home));
    // Asked for after the font is set, since the hint depends on it. A hint of 150 by 14 would put
    // the link at x = (350 - 150) / 2 = 100 and y = 291 - 14 - 6 = 271, centred and 6 pixels above
    // the panel's lower edge.
    const QSize linkSize = m_makerLink->sizeHint();
    m_makerLink->setGeometry((contentSize.width() - linkSize.width()) / 2,
                             contentSize.height() - linkSize.height() - 6, linkSize.width(),
                             linkSize.height());
}

// The first two entries open pages of the maker's site, the last one a file in the program's
// folder.
void AboutWindow::createInfoMenu() {
    m_infoMenu = new QMenu(this);
    m_infoMenu->setObjectName(QStringLiteral("infoMenu"));
    QAction* credits = m_infoMenu->addAction(translated("Acknowledgements..."));
    credits->setObjectName(QStringLiteral("acknowledgementsAction"));
    connect(credits, &QAction::triggered, this,
            [this] { openMakerPage("/blog/credits-and-acknowledgements/"); });
    QAction* uninstall = m_infoMenu->addAction(translated("How to uninstall..."));
    uninstall->setObjectName(QStringLiteral("uninstallAction"));
    connect(uninstall, &QAction::triggered, this,
            [this] { openMakerPage("/blog/how-to-uninstall-kestran-software/"); });
    QAction* license = m_infoMenu->addAction(translated("License..."));
    license->setObjectName(QStringLiteral("licenseAction"));
    connect(license, &QAction::triggered, this, &AboutWindow::openLicense);
}

void AboutWindow::loadPictures() {
    // Drawn for the screen's pixel ratio: again when the window moves to a
    // screen with another one.
    const qreal ratio = devicePixelRatioF();
    // Remembered so that screenChanged() can tell whether the pictures still fit the screen.
    m_picturesRatio = ratio;
    m_logo->setPixmap(renderPicture(QStringLiteral(":/about/logo.svg"), m_logo->size(), ratio));
    m_hiddenPicture->setPixmap(
        renderPicture(QStringLiteral(":/about/kitten.svg"), QSize(320, 214), ratio));
    m_infoButton->setIcon(
        QIcon(renderPicture(QStringLiteral(":/about/arrow.svg"), QSize(16, 16), ratio)));
}

void AboutWindow::startAnimation() {
    // Gives the surface its size and ratio before anything is painted or stepped.
    m_surface.clear(size(), devicePixelRatioF());
    m_animationTimer = new QTimer(this);
    m_animationTimer->setObjectName(QStringLiteral("animationTimer"));
    m_animationTimer->setInterval(animationMilliseconds);
    connect(m_animationTimer, &QTimer::timeout, this, &AboutWindow::animationTick);
    m_animationTimer->start();
}

void AboutWindow::startCharacters() {
    // The grid comes from the window's outer size, which is known once the
    // window is about to show; where the window system tells no frame, it is
    // the client size.
    const QSize outer = frameGeometry().size();
    m_characters.start(outer.width(), outer.height());
}

// Sets the surface up again for the current size and pixel ratio, restarts the characters to go
// with it and asks for a full repaint. Needed whenever either value changes, because paintEvent
// relies on the image covering the window.
void AboutWindow::clearSurface() {
    m_surface.clear(size(), devicePixelRatioF());
    m_characters.initialise();
    update();
}

void AboutWindow::animationTick() {
    m_surface.paint([this](MatrixSurface& surface) { m_characters.step(surface); });
    // Only what the panels leave visible needs showing.
    QRegion visible(rect());
    // Both panels are direct children, so their geometry is already in the window's coordinates. A
    // hidden panel covers nothing and isn't subtracted.
    for (const QWidget* panel : {m_contentPanel, m_hiddenPanel})
        if (panel->isVisible())
            visible -= panel->geometry();
    update(visible);
}

void AboutWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    // Taken from the image, not from the window, because the source rectangle must match the
    // pixels the image really has. At ratio 1.5 the area (10, 20) of 100 by 40 is read from (15,
    // 30) of 150 by 60.
    const qreal ratio = m_surface.image().devicePixelRatio();
    painter.drawImage(
        QRectF(area), m_surface.image(),
        QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
}

void AboutWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    clearSurface();
}

void AboutWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be hidden and shown again; the characters and the connection below are set up
    // only the first time.
    if (m_charactersStarted)
        return;
    m_charactersStarted = true;
    startCharacters();
    // The native window handle isn't there yet in the constructor, so the signal is connected
    // here.
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &AboutWindow::screenChanged);
}

void AboutWindow::screenChanged() {
    // Moving between screens of the same ratio keeps the pictures and the running animation.
    if (devicePixelRatioF() == m_picturesRatio)
        return;
    loadPictures();
    clearSurface();
}

// Shows the picture behind the content panel, then lets slideTick() push that panel aside. A
// double-click during the slide is ignored.
void AboutWindow::showHiddenPicture() {
    if (m_slideTimer->isActive())
        return;
    m_hiddenPanel->show();
    m_slideTimer->start();
}

// Moves the content panel to the right until its left edge has passed the window's right edge.
// From x = 48 in a window 400 wide it would stop after 71 ticks, at 403. The panel stays out
// there, still counted as visible, until hideHiddenPicture() fetches it back.
void AboutWindow::slideTick() {
    m_contentPanel->move(m_contentPanel->x() + slideStep, m_contentPanel->y());
    if (m_contentPanel->x() > width())
        m_slideTimer->stop();
}

// Ignored while the panel is still sliding, as the timer would go on moving it after it had been
// put back.
void AboutWindow::hideHiddenPicture() {
    if (m_slideTimer->isActive())
        return;
    m_hiddenPanel->hide();
    // Returns in one jump, centred across the window at its old height.
    m_contentPanel->move((width() - m_contentPanel->width()) / 2, m_contentPanel->y());
}

// Returning true stops an event, so a press handled for a child doesn't go on to the window and
// get handled twice. A double-click isn't stopped: it acts first and then takes the ordinary way
// through the checks below.
bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_programIcon)
            showHiddenPicture();
        else if (watched == m_hiddenPicture)
            hideHiddenPicture();
    }
    if (watched == m_makerLink) {
        // The link takes its own presses: it doesn't drag the window.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        // The link opens on release, and only if the left button comes up inside it, so sliding
        // off the link before letting go cancels the click.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            m_makerLink->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            openMakerPage("/");
        return QDialog::eventFilter(watched, event);
    }
    if (dragEvent(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Moves the window along with the mouse and returns whether the event was used up. A drag lasts
// from a press to the next release; moves and releases outside one are left to the widget
// concerned.
bool AboutWindow::dragEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The right button never starts a drag; the others do.
        if (mouse->button() == Qt::RightButton)
            return false;
        m_dragging = true;
        // Global positions are needed, because local ones shift as the window itself moves.
        m_dragFrom = mouse->globalPosition().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return false;
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Moves by the distance since the last event: from (300, 200) to (310, 195), a window at
        // (100, 100) goes to (110, 95). The starting point then follows, so the next distance
        // isn't counted twice.
        move(pos() + (at - m_dragFrom));
        m_dragFrom = at;
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

// Opens the menu at the button's lower left corner, unless the guard refuses the click. The guard
// is asked before opening and told after closing, each time with the tick count of that moment.
void AboutWindow::popupBelowButton(QPushButton* button, QMenu* menu) {
    if (!m_menuGuard.mayOpen(button, menu, tickCount()))
        return;
    // exec() runs an event loop of its own until the menu closes. If the window is deleted
    // meanwhile, m_menuGuard, the button and the menu are gone with it, and this pointer turns
    // null.
    QPointer<AboutWindow> alive(this);
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    // The window may have been closed while the menu was open.
    if (alive)
        m_menuGuard.menuClosed(button, menu, tickCount());
}

void AboutWindow::openMakerPage(const char* path) {
    // The browser shows itself; a page that can't be opened is not reported.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(makerPage(path))));
}

void AboutWindow::openLicense() {
    const QString license = m_programFolder + QStringLiteral("/license.txt");
    // A folder of that name doesn't count as the licence. If there is no such file, a message box
    // says so.
    if (QFileInfo(license).isFile()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(license));
        return;
    }
    QMessageBox box(QMessageBox::Critical, translated("License"), translated("File not found!"),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("licenseMissingBox"));
    box.exec();
}

} // namespace sievegate
