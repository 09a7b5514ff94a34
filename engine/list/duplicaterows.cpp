/*
 * Reduces each proxy entry to one text key and finds repeats by looking the keys up in a hash set.
 * A row is a duplicate when an earlier row has put its key there, so the first row of a kind is
 * not reported.
 */
#include "engine/list/duplicaterows.h"

#include "engine/platform/asciicase.h"

#include <string>
#include <unordered_set>

namespace sievegate {

namespace {

// The proxy an entry names, as one text: fields end with a NUL, which no
// field of a list line holds.
void appendIdentity(std::string& out, const ProxyEntry& entry) {
    const std::optional<Protocol> protocol = entry.protocol();
    // Always one character, so no NUL is needed to set it apart from the host.
    out.push_back(protocol ? static_cast<char>('A' + static_cast<int>(*protocol)) : '-');
    const ProxyFields fields = entry.fields();
    for (char c : fields.host)
        out.push_back(asciiLower(c));
    out.push_back('\0');
    // At least one character stays: "0080" becomes "80" and "000" becomes "0".
    std::string_view port = fields.port;
    while (port.size() > 1 && port.front() == '0')
        port.remove_prefix(1);
    out.append(port);
    out.push_back('\0');
    out.append(fields.username);
    out.push_back('\0');
    out.append(fields.password);
}

} // namespace

std::string proxyIdentity(const ProxyEntry& entry) {
    std::string identity;
    appendIdentity(identity, entry);
    return identity;
}

std::vector<std::size_t> duplicateRowPositions(const ProxyList& list) {
    std::unordered_set<std::string> seen;
    seen.reserve(list.size());
    std::vector<std::size_t> duplicates;
    std::string identity;
    for (std::size_t position = 0; position < list.size(); ++position) {
        identity.clear();
        appendIdentity(identity, list.at(position).entry);
        // insert() reports false for a key already there: equal rows at 0, 2 and 5 give 2 and 5.
        if (!seen.insert(identity).second)
            duplicates.push_back(position);
    }
    return duplicates;
}

} // namespace sievegate
