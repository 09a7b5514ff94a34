// The main window as a user first sees it: caption, menus, buttons and columns.
#include "tests/gui/main/mainwindowfixture.h"

#include <QAction>
#include <QFont>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "gui/main/addproxiesdialog.h"

namespace {

// Captions of a menu's items, "-" for a separator.
QStringList menuCaptions(const QMenu* menu) {
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

} // namespace

TEST_F(MainWindowTest, CaptionIsCompanyAndProduct) {
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("KESTRAN - Sievegate"));
}

TEST_F(MainWindowTest, MenusHoldTheCommandsInOrder) {
    const QList<QAction*> top = m_form->MainMenu1->actions();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), QStringLiteral("File"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("Help"));

    EXPECT_EQ(menuCaptions(m_form->File1), (QStringList{"Clear", "Add...", "Load...", "Save...",
                                                        "-", "Settings...", "-", "Exit"}));
    EXPECT_EQ(menuCaptions(m_form->Help1), (QStringList{"Online Help", "-", "Update Notifications",
                                                        "-", "Send &Feedback...", "&About..."}));
    EXPECT_EQ(menuCaptions(m_form->PopupMenu1),
              (QStringList{"Check", "Show Result", "-", "Copy Proxy Server", "Copy Status",
                           "Copy Error", "-", "Delete", "Delete All"}));

    EXPECT_EQ(m_form->Help2->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(m_form->UpdateNotifications1->isCheckable());
    EXPECT_TRUE(m_form->UpdateNotifications1->isChecked());
    EXPECT_FALSE(m_form->UpdateNotifications1->isEnabled());

    // Items with a picture have one; the pop-up menu has none.
    for (QAction* action :
         {m_form->Clear1, m_form->Add1, m_form->Load1, m_form->Save1, m_form->Settings1,
          m_form->Exit1, m_form->Help2, m_form->SendFeedback1, m_form->About1}) {
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_FALSE(action->icon().isNull());
    }
}

TEST_F(MainWindowTest, ButtonsLineUpFromTheLeft) {
    const QPushButton* buttons[] = {m_form->Button5, m_form->Button1, m_form->Button4,
                                    m_form->Button3, m_form->Button6, m_form->ButtonStart};
    const char* captions[] = {"Clear", "Add", "Load", "Save", "Settings", "Start"};
    int left = -1;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(buttons[i]->text(), QLatin1String(captions[i]));
        EXPECT_EQ(buttons[i]->size(), QSize(85, 32));
        EXPECT_FALSE(buttons[i]->icon().isNull());
        if (left >= 0)
            EXPECT_EQ(buttons[i]->x(), left + 85 + 3);
        left = buttons[i]->x();
    }
    EXPECT_TRUE(m_form->ButtonStart->font().bold());
    EXPECT_FALSE(m_form->Button5->font().bold());
}

TEST_F(MainWindowTest, ListHasThreeColumnsAndSelectsWholeRows) {
    QTableView* list = m_form->ListView1;
    const char* titles[] = {"Proxy Server", "Status", "Error"};
    const int widths[] = {323, 140, 200};
    ASSERT_EQ(m_form->model()->columnCount(), 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(m_form->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QLatin1String(titles[c]));
        EXPECT_EQ(list->horizontalHeader()->sectionSize(c), widths[c]);
    }
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(list->isSortingEnabled());
}

TEST_F(MainWindowTest, NewRowShowsNotCheckedWithItsImage) {
    m_form->appendEntry(QStringLiteral("socks5://192.0.2.7:1080"));
    ProxyListModel* model = m_form->model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("socks5://192.0.2.7:1080"));
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(),
              QStringLiteral("Not Checked"));
    EXPECT_TRUE(model->data(model->index(0, 1), Qt::DecorationRole).isValid());
    EXPECT_EQ(model->data(model->index(0, 2), Qt::DisplayRole).toString(), QString());
}

TEST_F(MainWindowTest, WindowsUseTheSmallDialogFont) {
    // 8 points at 96 dots per inch: the sizes of the controls are made for it.
    EXPECT_EQ(QFontInfo(m_form->font()).pixelSize(), 11);
    EXPECT_EQ(QFontInfo(m_form->ListView1->font()).pixelSize(), 11);
    AddProxiesDialog add(m_form.get());
    EXPECT_EQ(QFontInfo(add.Memo1->font()).pixelSize(), 11);
}
