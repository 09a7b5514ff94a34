#pragma once

#include <QMap>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace sievegate {

// Answers every message box that opens while it lives, so that a test never
// blocks on one, and records what each box showed.
class BoxAnswerer : public QObject {
    Q_OBJECT
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer);

    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMap<QMessageBox::StandardButton, QString> captions; // of each button
    };
    QList<Seen> seen;

private:
    void poll();

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

} // namespace sievegate
