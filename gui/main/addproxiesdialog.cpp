/*
 * Collects lines of text in a box and hands them to whoever is connected to linesAdded, without
 * looking at what they contain. The constructor builds the whole dialog and places it on the
 * screen; after that only the buttons and Esc drive it. "Add" emits the lines and then closes,
 * while "Cancel" just closes, and closing deletes the dialog.
 */
#include "gui/main/addproxiesdialog.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace sievegate {

namespace {
constexpr int clientWidth = 635;
constexpr int clientHeight = 299;
constexpr int panelHeight = 38;
constexpr int gap = 3;
constexpr int fontPixelSize = 11; // 8 points at 96 dots per inch
} // namespace

AddProxiesDialog::AddProxiesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("addProxiesDialog"));
    // The dialog must be created with new, and a pointer to it is not valid after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Add Proxy Servers"));
    setModal(false);
    QFont dialogFont = font();
    dialogFont.setPixelSize(fontPixelSize);
    setFont(dialogFont);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* linesHolder = new QWidget(this);
    auto* linesLayout = new QVBoxLayout(linesHolder);
    linesLayout->setContentsMargins(gap, gap, gap, 0);
    m_linesEdit = new QPlainTextEdit(linesHolder);
    m_linesEdit->setObjectName(QStringLiteral("linesEdit"));
    m_linesEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_linesEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_linesEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab would otherwise be typed into the text, and the keyboard could not reach the buttons
    // with it.
    m_linesEdit->setTabChangesFocus(true);
    linesLayout->addWidget(m_linesEdit);
    layout->addWidget(linesHolder, 1);

    auto* buttonPanel = new QWidget(this);
    buttonPanel->setObjectName(QStringLiteral("buttonPanel"));
    // The 32-pixel buttons and a gap of 3 above and below fill the 38 pixels exactly.
    buttonPanel->setFixedHeight(panelHeight);
    auto* row = new QHBoxLayout(buttonPanel);
    row->setContentsMargins(gap, gap, gap, gap);
    row->setSpacing(gap);
    row->addStretch(1);
    auto* addButton = new QPushButton(QStringLiteral("Add"), buttonPanel);
    addButton->setObjectName(QStringLiteral("addLinesButton"));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), buttonPanel);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton* button : {addButton, cancelButton}) {
        button->setFixedSize(100, 32);
        // Enter belongs to the text box: it starts a new line, never "Add".
        button->setAutoDefault(false);
        button->setDefault(false);
        row->addWidget(button);
    }
    layout->addWidget(buttonPanel);

    // Esc, in the text box or anywhere in the dialog, rejects it like "Cancel".
    connect(addButton, &QPushButton::clicked, this, &AddProxiesDialog::addLines);
    connect(cancelButton, &QPushButton::clicked, this, &AddProxiesDialog::close);

    resize(clientWidth, clientHeight);
    // This follows resize() because rect() must have its final size. On a free area of 1920 by
    // 1040 at (0, 0), (959, 519) less (317, 149) puts the dialog at (642, 370).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_linesEdit->setFocus();
}

QStringList AddProxiesDialog::inputLines(const QString& text) {
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\n\nb\n" splits into "a", "", "b" and "", and loses only the last; "\n" alone leaves one
    // empty line.
    if (lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

void AddProxiesDialog::addLines() {
    // The signal goes out before close() starts the deletion. An empty box emits an empty list, so
    // receivers must accept one.
    emit linesAdded(inputLines(m_linesEdit->toPlainText()));
    close();
}

} // namespace sievegate
