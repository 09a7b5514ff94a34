#include "engine/export/rowsortkeys.h"

#include "engine/platform/asciicase.h"

#include <algorithm>

namespace sievegate {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where the run of digits that starts at from ends.
std::size_t digitsEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && isDigit(text[from]))
        ++from;
    return from;
}

// Statuses in the order of their captions: "Failed", "Not Checked", "Success".
std::uint64_t statusRank(RowStatus status) {
    switch (status) {
    case RowStatus::Failed:
        return 0;
    case RowStatus::NotChecked:
        return 1;
    case RowStatus::Success:
        return 2;
    }
    return 1;
}

} // namespace

void appendNaturalSortKey(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!isDigit(text[i])) {
            std::size_t end = i + 1;
            while (end < text.size() && !isDigit(text[end]))
                ++end;
            const std::size_t at = out.size();
            out.append(text.substr(i, end - i));
            for (std::size_t k = at; k < out.size(); ++k)
                out[k] = asciiLower(out[k]);
            i = end;
            continue;
        }
        const std::size_t end = digitsEnd(text, i);
        while (i + 1 < end && text[i] == '0')
            ++i;
        // Numbers of more than 255 digits all count as 255 digits long: still
        // a total order, if not by value, for lines that are no addresses.
        out.push_back('0');
        out.push_back(static_cast<char>(std::min<std::size_t>(end - i, 255)));
        out.append(text.substr(i, end - i));
        i = end;
    }
}

int naturalCompare(std::string_view a, std::string_view b) {
    std::string aKey;
    std::string bKey;
    appendNaturalSortKey(aKey, a);
    appendNaturalSortKey(bKey, b);
    const int order = aKey.compare(bKey);
    const int bytes = order != 0 ? order : a.compare(b);
    return (bytes > 0) - (bytes < 0);
}

RowSortKeys::RowSortKeys(RowSortColumn column) : m_column(column) {}

void RowSortKeys::reserve(std::size_t rows) {
    m_keys.reserve(rows);
    // Generous: pages of the reserve that no key reaches are never given
    // memory, while a text that outgrows it is copied whole at once. A caption
    // such as "socks5://203.0.113.254:65535" makes a key of about 40 bytes.
    if (byText())
        m_texts.reserve(rows * 64);
}

bool RowSortKeys::byText() const {
    return m_column == RowSortColumn::Entry || m_column == RowSortColumn::Error ||
           m_column == RowSortColumn::ExitAddress || m_column == RowSortColumn::Country;
}

void RowSortKeys::addText(Key& key, std::string_view text) {
    key.empty = text.empty();
    const std::size_t start = m_texts.size();
    appendNaturalSortKey(m_texts, text);
    key.textStart = static_cast<std::uint32_t>(start);
    key.textLength = static_cast<std::uint32_t>(m_texts.size() - start);
}

void RowSortKeys::add(std::uint32_t position, const ExportRow& row) {
    Key key;
    key.position = position;
    const ProxyFacts* facts = row.facts;
    switch (m_column) {
    case RowSortColumn::Entry:
        m_caption.clear();
        row.entry.appendCaption(m_caption);
        addText(key, m_caption);
        break;
    case RowSortColumn::Status:
        key.number = statusRank(row.status);
        break;
    case RowSortColumn::Error:
        addText(key, row.error);
        break;
    case RowSortColumn::Latency:
        key.empty = !facts || facts->latency() < 0;
        key.number = key.empty ? 0 : static_cast<std::uint64_t>(facts->latency());
        break;
    case RowSortColumn::ExitAddress:
        addText(key, facts ? std::string_view(facts->exitAddress) : std::string_view());
        break;
    case RowSortColumn::Anonymity:
        // Unknown below Transparent, as the grades go.
        key.empty = !facts;
        key.number = facts ? static_cast<std::uint64_t>(facts->anonymity) : 0;
        break;
    case RowSortColumn::Country:
        addText(key, facts ? std::string_view(facts->country) : std::string_view());
        break;
    case RowSortColumn::Uptime: {
        // The share in millionths, so that 9/10 and 18/20 sort as equal.
        const int checks = row.history ? row.history->recent.count() : 0;
        key.empty = checks == 0;
        key.number = key.empty ? 0
                               : static_cast<std::uint64_t>(row.history->recent.worked()) *
                                     1000000 / static_cast<std::uint64_t>(checks);
        break;
    }
    case RowSortColumn::LastWorking:
        key.empty = !row.history || !row.history->lastWorking;
        key.number = key.empty ? 0 : static_cast<std::uint64_t>(*row.history->lastWorking);
        break;
    }
    m_keys.push_back(key);
}

std::vector<std::uint32_t> RowSortKeys::sortedPositions(bool descending) && {
    const bool byText = this->byText();
    const std::string_view texts = m_texts;
    // Texts of one list often begin alike ("http://192.168."): what they all
    // share is left out, and the next eight bytes, big-endian, decide most
    // comparisons as one number.
    std::size_t shared = 0;
    if (byText) {
        const Key* first = nullptr;
        for (const Key& key : m_keys) {
            if (key.empty)
                continue;
            if (!first) {
                first = &key;
                shared = key.textLength;
                continue;
            }
            std::size_t same = 0;
            const std::size_t most = std::min<std::size_t>(shared, key.textLength);
            while (same < most && texts[first->textStart + same] == texts[key.textStart + same])
                ++same;
            shared = same;
        }
        for (Key& key : m_keys) {
            key.number = 0;
            for (std::size_t i = shared; i < shared + 8; ++i)
                key.number =
                    key.number << 8 |
                    (i < key.textLength ? static_cast<unsigned char>(texts[key.textStart + i])
                                        : 0u);
        }
    }
    const auto textOf = [&](const Key& key) {
        return texts.substr(key.textStart + shared, key.textLength - shared);
    };
    // Keys of equal value keep the order of their positions, in either
    // direction; the positions are unique, so a plain sort is stable enough.
    std::sort(m_keys.begin(), m_keys.end(), [&](const Key& a, const Key& b) {
        if (a.empty != b.empty)
            return b.empty;
        if (!a.empty) {
            int order = 0;
            if (a.number != b.number)
                order = a.number < b.number ? -1 : 1;
            else if (byText && (a.textLength > shared + 8 || b.textLength > shared + 8))
                order = textOf(a).compare(textOf(b));
            if (order != 0)
                return descending ? order > 0 : order < 0;
        }
        return a.position < b.position;
    });
    std::vector<std::uint32_t> positions;
    positions.reserve(m_keys.size());
    for (const Key& key : m_keys)
        positions.push_back(key.position);
    return positions;
}

} // namespace sievegate
