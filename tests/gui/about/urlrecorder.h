#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace sievegate {

// Takes the place of the browser and the text viewer while it lives: the
// addresses that the program opens (web pages and local files) are recorded
// instead.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;

    QStringList opened;

public slots:
    void open(const QUrl& url);
};

} // namespace sievegate
