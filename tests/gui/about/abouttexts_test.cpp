// The texts that tell the user what the program is: the names and version that
// the main window and the about window show, read back from the version record
// of the running program file; the link to the maker's home page; the help
// address and the caption pattern.
#include "tests/gui/about/aboutwindowfixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <string>

#include "engine/info/versioninfo.h"
#include "gui/about/captiontext.h"
#include "gui/about/makeraddress.h"
#include "gui/main/mainwindow.h"
#include "tests/gui/about/urlrecorder.h"
#include "tests/gui/support/namedchild.h"
#include "tests/gui/support/waitfor.h"

namespace sievegate {

using testsupport::namedChild;
using testsupport::waitFor;

namespace {

// What the about window showed when the main window's "&About..." opened it.
struct AboutSeen {
    bool opened = false;
    QString caption;
    QString product;
};

AboutSeen openAboutFrom(MainWindow* window) {
    AboutSeen seen;
    QPointer<AboutWindow> about;
    QTimer::singleShot(0, window, [&] {
        about = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
        if (!about)
            return;
        seen.opened = true;
        seen.caption = about->windowTitle();
        seen.product = namedChild<QLabel>(about.data(), "productLabel")->text();
        about->close();
    });
    namedChild<QAction>(window, "aboutAction")->trigger();
    EXPECT_TRUE(waitFor([&] { return about.isNull(); }, 5000)) << "the about window stays";
    return seen;
}

} // namespace

TEST(AboutTextsTest, NameTheRunningProgramAsItsVersionRecordDoes) {
    // The record of this test program's file, as the build wrote it.
    VersionData record;
    readVersionData(programFilePath(), record);
    const FileVersionNumber version = readFileVersion(programFilePath());
    const QString company = QString::fromStdString(record.companyName);
    const QString product = QString::fromStdString(record.productName);
    // The program's identity: the maker and the product it sells.
    EXPECT_EQ(company, QStringLiteral("KESTRAN"));
    EXPECT_EQ(product, QStringLiteral("Sievegate"));

    auto window = std::make_unique<MainWindow>();
    window->show();
    QApplication::setActiveWindow(window.get());
    settle();
    EXPECT_EQ(window->windowTitle(), company + " - " + product);

    const AboutSeen about = openAboutFrom(window.get());
    ASSERT_TRUE(about.opened);
    EXPECT_EQ(about.caption, "About " + product);
    // The version is the major and minor number of the file version only
    // (1.3.0.0 reads 1.3), whatever the release and build numbers are.
    const QString versionText =
        QString::number(version.majorVersion) + "." + QString::number(version.minorVersion);
    EXPECT_EQ(about.product, product + " " + versionText);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Sievegate \\d+\\.\\d+$"))
                    .match(about.product)
                    .hasMatch())
        << about.product.toStdString();
    window.reset();
    settle();
}

TEST_F(AboutWindowTest, MakersLinkShowsTheHomePageWithoutItsScheme) {
    const auto* link = part<QLabel>("makerLink");
    // The hint is the home page's full address: a web address whose path is "/".
    const QUrl home(link->toolTip(), QUrl::StrictMode);
    ASSERT_TRUE(home.isValid()) << link->toolTip().toStdString();
    EXPECT_TRUE(home.scheme() == "https" || home.scheme() == "http") << home.scheme().toStdString();
    EXPECT_FALSE(home.host().isEmpty());
    EXPECT_EQ(home.path(), QStringLiteral("/"));
    EXPECT_FALSE(home.hasQuery());
    EXPECT_FALSE(home.hasFragment());
    // The link reads as the site's address: no scheme, no trailing "/".
    EXPECT_EQ(link->text(), home.authority());

    // Clicking it opens the page its hint names.
    UrlRecorder browser;
    QTest::mouseClick(part<QLabel>("makerLink"), Qt::LeftButton);
    EXPECT_EQ(browser.opened, QStringList{link->toolTip()});
}

TEST(MakerAddressTest, HelpPathIsTheProductNameInLowerCaseWithHyphens) {
    struct Case {
        const char* productName;
        const char* path;
    } cases[] = {
        {"Sievegate", "/help/sievegate/"},
        {"Alpha Beta", "/help/alpha-beta/"},
        {"Alpha   Beta", "/help/alpha---beta/"}, // each blank its own hyphen
        {" Lead and trail ", "/help/-lead-and-trail-/"},
        {"Proxy-Checker 2", "/help/proxy-checker-2/"},
        {"\xC3\x84RGER \xC3\x9C", "/help/\xC3\x84rger-\xC3\x9C/"}, // only A to Z change
        {"", "/help//"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productName);
        EXPECT_EQ(onlineHelpAddress(c.productName), makerAddress() + c.path);
    }
}

TEST(CaptionTextTest, FirstPercentSTakesTheText) {
    struct Case {
        const char* pattern;
        const char* caption;
    } cases[] = {
        {"About %s", "About Sievegate"},
        {"%s Hakk\xC4\xB1nda", "Sievegate Hakk\xC4\xB1nda"},
        {"\xC3\x9C"
         "ber das Programm",
         "\xC3\x9C"
         "ber das Programm"}, // no "%s": no name
        {"", ""},
        {"100%% %s", "100% Sievegate"},
        {"%s and %s", "Sievegate and %s"},
        {"%d %s %", "%d Sievegate %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatWithText(c.pattern, "Sievegate"), c.caption);
    }
}

} // namespace sievegate
