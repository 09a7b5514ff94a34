/*
 * Lays out a picture beside a centred caption and shows the selected state by bevel and palette. A
 * left press only emits clicked: the panel doesn't select itself, so its owner has to answer with
 * setSelected.
 */
#include "gui/maker/choicepanel.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>

namespace sievegate {

ChoicePanel::ChoicePanel(const QIcon& picture, const QString& caption, QWidget* parent)
    : QFrame(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QFont big = font();
    big.setPixelSize(16);
    setFont(big);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("choicePicture"));
    image->setPixmap(picture.pixmap(32, 32));
    image->setFixedSize(32, 32);
    row->addWidget(image);
    m_caption = new QLabel(caption, this);
    m_caption->setObjectName(QStringLiteral("choiceCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    row->addWidget(m_caption, 1);
    // Gives the panel its raised bevel and button colours, which are set nowhere else.
    setSelected(false);
}

QString ChoicePanel::caption() const {
    return m_caption->text();
}

void ChoicePanel::setSelected(bool selected) {
    m_selected = selected;
    setFrameStyle(QFrame::Panel | (selected ? QFrame::Sunken : QFrame::Raised));
    // The panel's own colours; the style draws only its border.
    QPalette colours = parentWidget() ? parentWidget()->palette() : palette();
    // Based on the parent's palette because the panel's own is overwritten here: once selected,
    // its WindowText is the highlighted text colour, and deselecting would keep that.
    colours.setColor(QPalette::Window,
                     colours.color(selected ? QPalette::Highlight : QPalette::Button));
    colours.setColor(QPalette::WindowText,
                     colours.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    setPalette(colours);
}

void ChoicePanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit clicked();
    event->accept();
}

} // namespace sievegate
