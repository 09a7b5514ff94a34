/*
 * Resolves a redirect's Location against the address that was asked for. The fragment is cut
 * first, then the forms are tried from the most complete to the least: own scheme, own host,
 * nothing, query alone, path. Only the path forms go through the removal of dot segments.
 */
#include "engine/fetch/redirecttarget.h"

#include "engine/platform/blanktext.h"
#include "engine/probe/probeurl.h"

#include <cctype>
#include <vector>

namespace sievegate {

namespace {

// A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool hasScheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (char c : text.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

// The path with its "." and ".." segments taken out (RFC 3986, 5.2.4).
std::string withoutDotSegments(std::string_view path) {
    // "/a/b/../c" keeps a and b, drops b at "..", then adds c: "/a/c". A ".." with nothing left to
    // drop is ignored, so the path can't climb above the root.
    std::vector<std::string_view> kept;
    std::size_t start = 1; // the path starts with "/"
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment = path.substr(start, slash - start);
        const bool last = slash == std::string_view::npos;
        if (segment == "..") {
            if (!kept.empty())
                kept.pop_back();
            // A final "." or ".." names a directory, so an empty segment keeps the closing slash:
            // "/a/b/.." becomes "/a/".
            if (last)
                kept.push_back({});
        } else if (segment == ".") {
            if (last)
                kept.push_back({});
        } else {
            kept.push_back(segment);
        }
        if (last)
            break;
        start = slash + 1;
    }
    std::string out;
    for (std::string_view segment : kept) {
        out += '/';
        out += segment;
    }
    return out.empty() ? "/" : out;
}

} // namespace

std::string redirectTarget(const ProbeUrl& base, std::string_view location) {
    location = trimBlanks(location);
    if (const std::size_t hash = location.find('#'); hash != std::string_view::npos)
        location = location.substr(0, hash);
    if (hasScheme(location))
        return std::string(location);
    const std::string scheme = base.https ? "https:" : "http:";
    // Has to come before the path case, which "//host/x" would match with its first slash.
    if (location.starts_with("//"))
        return scheme + std::string(location);

    const std::string origin = scheme + "//" + base.authority();
    const std::string_view basePath =
        std::string_view(base.target).substr(0, base.target.find('?'));
    if (location.empty())
        return origin + base.target;
    if (location.front() == '?')
        return origin + std::string(basePath) + std::string(location);

    const std::size_t queryStart = location.find('?');
    // Set aside so that dots in the query, as in "x?p=../y", are not taken for path segments.
    const std::string_view query =
        queryStart == std::string_view::npos ? std::string_view() : location.substr(queryStart);
    const std::string_view path = location.substr(0, queryStart);
    std::string merged;
    if (path.starts_with('/'))
        merged = path;
    else
        merged = std::string(basePath.substr(0, basePath.rfind('/') + 1)) + std::string(path);
    return origin + withoutDotSegments(merged) + std::string(query);
}

} // namespace sievegate
