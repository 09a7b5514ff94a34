/*
 * Stores each distinct text once and numbers it by its position in m_texts, with m_ids leading
 * from views of the stored texts back to the numbers.
 */
#include "engine/list/errortexts.h"

namespace sievegate {

// Copied views would still point into the strings of other, so the index is built anew over this
// object's own.
ErrorTexts::ErrorTexts(const ErrorTexts& other) : m_texts(other.m_texts) {
    m_ids.clear();
    for (std::size_t id = 0; id < m_texts.size(); ++id)
        m_ids.emplace(std::string_view(m_texts[id]), static_cast<Id>(id));
}

ErrorTexts& ErrorTexts::operator=(const ErrorTexts& other) {
    if (this != &other)
        *this = ErrorTexts(other);
    return *this;
}

ErrorTexts::Id ErrorTexts::idOf(std::string_view text) {
    if (auto found = m_ids.find(text); found != m_ids.end())
        return found->second;
    const Id id = static_cast<Id>(m_texts.size());
    // The key has to view the kept string, since the bytes behind text may not last.
    const std::string& kept = m_texts.emplace_back(text);
    m_ids.emplace(std::string_view(kept), id);
    return id;
}

void ErrorTexts::clear() {
    m_ids.clear();
    m_texts.clear();
    // The empty text takes position 0 again and is known by the id none.
    m_texts.emplace_back();
    m_ids.emplace(std::string_view(), none);
}

} // namespace sievegate
