#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

namespace sievegate::testsupport {

// The part of a window with this object name and type. A missing part throws,
// which fails the test that asked for it with the name in the message.
template <class T> T* namedChild(const QObject* window, const char* name) {
    T* child = window->findChild<T*>(QLatin1String(name));
    if (!child)
        throw std::logic_error("no part named \"" + std::string(name) + "\" in \"" +
                               window->objectName().toStdString() + "\"");
    return child;
}

} // namespace sievegate::testsupport
