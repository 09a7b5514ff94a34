/*
 * Builds the message once in the constructor, so what() can return it without allocating.
 */
#include "engine/info/oserror.h"

namespace sievegate {

OSError::OSError(int code)
    : std::system_error(code, std::system_category()),
      m_message("System Error. Code: " + std::to_string(code) + ". " +
                std::system_category().message(code)) {}

} // namespace sievegate
