#include "engine/probe/pagedecoder.h"

#include "engine/platform/textconversion.h"
#include "engine/probe/probememory.h"

#include <algorithm>
#include <vector>

namespace sievegate {

namespace {

// How much of an HTML document is searched for a declared character set.
constexpr std::size_t metaScanLimit = 4096;

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The value of the "charset" parameter in a header value of the form
// type/subtype; name=value; ... (value quoted or not, names in any case).
std::string charsetParameter(std::string_view value) {
    std::size_t pos = value.find(';');
    while (pos != std::string_view::npos) {
        std::string_view rest = value.substr(pos + 1);
        std::size_t end = rest.find(';');
        std::string_view parameter = rest.substr(0, end);
        pos = end == std::string_view::npos ? end : pos + 1 + end;

        std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos)
            continue;
        if (lowered(trimmed(parameter.substr(0, equals))) != "charset")
            continue;
        std::string_view charset = trimmed(parameter.substr(equals + 1));
        if (charset.size() >= 2 && (charset.front() == '"' || charset.front() == '\'')) {
            std::size_t close = charset.find(charset.front(), 1);
            charset = charset.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                        : close - 1);
        }
        return std::string(trimmed(charset));
    }
    return {};
}

std::string mediaType(std::string_view contentType) {
    return lowered(trimmed(contentType.substr(0, contentType.find(';'))));
}

// The attributes of one tag, from just after its name up to its ">".
struct Attribute {
    std::string name;
    std::string value;
};

std::vector<Attribute> parseAttributes(std::string_view tag) {
    std::vector<Attribute> attributes;
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '/'))
            ++i;
    };
    for (;;) {
        skipSpace();
        if (i >= tag.size())
            break;
        std::size_t nameStart = i;
        while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '=' && tag[i] != '/')
            ++i;
        Attribute attribute{lowered(tag.substr(nameStart, i - nameStart)), {}};
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && isSpace(tag[i]))
                ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                char quote = tag[i++];
                std::size_t close = tag.find(quote, i);
                if (close == std::string_view::npos)
                    close = tag.size();
                attribute.value = tag.substr(i, close - i);
                i = close + 1;
            } else {
                std::size_t valueStart = i;
                while (i < tag.size() && !isSpace(tag[i]))
                    ++i;
                attribute.value = tag.substr(valueStart, i - valueStart);
            }
        }
        if (!attribute.name.empty())
            attributes.push_back(std::move(attribute));
    }
    return attributes;
}

// The character set of the first meta element that declares one:
// <meta charset="..."> or <meta http-equiv="Content-Type" content="...; charset=...">.
std::string metaCharset(std::string_view body) {
    std::string head = lowered(body.substr(0, metaScanLimit));
    std::size_t pos = 0;
    while ((pos = head.find("<meta", pos)) != std::string::npos) {
        std::size_t nameEnd = pos + 5;
        pos = nameEnd;
        if (nameEnd < head.size() && !isSpace(head[nameEnd]) && head[nameEnd] != '/')
            continue; // a tag such as <metadata>
        std::size_t close = head.find('>', nameEnd);
        std::string_view tag = std::string_view(body).substr(
            nameEnd, (close == std::string::npos ? head.size() : close) - nameEnd);

        std::string charset;
        bool contentTypeEquiv = false;
        std::string content;
        for (const Attribute& attribute : parseAttributes(tag)) {
            if (attribute.name == "charset")
                charset = std::string(trimmed(attribute.value));
            else if (attribute.name == "http-equiv")
                contentTypeEquiv = lowered(trimmed(attribute.value)) == "content-type";
            else if (attribute.name == "content")
                content = attribute.value;
        }
        if (!charset.empty())
            return charset;
        if (contentTypeEquiv) {
            charset = charsetParameter(content);
            if (!charset.empty())
                return charset;
        }
    }
    return {};
}

// The character set a response declares: the Content-Type header's, else for a
// body that may be HTML one declared in its meta elements.
std::string declaredCharset(std::string_view body, std::string_view contentType) {
    std::string charset = charsetParameter(contentType);
    if (charset.empty()) {
        // Only HTML declares its character set inside; a body without any
        // declared type may be HTML as well.
        const std::string type = mediaType(contentType);
        if (type.empty() || type.find("html") != std::string::npos)
            charset = metaCharset(body);
    }
    return charset;
}

bool isUtf8Name(std::string_view charset) {
    std::string name = lowered(charset);
    return name == "utf-8" || name == "utf8";
}

std::size_t highBytes(std::string_view body) {
    return static_cast<std::size_t>(std::count_if(
        body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
}

// Whether ICU has a converter of that name; the test converts nothing (from a
// real address: ICU refuses a null one even for no bytes).
bool knownCharset(const std::string& charset) {
    std::string nothing;
    return !charset.empty() &&
           convertToUtf8(std::string_view(charset.data(), 0), charset.c_str(), nothing);
}

} // namespace

bool decodePage(std::string& body, std::string_view contentType, ProbeMemory& memory,
                std::string& page) {
    std::string charset = declaredCharset(body, contentType);
    if (isUtf8Name(charset) && isValidUtf8(body)) {
        page = std::move(body);
        return true;
    }
    if (knownCharset(charset)) {
        // convertToUtf8 makes room for three bytes of UTF-8 per byte at once.
        if (!memory.tryTake(body.size() * 3 + 16))
            return false;
        return convertToUtf8(body, charset.c_str(), page);
    }
    const std::size_t high = highBytes(body);
    if (high == 0) {
        page = std::move(body);
        return true;
    }
    // Latin-1: two bytes of UTF-8 for each byte above 127.
    if (!memory.tryTake(body.size() + high))
        return false;
    page = latin1ToUtf8(body);
    return true;
}

} // namespace sievegate
