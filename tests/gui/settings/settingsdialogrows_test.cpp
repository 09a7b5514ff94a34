// The settings dialog's rows for the expected text and the country database.
#include "tests/gui/settings/settingsdialogfixture.h"

#include <QFileDialog>
#include <QLabel>

#include <utility>

#include "tests/gui/support/modaldriver.h"

namespace sievegate {

namespace {

// Positions are compared with other parts of the dialog rather than with fixed coordinates, so the
// whole group may move as long as its spacing and alignment stay.
TEST_F(SettingsDialogTest, ExpectedTextAndCountryDatabaseRowsFollowParallelChecks) {
    SettingsValues values;
    values.expectedText = "It works.";
    values.geoDatabase = "/usr/share/GeoIP/GeoLite2-Country.mmdb";
    replaceSettings(values);
    SettingsDialog* dialog = openDialog();

    // Rows 32 pixels apart under "Parallel checks:", their boxes where the
    // text rows above have theirs; the database's box leaves room for "...".
    const int row = 32;
    const QPoint parallelChecks = namedChild<QLabel>(dialog, "parallelChecksLabel")->pos();
    auto* expectedLabel = namedChild<QLabel>(dialog, "expectedTextLabel");
    auto* databaseLabel = namedChild<QLabel>(dialog, "countryDatabaseLabel");
    EXPECT_EQ(expectedLabel->text(), QStringLiteral("Expected text:"));
    EXPECT_EQ(databaseLabel->text(), QStringLiteral("Country database:"));
    EXPECT_EQ(expectedLabel->pos(), parallelChecks + QPoint(0, row));
    EXPECT_EQ(databaseLabel->pos(), parallelChecks + QPoint(0, 2 * row));
    auto* poolLabel = namedChild<QLabel>(dialog, "poolDatabaseLabel");
    EXPECT_EQ(poolLabel->text(), QStringLiteral("Pool database:"));
    EXPECT_EQ(poolLabel->pos(), parallelChecks + QPoint(0, 3 * row));
    // The test URL row is the model for the new rows: the vertical offset between its box and its
    // label has to recur in them.
    const QRect testUrl = lineEdit(dialog, "testUrlEdit")->geometry();
    const int testUrlRow = namedChild<QLabel>(dialog, "testUrlLabel")->y();
    QLineEdit* expected = lineEdit(dialog, "expectedTextEdit");
    QLineEdit* database = lineEdit(dialog, "countryDatabaseEdit");
    QPushButton* choose = button(dialog, "countryDatabaseButton");
    // With the URL label at y 40 and the expected text label at y 200, the box must be the URL box
    // moved down by 160, with the same x, width and height.
    EXPECT_EQ(expected->geometry(), testUrl.translated(0, expectedLabel->y() - testUrlRow));
    // Only y and x are compared here, since this box is narrower than the URL box by the room its
    // button takes.
    EXPECT_EQ(database->y(), testUrl.y() + databaseLabel->y() - testUrlRow);
    EXPECT_EQ(database->x(), testUrl.x());
    EXPECT_EQ(choose->text(), QStringLiteral("..."));
    // Both sides use QRect::right(), which is left + width - 1, so the button has to end in the
    // same pixel column as the URL box.
    EXPECT_EQ(choose->geometry().right(), testUrl.right());
    EXPECT_LT(database->geometry().right(), choose->x());
    EXPECT_EQ(choose->y(), database->y());
    EXPECT_FALSE(expected->toolTip().isEmpty());
    EXPECT_FALSE(database->toolTip().isEmpty());

    EXPECT_EQ(expected->text(), QStringLiteral("It works."));
    EXPECT_EQ(database->text(), QStringLiteral("/usr/share/GeoIP/GeoLite2-Country.mmdb"));

    // Tab: parallel checks, expected text, database, "...", then the buttons.
    const auto nextStop = [](QWidget* from) {
        // The focus chain also holds widgets that Tab passes over, such as labels, so the walk
        // goes on until the policy has the Tab bit. The chain is a ring, so the walk ends as long
        // as one widget in it takes Tab.
        QWidget* next = from->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        return next;
    };
    QWidget* parallelChecksEdit = spinEdit(dialog, "parallelChecksEdit");
    QWidget* afterParallelChecks = nextStop(parallelChecksEdit);
    // Parts inside the parallel checks box may be stops of their own; they are passed over to
    // reach the first stop outside it.
    while (parallelChecksEdit->isAncestorOf(afterParallelChecks))
        afterParallelChecks = nextStop(afterParallelChecks);
    EXPECT_EQ(afterParallelChecks, expected);
    EXPECT_EQ(nextStop(expected), database);
    EXPECT_EQ(nextStop(database), choose);
    QLineEdit* pool = lineEdit(dialog, "poolDatabaseEdit");
    QPushButton* choosePool = button(dialog, "poolDatabaseButton");
    // The pool row is measured against the country database row checked above: the same box and
    // button, 32 pixels lower.
    EXPECT_EQ(pool->geometry(), database->geometry().translated(0, row));
    EXPECT_EQ(choosePool->geometry(), choose->geometry().translated(0, row));
    EXPECT_EQ(nextStop(choose), pool);
    EXPECT_EQ(nextStop(pool), choosePool);
    EXPECT_EQ(nextStop(choosePool), button(dialog, "resetButton"));
}

TEST_F(SettingsDialogTest, OkStoresExpectedTextAndCountryDatabaseOnlyWhenSet) {
    // All three keys are in the file at the start, so a key missing later was taken out by "OK".
    // The file is written once, before the loop, so each case starts from what the one before it
    // saved: the second case has to remove the database and pool names that the first stored, and
    // the fourth has to add the pool name again.
    m_data.write("settings.ini", "[Settings]\r\nExpectedText=old\r\nGeoDatabase=/old.mmdb\r\n"
                                 "PoolDatabase=/old.db\r\n");
    const struct {
        const char* expectedText;
        const char* geoDatabase;
        const char* poolDatabase;
    } cases[] = {
        {"<title>Example Domain</title>", "/data/GeoLite2-Country.mmdb", "/data/pool.db"},
        {" it works ", "", ""}, // blanks are part of the text
        {"", "/data/country.mmdb", ""},
        {"", "", "/data/pool.db"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // The first operand is made a std::string because two plain C strings cannot be joined
        // with +.
        SCOPED_TRACE(std::string(c.expectedText) + " | " + c.geoDatabase + " | " + c.poolDatabase);
        loadSettingsFileFrom(m_data.path());
        // QPointer turns null when the dialog is deleted, which is how the check after "OK" can
        // tell that it is gone.
        QPointer<SettingsDialog> dialog = openDialog();
        retype(lineEdit(dialog, "expectedTextEdit"), QString::fromUtf8(c.expectedText));
        retype(lineEdit(dialog, "countryDatabaseEdit"), QString::fromUtf8(c.geoDatabase));
        retype(lineEdit(dialog, "poolDatabaseEdit"), QString::fromUtf8(c.poolDatabase));
        QTest::mouseClick(button(dialog, "okButton"), Qt::LeftButton);
        // Closing only queues the deletion; settle() runs the deferred deletes, without which the
        // pointer could still be set.
        settle();

        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(currentSettings()->expectedText, c.expectedText);
        EXPECT_EQ(currentSettings()->geoDatabase, c.geoDatabase);
        EXPECT_EQ(currentSettings()->poolDatabase, c.poolDatabase);
        const std::string text = fileText();
        // Key, value and line end are searched for as one string, so a value that lost its blanks
        // does not match: the second case needs "ExpectedText= it works " followed directly by
        // "\r\n".
        for (const auto& [key, value] :
             {std::pair{"ExpectedText=", c.expectedText}, std::pair{"GeoDatabase=", c.geoDatabase},
              std::pair{"PoolDatabase=", c.poolDatabase}}) {
            SCOPED_TRACE(key);
            // An empty value takes its key out of the file.
            if (*value == '\0')
                EXPECT_EQ(text.find(key), std::string::npos) << text;
            else
                EXPECT_NE(text.find(key + std::string(value) + "\r\n"), std::string::npos) << text;
        }
    }
}

TEST_F(SettingsDialogTest, TheDatabaseButtonPutsTheChosenFileIntoItsBox) {
    // The file has to exist, because a QFileDialog that asks for an existing file does not accept
    // a name missing from the disk. Its content plays no part in the checks below.
    const std::string chosen = m_data.write("GeoLite2-Country.mmdb", "not really a database");
    SettingsValues values;
    values.geoDatabase = "/old/country.mmdb";
    replaceSettings(values);
    QPointer<SettingsDialog> dialog = openDialog();
    QLineEdit* database = lineEdit(dialog, "countryDatabaseEdit");

    // The driver answers from a timer, so it and its handler must be in place before the click: a
    // modal dialog running its own event loop keeps the click from returning until something
    // closes it.
    ModalDriver driver;
    QStringList filters;
    QString dialogName;
    const auto record = [&](QFileDialog* fileDialog) {
        // Name and filters are copied out while the file dialog is open, since it may be gone when
        // the checks run.
        dialogName = fileDialog->objectName();
        filters = fileDialog->nameFilters();
    };
    // Cancelled: the box keeps its text.
    driver.fileDialogHandler = [&](QFileDialog* fileDialog) {
        record(fileDialog);
        fileDialog->reject();
    };
    QTest::mouseClick(button(dialog, "countryDatabaseButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(dialogName, QStringLiteral("countryDatabaseDialog"));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("MaxMind database (*.mmdb)"),
                                    QStringLiteral("Any File (*)")}));
    EXPECT_EQ(database->text(), QStringLiteral("/old/country.mmdb"));

    // Chosen: the file's full name, which "OK" then saves.
    driver.fileDialogHandler = [&](QFileDialog* fileDialog) {
        // This is the name box of Qt's own file dialog; a native one has no such child.
        auto* name = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(chosen));
        // accept() is public and virtual in QDialog, so the call through the base still runs
        // QFileDialog's own version.
        static_cast<QDialog*>(fileDialog)->accept(); // QFileDialog::accept is protected
    };
    QTest::mouseClick(button(dialog, "countryDatabaseButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(database->text(), QString::fromStdString(chosen));
    // Closing the file dialog must leave the settings dialog open, as its "OK" button is needed
    // next.
    ASSERT_FALSE(dialog.isNull());
    QTest::mouseClick(button(dialog, "okButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(currentSettings()->geoDatabase, chosen);
    EXPECT_NE(fileText().find("GeoDatabase=" + chosen + "\r\n"), std::string::npos);
}
} // namespace

} // namespace sievegate
