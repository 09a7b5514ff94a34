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

} // namespace

std::string decodeText(std::string bytes) {
    std::string out;
    if (decodeTextStrictUtf8(bytes, out))
        return out;
    return convert(bytes, CodePageConverterName(UserAnsiCodePage()).c_str());
}

bool decodeTextStrictUtf8(std::string& bytes, std::string& out) {
    // A byte-order mark decides, and the marked encoding is taken as given:
    // bytes that do not decode become substitution characters rather than an
    // error, since reading the text in another encoding would not help.
    const std::string_view text = bytes;
    if (text.starts_with(utf8Mark)) {
        if (IsValidUtf8(text.substr(utf8Mark.size()))) {
            // The common case keeps its buffer: the mark is cut off in place.
            bytes.erase(0, utf8Mark.size());
            out = std::move(bytes);
        } else {
            out = convert(text.substr(utf8Mark.size()), "UTF-8");
        }
        return true;
    }
    if (text.starts_with("\xFF\xFE")) {
        out = convert(text.substr(2), "UTF-16LE");
        return true;
    }
    if (text.starts_with("\xFE\xFF")) {
        out = convert(text.substr(2), "UTF-16BE");
        return true;
    }
    if (!IsValidUtf8(text))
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
