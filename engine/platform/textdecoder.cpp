#include "engine/platform/textdecoder.h"

#include "engine/platform/ansicodepage.h"
#include "engine/platform/textconversion.h"

namespace sievegate {

namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

std::string convert(std::string_view bytes, const char* encodingName) {
    std::string out;
    if (!ConvertToUtf8(bytes, encodingName, out))
        throw TextDecodeError(std::string("The encoding ") + encodingName + " is not available.");
    return out;
}

// Decodes a text that starts with a byte-order mark; false when it has none.
bool decodeMarked(std::string_view bytes, std::string& out) {
    // The marked encoding is taken as given: bytes that do not decode become
    // substitution characters rather than an error, since reading the text
    // in another encoding would not help.
    if (bytes.starts_with(utf8Mark)) {
        bytes.remove_prefix(utf8Mark.size());
        out = IsValidUtf8(bytes) ? std::string(bytes) : convert(bytes, "UTF-8");
        return true;
    }
    if (bytes.starts_with("\xFF\xFE")) {
        out = convert(bytes.substr(2), "UTF-16LE");
        return true;
    }
    if (bytes.starts_with("\xFE\xFF")) {
        out = convert(bytes.substr(2), "UTF-16BE");
        return true;
    }
    return false;
}

} // namespace

std::string decodeText(std::string bytes) {
    std::string out;
    if (decodeTextStrictUtf8(bytes, out))
        return out;
    return convert(bytes, CodePageConverterName(UserAnsiCodePage()).c_str());
}

bool decodeTextStrictUtf8(std::string& bytes, std::string& out) {
    // The common marked case keeps its buffer: the mark is cut off in place.
    if (std::string_view(bytes).starts_with(utf8Mark) &&
        IsValidUtf8(std::string_view(bytes).substr(utf8Mark.size()))) {
        bytes.erase(0, utf8Mark.size());
        out = std::move(bytes);
        return true;
    }
    if (decodeMarked(bytes, out))
        return true;
    if (!IsValidUtf8(bytes))
        return false;
    out = std::move(bytes);
    return true;
}

bool decodeUtf8Text(std::string& bytes) {
    if (std::string_view(bytes).starts_with(utf8Mark))
        bytes.erase(0, utf8Mark.size());
    return IsValidUtf8(bytes);
}

} // namespace sievegate
