/*
 * Finds the end of a request head in bytes that arrive in pieces, then checks and parses it in one
 * go. The caller writes into space(), reports the amount with commit(), and after a complete head
 * calls consume() and then resume(), which may find the next head already buffered. scan() looks
 * for the empty line and remembers how far it got; parse() then fills the request and returns 0 or
 * an HTTP status. A failure is kept for good, so a reader that failed reads no further request.
 */
#include "engine/judge/requestheadreader.h"

#include "engine/platform/asciicase.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

namespace sievegate {

namespace {

constexpr unsigned badRequest = 400;
constexpr unsigned bodyRefused = 413;
constexpr unsigned headTooLarge = 431;
constexpr unsigned versionRefused = 505;

bool isTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // strchr also finds the terminating NUL, so a zero byte has to be ruled out first.
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return isTokenChar(static_cast<unsigned char>(c));
    });
}

// Visible ASCII and bytes above it; no blanks, no controls.
bool isTarget(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 0x20 && b != 0x7F;
    });
}

bool isValueByte(unsigned char b) {
    return b == '\t' || (b >= 0x20 && b != 0x7F);
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Calls take(element) for each element of a comma-separated list value.
template <class Take> void forEachListElement(std::string_view value, Take take) {
    // "a, ,b" gives "a", "" and "b". An empty value gives no element at all, nor does the end of
    // "a,".
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        take(trimBlanks(value.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
}

// The next line of text without its CR LF or LF; text moves past it.
std::string_view nextLine(std::string_view& text) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

} // namespace

RequestHeadReader::RequestHeadReader() : m_buffer(new char[headLimit]) {}

std::span<char> RequestHeadReader::space() {
    if (m_headSize > 0)
        return {};
    return {m_buffer.get() + m_size, headLimit - m_size};
}

RequestHeadReader::Outcome RequestHeadReader::commit(std::size_t count) {
    m_size += std::min(count, headLimit - m_size);
    return scan();
}

RequestHeadReader::Outcome RequestHeadReader::resume() {
    if (m_headSize > 0)
        return m_failure ? Outcome::Failed : Outcome::Complete;
    return scan();
}

void RequestHeadReader::consume() {
    if (m_headSize == 0)
        return;
    // With 260 bytes buffered and a head of 100, the last 160 move to the front. The ranges may
    // overlap, hence memmove.
    std::memmove(m_buffer.get(), m_buffer.get() + m_headSize, m_size - m_headSize);
    m_size -= m_headSize;
    m_headSize = 0;
    m_scanned = 0;
    m_request = JudgeRequest{};
}

RequestHeadReader::Outcome RequestHeadReader::scan() {
    if (m_failure)
        return Outcome::Failed;
    if (m_headSize > 0)
        return Outcome::Complete;
    const char* data = m_buffer.get();
    // Blank lines before the request line are skipped, but count to the limit.
    std::size_t start = 0;
    while (true) {
        if (start < m_size && data[start] == '\n')
            ++start;
        else if (start + 1 < m_size && data[start] == '\r' && data[start + 1] == '\n')
            start += 2;
        else
            break;
    }
    std::size_t at = std::max(m_scanned, start);
    while (at < m_size) {
        const void* found = std::memchr(data + at, '\n', m_size - at);
        if (!found)
            break;
        const std::size_t lf = static_cast<const char*>(found) - data;
        // An LF followed by another line end closes the head. For "GET / HTTP/1.1", "Host: a" and
        // an empty line, all ending in CR LF, the LF at 24 is followed by CR LF, so the head is 27
        // bytes long.
        std::size_t end = 0;
        if (lf + 1 < m_size && data[lf + 1] == '\n')
            end = lf + 2;
        else if (lf + 2 < m_size && data[lf + 1] == '\r' && data[lf + 2] == '\n')
            end = lf + 3;
        else if (lf + 1 >= m_size || (data[lf + 1] == '\r' && lf + 2 >= m_size)) {
            // Stays on this LF, so that the next scan sees it together with what follows.
            at = lf; // the line after it has not arrived yet
            break;
        }
        if (end > 0) {
            // Set even if parse() fails: space() is then empty and resume() repeats the outcome.
            m_headSize = end;
            m_failure = parse(std::string_view(data + start, end - start));
            return m_failure ? Outcome::Failed : Outcome::Complete;
        }
        at = lf + 1;
    }
    m_scanned = std::min(at, m_size);
    // Tested only after the search, so a head that ends exactly at the limit still passes.
    if (m_size >= headLimit) {
        m_failure = headTooLarge;
        return Outcome::Failed;
    }
    return Outcome::NeedMore;
}

// Returns 0 or the status to answer with. The request is filled along the way, so after a failure
// it holds what was accepted until then.
unsigned RequestHeadReader::parse(std::string_view head) {
    JudgeRequest& request = m_request;
    // method SP target SP HTTP/d.d
    const std::string_view line = nextLine(head);
    const std::size_t firstSpace = line.find(' ');
    // Splitting at the first two spaces also catches extra ones: two in a row after the method
    // give an empty target, and a third one lands in the version, which then fails its check.
    const std::size_t secondSpace =
        firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos)
        return badRequest;
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);
    if (!isToken(method) || !isTarget(target))
        return badRequest;
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' ||
        version[5] < '0' || version[5] > '9' || version[7] < '0' || version[7] > '9')
        return badRequest;
    request.method = method;
    request.target = target;
    request.versionMajor = version[5] - '0';
    request.versionMinor = version[7] - '0';
    // Only a well-formed version gets this far: HTTP/2.0 is answered with 505, HTTP/2 with 400.
    if (request.versionMajor != 1)
        return versionRefused;

    bool keepAliveAsked = false;
    bool closeAsked = false;
    bool chunked = false;
    int hosts = 0;
    std::optional<unsigned long long> contentLength;
    while (!head.empty()) {
        const std::string_view field = nextLine(head);
        if (field.empty())
            break; // the head's end
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos)
            return badRequest; // also a folded line, which starts with a blank
        const std::string_view name = field.substr(0, colon);
        const std::string_view value = trimBlanks(field.substr(colon + 1));
        if (!isToken(name))
            return badRequest;
        if (!std::all_of(value.begin(), value.end(),
                         [](char c) { return isValueByte(static_cast<unsigned char>(c)); }))
            return badRequest;
        request.headers.emplace_back(name, value);

        if (equalsIgnoringAsciiCase(name, "Host")) {
            ++hosts;
        } else if (equalsIgnoringAsciiCase(name, "Connection")) {
            forEachListElement(value, [&](std::string_view option) {
                keepAliveAsked |= equalsIgnoringAsciiCase(option, "keep-alive");
                closeAsked |= equalsIgnoringAsciiCase(option, "close");
            });
        } else if (equalsIgnoringAsciiCase(name, "Transfer-Encoding")) {
            chunked = true; // any coding announces a body
        } else if (equalsIgnoringAsciiCase(name, "Content-Length")) {
            bool valid = true;
            // Equal lengths may repeat, in one list or over several headers: "5, 5" counts as 5,
            // "5, 6" is refused. from_chars takes no plus sign, the end check refuses "5x", and a
            // number too large is an error.
            forEachListElement(value, [&](std::string_view number) {
                unsigned long long parsed = 0;
                const auto [end, error] =
                    std::from_chars(number.data(), number.data() + number.size(), parsed);
                if (number.empty() || error != std::errc{} ||
                    end != number.data() + number.size() ||
                    (contentLength && *contentLength != parsed))
                    valid = false;
                else
                    contentLength = parsed;
            });
            // An empty value has no elements, so the lambda never saw it.
            if (!valid || value.empty())
                return badRequest;
        }
    }
    // Exactly one Host from HTTP/1.1 on; HTTP/1.0 may leave it out.
    if (hosts > 1 || (hosts == 0 && request.versionMinor >= 1))
        return badRequest;
    if (chunked && request.versionMinor == 0)
        return badRequest;
    // A Content-Length of 0 is no body. While bodies are refused, a request with both framings
    // ends here with 413 and does not reach the next check.
    if (!m_bodiesAllowed && (chunked || (contentLength && *contentLength > 0)))
        return bodyRefused;
    if (chunked && contentLength)
        return badRequest; // two framings: each side could pick another one
    // HTTP/1.1 stays open unless close is asked for; HTTP/1.0 closes unless keep-alive is, and
    // close wins if both are.
    request.keepAlive = request.versionMinor >= 1 ? !closeAsked : keepAliveAsked && !closeAsked;
    return 0;
}

} // namespace sievegate
