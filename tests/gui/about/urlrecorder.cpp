/*
 * Registers the object with QDesktopServices for the schemes in one table, so that Qt calls its
 * slot open by name, and unregisters the same schemes on destruction.
 */
#include "tests/gui/about/urlrecorder.h"

#include <QDesktopServices>

namespace sievegate {

namespace {
const char* const schemes[] = {"http", "https", "file"};
}

UrlRecorder::UrlRecorder() {
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
}

UrlRecorder::~UrlRecorder() {
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void UrlRecorder::open(const QUrl& url) {
    opened.push_back(url.toString());
}

} // namespace sievegate
