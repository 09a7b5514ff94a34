// List files in the window: loading with one insertion, and dropped files.
#include "tests/gui/main/mainwindowfixture.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

#include "engine/list/listfiles.h"

namespace sievegate {

namespace {

// Drops files onto the window the way the desktop does; the load runs after.
void dropFiles(QWidget* target, const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls.push_back(QUrl::fromLocalFile(file));
    data.setUrls(urls);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_TRUE(drop.isAccepted());
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(MainWindowTest, LoadingAFileIsOneInsertion) {
    m_window->appendLine(QStringLiteral("192.0.2.1"));
    const QString file = writeFile("list.txt", "192.0.2.7:3128\n\nsocks5://192.0.2.8:1080\r\n");
    QSignalSpy inserted(m_window->model(), &QAbstractItemModel::rowsInserted);
    m_window->loadListFile(file);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 4);
    EXPECT_EQ(inserted[0][2].toInt(), 12);
    EXPECT_EQ(m_window->model()->rowCount(), 13);
    EXPECT_EQ(captions().back(), "socks5://192.0.2.8:1080");

    // An empty file announces nothing; a missing one throws and adds nothing.
    m_window->loadListFile(writeFile("empty.txt", ""));
    EXPECT_THROW(m_window->loadListFile(m_folder.filePath("missing.txt")), ListFileError);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(m_window->model()->rowCount(), 13);
}

TEST_F(MainWindowTest, DroppedFilesLoadInOrderWithTheirFullNames) {
    // A full name far beyond 255 characters, each folder name within the limit.
    QString folder = m_folder.path();
    for (int i = 0; i < 3; ++i) {
        folder += QLatin1Char('/') + QString(100, QLatin1Char('a' + i));
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    const QString longName = folder + QStringLiteral("/long.txt");
    {
        QFile file(longName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("socks4://192.0.2.3:1\n");
    }
    ASSERT_GT(longName.size(), 300);
    const QString first = writeFile("1.txt", "socks4://192.0.2.1:1\n");
    const QString second = writeFile("2.txt", "socks4://192.0.2.2:1\n");

    dropFiles(m_window.get(), {first, longName, second});
    waitForLoads();
    EXPECT_TRUE(m_driver.messages.isEmpty()) << m_driver.messages.join('\n').toStdString();
    EXPECT_EQ(captions(), (std::vector<std::string>{"socks4://192.0.2.1:1", "socks4://192.0.2.3:1",
                                                    "socks4://192.0.2.2:1"}));
}

TEST_F(MainWindowTest, FailingDroppedFileIsReportedAndEndsTheDrop) {
    const QString first = writeFile("1.txt", "socks4://192.0.2.1:1\n");
    const QString third = writeFile("3.txt", "socks4://192.0.2.3:1\n");
    const struct {
        const char* what;
        QString name;
    } failures[] = {
        {"missing file", m_folder.filePath("gone.txt")},
        {"folder", m_folder.path()},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        clearList();
        m_driver.messages.clear();
        dropFiles(m_window.get(), {first, failure.name, third});
        waitForLoads();
        ASSERT_EQ(m_driver.messages.size(), 1);
        EXPECT_TRUE(m_driver.messages[0].contains(failure.name))
            << m_driver.messages[0].toStdString();
        // The file before the failure stays loaded; the one after it is not loaded.
        EXPECT_EQ(captions(), (std::vector<std::string>{"socks4://192.0.2.1:1"}));
    }
    // The program carries on: the window still takes files.
    dropFiles(m_window.get(), {third});
    waitForLoads();
    EXPECT_EQ(m_window->model()->rowCount(), 2);
}

} // namespace sievegate
