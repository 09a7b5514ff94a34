/*
 * Gathers error messages in one string beside a flag; a blank message changes neither, and
 * clearing resets both.
 */
#include "engine/maker/errorlog.h"

#include "engine/platform/blanktext.h"

namespace sievegate {

void ErrorLog::addError(std::string_view message) {
    if (isBlankText(message))
        return;
    m_hasErrors = true;
    if (!m_text.empty())
        m_text += "\r\r";
    m_text += message;
}

void ErrorLog::clearErrors() {
    m_hasErrors = false;
    m_text.clear();
}

} // namespace sievegate
