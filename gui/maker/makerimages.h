#pragma once

#include <QIcon>

namespace sievegate::makerimages {

// The pictures of the notice and the feedback dialog: "close", "like", "dislike".
QIcon picture(const char* name);

} // namespace sievegate::makerimages
