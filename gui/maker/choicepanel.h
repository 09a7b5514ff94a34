#pragma once

#include <QFrame>

class QIcon;
class QLabel;

namespace sievegate {

// One of the feedback dialog's two choices: a raised panel with a picture and a
// caption, chosen with the mouse (a click on the picture counts as one on the
// panel). Selected, it shows the highlight colours and a lowered bevel.
class ChoicePanel : public QFrame {
    Q_OBJECT
public:
    ChoicePanel(const QIcon& picture, const QString& caption, QWidget* parent);

    QString caption() const;
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* m_caption = nullptr;
    bool m_selected = false;
};

} // namespace sievegate
