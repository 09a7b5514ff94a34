#pragma once

#include <QIcon>

namespace sievegate::vendorimages {

// The pictures of the notice and the feedback dialog: "close", "like", "dislike".
QIcon picture(const char* name);

} // namespace sievegate::vendorimages
