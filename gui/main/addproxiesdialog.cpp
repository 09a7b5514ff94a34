#include "gui/main/addproxiesdialog.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "gui/main/mainwindow.h"

namespace {
constexpr int clientWidth = 635;
constexpr int clientHeight = 299;
constexpr int panelHeight = 38;
constexpr int gap = 3;
constexpr int fontPixelSize = 11; // 8 points at 96 dots per inch
} // namespace

AddProxiesDialog::AddProxiesDialog(MainWindow* appForm) : QDialog(appForm), m_appForm(appForm) {
    setObjectName(QStringLiteral("FormAdd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Add Proxy Servers"));
    setModal(false);
    QFont dialogFont = font();
    dialogFont.setPixelSize(fontPixelSize);
    setFont(dialogFont);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* memoHolder = new QWidget(this);
    auto* memoLayout = new QVBoxLayout(memoHolder);
    memoLayout->setContentsMargins(gap, gap, gap, 0);
    Memo1 = new QPlainTextEdit(memoHolder);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    memoLayout->addWidget(Memo1);
    layout->addWidget(memoHolder, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(panelHeight);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(gap, gap, gap, gap);
    row->setSpacing(gap);
    row->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Add"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton* button : {Button1, Button2}) {
        button->setFixedSize(100, 32);
        // Enter belongs to the text box: it starts a new line, never "Add".
        button->setAutoDefault(false);
        button->setDefault(false);
        row->addWidget(button);
    }
    layout->addWidget(Panel1);

    // Esc, in the text box or anywhere in the dialog, rejects it like "Cancel".
    connect(Button1, &QPushButton::clicked, this, &AddProxiesDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &AddProxiesDialog::Button2Click);

    resize(clientWidth, clientHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Memo1->setFocus();
}

QStringList AddProxiesDialog::memoLines(const QString& text) {
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

void AddProxiesDialog::Button1Click() {
    m_appForm->appendLines(memoLines(Memo1->toPlainText()));
    close();
}

void AddProxiesDialog::Button2Click() {
    close();
}
