// The about window: its parts and texts, its links, the licence, the "Info"
// menu, the hidden picture, dragging, closing and the falling characters.
#include "tests/gui/about/aboutwindowfixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "tests/gui/about/urlrecorder.h"
#include "tests/gui/support/boxanswerer.h"
#include "tests/gui/support/waitfor.h"

namespace sievegate {

using testsupport::waitFor;

namespace {

// Opens the real about window through the AboutWindowTest fixture, finds its parts by object name
// and acts on them as a user would. The checks cover layout, translated texts, links and the
// licence, then the moving parts: the info menu, the slide to the hidden picture, dragging,
// closing and the animation. UrlRecorder and BoxAnswerer stand in for the browser and the user, so
// they must exist before the action that needs them. Where something runs on a timer or in a
// nested event loop, the test waits for a state with a time limit or looks from inside that loop.
QStringList menuCaptions(const QMenu* menu) {
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions.push_back(action->text());
    return captions;
}

// Paths come from the fixture as std::string, which fromStdString reads as UTF-8.
QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TEST_F(AboutWindowTest, PartsSitWhereTheyBelong) {
    EXPECT_EQ(m_window->size(), QSize(446, 374));
    EXPECT_EQ(m_window->minimumSize(), m_window->maximumSize()); // not resizable
    const Qt::WindowFlags flags = m_window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("About Sievegate"));

    // Centred across the window: 446 - 48 - 350 leaves 48 on the right as well.
    EXPECT_EQ(part<QWidget>("contentPanel")->geometry(), QRect(48, 42, 350, 291));
    // Centred both ways: 446 - 61 - 324 = 61 and 374 - 77 - 220 = 77. It lies within the content's
    // area, so it comes into sight only when the content moves away.
    EXPECT_EQ(part<QWidget>("hiddenPicturePanel")->geometry(), QRect(61, 77, 324, 220));
    EXPECT_FALSE(part<QWidget>("hiddenPicturePanel")->isVisible());
    // Leaves an even border in the 324 by 220 panel: 2 pixels left and right, 3 above and below.
    EXPECT_EQ(part<QLabel>("hiddenPicture")->geometry(), QRect(2, 3, 320, 214));
    // The logo lies across the top of the content, centred, above the icon.
    const QRect logo = part<QLabel>("logo")->geometry();
    EXPECT_EQ(logo.size(), QSize(344, 105));
    // QRect::right() is the last column inside the rectangle, hence the - 1. A logo 344 wide in a
    // content 350 wide starts at 3 and ends at 346, which leaves 350 - 1 - 346 = 3.
    EXPECT_EQ(logo.left(), 350 - 1 - logo.right());
    EXPECT_GE(logo.top(), 0);
    // 122 is where the icon's bevel begins.
    EXPECT_LT(logo.bottom(), 122);
    EXPECT_EQ(part<QLabel>("programIcon")->geometry(), QRect(10, 123, 32, 32));
    // One pixel larger than the icon on each side.
    EXPECT_EQ(part<QWidget>("programIconBevel")->geometry(), QRect(9, 122, 34, 34));
    for (const char* picture : {"logo", "hiddenPicture", "programIcon"}) {
        SCOPED_TRACE(picture);
        // A picture that failed to load leaves a null pixmap while the label keeps its geometry,
        // so the checks above wouldn't notice.
        EXPECT_FALSE(part<QLabel>(picture)->pixmap().isNull());
    }

    const auto* product = part<QLabel>("productLabel");
    EXPECT_EQ(product->text(), QStringLiteral("Sievegate 1.3"));
    EXPECT_EQ(product->geometry(), QRect(49, 122, 290, 40));
    EXPECT_TRUE(product->wordWrap());
    // pixelSize() is -1 for a font sized in points, so this also requires the size to be set in
    // pixels.
    EXPECT_EQ(product->font().pixelSize(), 16);

    // The country data's credit, between the product and the buttons.
    const auto* credit = part<QLabel>("countryCreditLabel");
    EXPECT_EQ(
        credit->text(),
        QStringLiteral("Country data: ip-location-db (geo-whois-asn-country), CC BY 4.0, NRO."));
    EXPECT_GT(credit->y(), product->geometry().bottom());
    // 224 is the top of the buttons, so the credit has the rows from 162 to 223.
    EXPECT_LT(credit->geometry().bottom(), 224);

    EXPECT_EQ(part<QPushButton>("okButton")->geometry(), QRect(49, 224, 122, 33));
    EXPECT_EQ(part<QPushButton>("okButton")->text(), QStringLiteral("OK"));
    const auto* info = part<QPushButton>("infoButton");
    EXPECT_EQ(info->geometry(), QRect(177, 224, 122, 33));
    EXPECT_EQ(info->text(), QStringLiteral("Info"));
    EXPECT_FALSE(info->icon().isNull());
    // The comparison includes the order of the entries.
    EXPECT_EQ(menuCaptions(part<QMenu>("infoMenu")),
              (QStringList{"Acknowledgements...", "How to uninstall...", "License..."}));

    // The link to the maker's home page (its texts: abouttexts_test.cpp).
    const auto* link = part<QLabel>("makerLink");
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // Centred along the bottom of the content.
    const int leftGap = link->x();
    const int rightGap = 350 - link->geometry().right() - 1;
    // An odd amount of spare width can't be halved evenly: a link 99 wide leaves 251, so 125 and
    // 126. A difference of one is therefore accepted.
    EXPECT_LE(std::abs(leftGap - rightGap), 1);
    // The buttons start at 224 and are 33 high, so the link must lie below row 257.
    EXPECT_GT(link->y(), 224 + 33);
    EXPECT_LE(link->geometry().bottom(), 291);
}

TEST_F(AboutWindowTest, TextsAreTranslated) {
    struct Case {
        const char* name;
        // Lines of a language file in UTF-8, each an English text in braces followed by its
        // translation. Some literals are split after \x9C because a hex escape takes in the hex
        // digits after it, and "be" would count as such.
        std::string lines;
        QString caption;
        QString ok;
        QString info;
        QStringList menu;
    } cases[] = {
        {"a full translation",
         "{About %s}\xC3\x9C"
         "ber %s\r\n{OK}Gut\r\n{Info}Mehr\r\n"
         "{Acknowledgements...}Danksagungen...\r\n{How to uninstall...}Entfernen...\r\n"
         "{License...}Lizenz...\r\n",
         QStringLiteral("Über Sievegate"),
         QStringLiteral("Gut"),
         QStringLiteral("Mehr"),
         {"Danksagungen...", "Entfernen...", "Lizenz..."}},
        {"the name first",
         "{About %s}%s Hakk\xC4\xB1nda\r\n",
         QStringLiteral("Sievegate Hakkında"),
         QStringLiteral("OK"),
         QStringLiteral("Info"),
         {"Acknowledgements...", "How to uninstall...", "License..."}},
        {"a caption without the name",
         "{About %s}\xC3\x9C"
         "ber das Programm\r\n",
         QStringLiteral("Über das Programm"),
         QStringLiteral("OK"),
         QStringLiteral("Info"),
         {"Acknowledgements...", "How to uninstall...", "License..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The later cases translate only the caption and expect "OK" and "Info" again after the
        // full translation. A text that is missing from the new file must fall back to English and
        // not keep its earlier translation.
        loadLanguage(c.lines);
        EXPECT_EQ(m_window->windowTitle(), c.caption);
        EXPECT_EQ(part<QPushButton>("okButton")->text(), c.ok);
        EXPECT_EQ(part<QPushButton>("infoButton")->text(), c.info);
        EXPECT_EQ(menuCaptions(part<QMenu>("infoMenu")), c.menu);
        // The product label and the credit are never translated.
        EXPECT_EQ(part<QLabel>("productLabel")->text(), QStringLiteral("Sievegate 1.3"));
        // Only the beginning is compared; PartsSitWhereTheyBelong checks the full text.
        EXPECT_TRUE(part<QLabel>("countryCreditLabel")->text().startsWith("Country data: "));
    }
}

TEST_F(AboutWindowTest, LicenseOpensTheFileBesideTheProgramInTheViewer) {
    const std::string license = m_program.write("license.txt", "Terms.\r\n");
    UrlRecorder viewer;
    // No box is expected. If one came up, it would be answered and recorded, so the test would
    // fail below instead of hanging on it.
    BoxAnswerer answerer(QMessageBox::Ok);
    part<QAction>("licenseAction")->trigger();
    // The viewer is handed a file URL, not a bare path.
    EXPECT_EQ(viewer.opened, QStringList{QUrl::fromLocalFile(fromUtf8(license)).toString()});
    EXPECT_TRUE(answerer.seen.isEmpty());
}

TEST_F(AboutWindowTest, LicenseMissingShowsFileNotFound) {
    struct Case {
        const char* name;
        std::string lines; // of the language file; none when empty
        // The path then exists but isn't a file, which must count as missing.
        bool folderInItsPlace;
        QString title, text;
    } cases[] = {
        {"no file", "", false, QStringLiteral("License"), QStringLiteral("File not found!")},
        {"a folder of that name", "", true, QStringLiteral("License"),
         QStringLiteral("File not found!")},
        {"translated", "{License}Lizenz\r\n{File not found!}Datei nicht gefunden!\r\n", false,
         QStringLiteral("Lizenz"), QStringLiteral("Datei nicht gefunden!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing a file below "license.txt" makes that name a folder. Nothing in the loop removes
        // it again, so the case without any such entry has to come first.
        if (c.folderInItsPlace)
            m_program.write("license.txt/inside", "");
        if (!c.lines.empty())
            loadLanguage(c.lines);
        UrlRecorder viewer;
        // Must be made before the trigger, since the message box holds up the action until it is
        // answered.
        BoxAnswerer answerer(QMessageBox::Ok);
        part<QAction>("licenseAction")->trigger();

        // Fatal on failure, because front() needs an element.
        ASSERT_EQ(answerer.seen.size(), 1);
        const BoxAnswerer::Seen& box = answerer.seen.front();
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        // OK is the only button, so the user has nothing to choose.
        EXPECT_EQ(box.captions.keys(), QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        EXPECT_TRUE(viewer.opened.isEmpty());
        EXPECT_FALSE(m_window.isNull()); // the window stays open
    }
}

TEST_F(AboutWindowTest, LinksOpenTheMakersPages) {
    UrlRecorder browser;
    // One recorder collects all three addresses, so the expected list follows the order of these
    // actions.
    part<QAction>("acknowledgementsAction")->trigger();
    part<QAction>("uninstallAction")->trigger();
    QTest::mouseClick(part<QLabel>("makerLink"), Qt::LeftButton);
    // Pages of the site whose home page the link names.
    const QString home = part<QLabel>("makerLink")->toolTip();
    // The paths below are appended without a slash of their own, so the home address has to end
    // with one.
    ASSERT_TRUE(home.endsWith(QLatin1Char('/')));
    EXPECT_EQ(browser.opened,
              (QStringList{home + "blog/credits-and-acknowledgements/",
                           home + "blog/how-to-uninstall-kestran-software/", home}));
}

TEST_F(AboutWindowTest, InfoOpensItsMenuAtTheButtonsBottomLeft) {
    auto* info = part<QPushButton>("infoButton");
    auto* menu = part<QMenu>("infoMenu");
    // Set only from inside the open menu, so a menu that never opens leaves it false and fails the
    // test.
    bool shown = false;
    QPoint shownAt;
    // The menu waits until it closes: look at it, then close it, from inside.
    QTimer::singleShot(0, menu, [&] {
        shown = menu->isVisible();
        shownAt = menu->pos();
        menu->close();
    });
    // Returns once the menu has closed, so both values are filled in by the time they are checked.
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_TRUE(shown);
    // The menu's position is in screen coordinates, so the button's lower left corner is mapped to
    // the screen too.
    EXPECT_EQ(shownAt, info->mapToGlobal(QPoint(0, info->height())));
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(AboutWindowTest, DoubleClicksSlideTheContentAwayAndBack) {
    auto* content = part<QWidget>("contentPanel");
    auto* hiddenPanel = part<QWidget>("hiddenPicturePanel");
    auto* icon = part<QLabel>("programIcon");
    auto* picture = part<QLabel>("hiddenPicture");
    auto* slide = part<QTimer>("slideTimer");
    // The point (4, 4) is in the target's own coordinates and lies inside the 32 by 32 icon as
    // well as the picture. The release completes the click, so no button counts as held
    // afterwards.
    const auto doubleClick = [](QWidget* target) {
        sendMouse(target, QEvent::MouseButtonDblClick, Qt::LeftButton,
                  target->mapToGlobal(QPoint(4, 4)));
        sendMouse(target, QEvent::MouseButtonRelease, Qt::LeftButton,
                  target->mapToGlobal(QPoint(4, 4)));
    };

    doubleClick(icon);
    EXPECT_TRUE(hiddenPanel->isVisible());
    EXPECT_TRUE(slide->isActive());
    EXPECT_EQ(slide->interval(), 5);

    // While it slides, neither double-click does anything.
    const int x = content->x();
    // From here to the second comparison with x nothing may wait or run the event loop: a tick of
    // the slide timer in between would move the content and fail the check.
    doubleClick(picture);
    EXPECT_TRUE(hiddenPanel->isVisible());
    EXPECT_EQ(content->x(), x);
    doubleClick(icon);
    EXPECT_EQ(content->x(), x);

    // Five pixels a tick until the content has passed the right edge.
    ASSERT_TRUE(waitFor([&] { return !slide->isActive(); }, 10000));
    // The content starts at 48 and moves by 5, so it is at 48 + 5n. The first such position past
    // 446 is 448, after 80 ticks, and there the slide stops. At 5 ms a tick that is under half a
    // second, far from the limit above.
    EXPECT_GT(content->x(), 446);
    EXPECT_LE(content->x(), 446 + 5);
    EXPECT_EQ((content->x() - 48) % 5, 0);
    EXPECT_EQ(content->y(), 42);

    // The way back has no slide: position, panel and timer are checked right after the
    // double-click, without a wait.
    doubleClick(picture);
    EXPECT_FALSE(hiddenPanel->isVisible());
    EXPECT_EQ(content->pos(), QPoint(48, 42));
    EXPECT_FALSE(slide->isActive());
}

TEST_F(AboutWindowTest, SurfaceDragsTheWindowExceptWithTheRightButton) {
    struct Case {
        const char* part; // object name; the window itself for "aboutWindow"
        // Held during the press and the moves. The left and middle buttons drag, the right one
        // doesn't.
        Qt::MouseButton button;
        bool moves;
    } cases[] = {
        {"aboutWindow", Qt::LeftButton, true},    {"contentPanel", Qt::LeftButton, true},
        {"productLabel", Qt::LeftButton, true},   {"logo", Qt::MiddleButton, true},
        {"programIcon", Qt::LeftButton, true},    {"hiddenPicture", Qt::LeftButton, true},
        {"productLabel", Qt::RightButton, false}, {"aboutWindow", Qt::RightButton, false},
        {"makerLink", Qt::LeftButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.button));
        // The window is taken directly, because the name lookup is for its parts.
        QWidget* target =
            qstrcmp(c.part, "aboutWindow") == 0 ? m_window.data() : part<QWidget>(c.part);
        const QPoint before = m_window->pos();
        // Screen coordinates, fixed before the first move. A point relative to the target would
        // shift along with the window being dragged.
        const QPoint from = target->mapToGlobal(QPoint(2, 2));
        sendMouse(target, QEvent::MouseButtonPress, c.button, from);
        sendMouse(target, QEvent::MouseMove, c.button, from + QPoint(30, 20));
        // The second move shows that the window follows the distance from the press. Adding up
        // both distances would give (55, 60) instead of (25, 40).
        sendMouse(target, QEvent::MouseMove, c.button, from + QPoint(25, 40));
        sendMouse(target, QEvent::MouseButtonRelease, c.button, from + QPoint(25, 40));
        // After the release, moving the mouse drags nothing.
        sendMouse(target, QEvent::MouseMove, Qt::NoButton, from + QPoint(90, 90));
        settle();
        // Measured from the position at the start of this case, so what earlier cases moved
        // doesn't count.
        EXPECT_EQ(m_window->pos() - before, c.moves ? QPoint(25, 40) : QPoint(0, 0));
    }
}

TEST_F(AboutWindowTest, OkAndEscapeCloseTheWindow) {
    struct Case {
        const char* button;
        // Escape is sent to each button in turn, as the key must close the window whichever of
        // them has the focus.
        bool click; // else Escape on the button
    } cases[] = {{"okButton", true}, {"okButton", false}, {"infoButton", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.click ? " click" : " Escape"));
        // The case before has destroyed its window, so each one needs a new window.
        openWindow();
        auto* button = part<QPushButton>(c.button);
        if (c.click)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClick(button, Qt::Key_Escape);
        // It frees itself.
        ASSERT_TRUE(waitFor([&] { return m_window.isNull(); }, 5000));
    }
}

TEST_F(AboutWindowTest, CharactersFallAroundTheContent) {
    const FallingCharacters& characters = m_window->fallingCharacters();
    // The grid of the window's size when it was made.
    EXPECT_EQ(characters.matrixWidth(), m_window->frameGeometry().width() / 8);
    // A cell is 12 pixels high, and a partial row is dropped too: 374 gives 31 rows.
    EXPECT_EQ(characters.matrixHeight(), m_window->frameGeometry().height() / 12);
    // Two drops for each column, so 110 for 55 columns.
    EXPECT_EQ(characters.drops().size(), std::size_t(2 * characters.matrixWidth()));
    EXPECT_EQ(part<QTimer>("animationTimer")->interval(), 50);

    // At 50 ms a frame, five frames take about a quarter of a second. Before that the strip may
    // still have too little in it to judge.
    ASSERT_TRUE(waitFor([&] { return characters.frameCounter() >= 5; }, 10000));
    // The strip left of the content shows green characters on black.
    const QImage shot = m_window->grab().toImage();
    // Black pixels are left out of both counts.
    int green = 0, other = 0;
    // The strip is 48 wide, up to where the content begins. The image is in device pixels, so the
    // width is multiplied by the ratio: at 2 the loop covers 96 columns.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < 48 * shot.devicePixelRatio(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            if (pixel == Qt::black)
                continue;
            // Green only has to be as strong as red and blue, so shades that tend to white pass as
            // well as pure green.
            if (pixel.green() >= pixel.red() && pixel.green() >= pixel.blue())
                ++green;
            else
                ++other;
        }
    // Needed beside the next check, which an all-black strip would pass.
    EXPECT_GT(green, 0);
    EXPECT_EQ(other, 0);
}

} // namespace sievegate
