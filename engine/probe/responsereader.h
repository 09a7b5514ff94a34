#pragma once

#include "engine/probe/pagebody.h"
#include "engine/probe/pagedecoder.h"
#include "engine/probe/probememory.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace sievegate {

// Reads the HTTP responses of one connection, keeping the status line exactly
// as it came (the failure message of a status outside 2xx).
//
// Every byte a peer sends counts against a limit, and so does every byte the
// reader holds (ProbeMemory): a head may take headerLimit bytes; after it, one
// chunk-size line with its extensions, or the trailer, may take headerLimit as
// well (the read buffer holds no more), and the body's bytes on the wire,
// framing included, bodyLimit plus headerLimit. The body itself holds at most
// bodyLimit, and with its decoded text at most about twice that.
class ResponseReader {
public:
    using Allocator = ProbeMemory::Allocator<char>;
    using Parser = boost::beast::http::response_parser<PageBody, Allocator>;
    using error_code = boost::system::error_code;

    // A proxy is untrusted input: bodies and headers beyond these end the probe.
    static constexpr std::uint64_t bodyLimit = 64u * 1024 * 1024;
    static constexpr std::uint32_t headerLimit = 256u * 1024;
    // What one probe's reader may hold at once: the body and its decoded text,
    // the read buffer (a head, rewritten with CR LF line ends it may grow by a
    // byte a line, plus one read) and the header fields, which Beast keeps with
    // some bytes of their own for each.
    static constexpr std::size_t memoryLimit = 2 * bodyLimit + 8 * headerLimit;

    ResponseReader() = default;
    ResponseReader(const ResponseReader&) = delete;
    ResponseReader& operator=(const ResponseReader&) = delete;

    // Reads status line and header of the next final response; interim 1xx
    // answers (other than 101, which would switch protocols) are skipped.
    template <class Stream> boost::asio::awaitable<error_code> readHead(Stream& stream) {
        namespace http = boost::beast::http;
        m_buffer.max_size(headBufferLimit);
        for (;;) {
            m_parser.reset();
            error_code ec = co_await readHeadBytes(stream);
            if (ec)
                co_return ec;
            m_parser.emplace(std::piecewise_construct, std::make_tuple(),
                             std::make_tuple(Allocator(m_memory)));
            m_parser->header_limit(headerLimit);
            m_parser->body_limit(bodyLimit);
            m_parser->get().body().countIn(m_memory, bodyLimit);
            // The whole head is buffered: this only parses it.
            co_await http::async_read_header(
                stream, m_buffer, *m_parser,
                boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            if (ec)
                co_return ec;
            unsigned code = status();
            if (code < 100 || code > 199 || code == 101)
                co_return ec;
        }
    }

    // Reads the body of the response whose head readHead read.
    template <class Stream> boost::asio::awaitable<error_code> readBody(Stream& stream) {
        namespace http = boost::beast::http;
        // From here the buffer holds one chunk-size line or the trailer at most.
        // Beast reads into the room the buffer has, so a body is read a full
        // chunk at a time whatever the head needed.
        m_buffer.max_size(headerLimit);
        if (m_buffer.capacity() < readChunk)
            m_buffer.reserve(readChunk);
        error_code ec;
        std::uint64_t wireBytes = 0;
        while (!m_parser->is_done()) {
            wireBytes += co_await http::async_read_some(
                stream, m_buffer, *m_parser,
                boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            if (!ec && wireBytes > bodyLimit + headerLimit)
                ec = http::error::body_limit;
            if (ec)
                break;
        }
        // Servers often end a TLS connection without close_notify. For a body
        // delimited by the close that is the body's end, as it is on a plain
        // connection; a body with a length or chunks is complete before the close
        // is ever read, so a truncated close cannot cut it short unnoticed.
        if (ec == boost::asio::ssl::error::stream_truncated && m_parser->need_eof())
            m_parser->put_eof(ec);
        co_return ec;
    }

    // The body that readBody read, decoded (decodePage); false when the decoded
    // text would not fit the reader's memory.
    bool takePage(std::string& page) {
        auto& message = m_parser->get();
        auto contentType = message[boost::beast::http::field::content_type];
        return decodePage(message.body().bytes(),
                          std::string_view(contentType.data(), contentType.size()), m_memory, page);
    }

    // The status of the head read, 0 before its status line was parsed.
    unsigned status() const { return m_parser ? m_parser->get().result_int() : 0; }
    const std::string& statusLine() const { return m_statusLine; }
    // What this reader holds now and at most so far.
    const ProbeMemory& memory() const { return m_memory; }

    // Whether the connection can carry another request after this response.
    bool keepsConnection() const {
        const auto& message = m_parser->get();
        return message.keep_alive() && !m_parser->need_eof() &&
               !boost::beast::iequals(message["Proxy-Connection"], "close");
    }

    // When the first byte of a head arrived since forgetFirstByte; nullopt while
    // none has (or when the head came whole with an earlier read).
    std::optional<std::chrono::steady_clock::time_point> firstByte() const { return m_firstByte; }
    void forgetFirstByte() { m_firstByte.reset(); }

    // Drops bytes read past the response (nothing legitimate: the peer has not
    // been sent anything to answer yet).
    void discardBuffered() { m_buffer.clear(); }

private:
    std::string_view buffered() const {
        auto data = m_buffer.data();
        return {static_cast<const char*>(data.data()), data.size()};
    }

    // Buffers one response head up to its empty line and remembers its status
    // line. Proxies in the field answer with bare LF line ends, empty lines
    // before the status line (after a 100 Continue, say) and status lines without
    // a reason phrase; the parser takes only the strict form, so such a head is
    // rewritten into it (RFC 7230, 3.5 lets a recipient accept a lone LF).
    template <class Stream> boost::asio::awaitable<error_code> readHeadBytes(Stream& stream) {
        error_code ec;
        bool statusSeen = false;
        std::size_t scanned = 0; // bytes already searched for the head's end
        for (;;) {
            std::string_view text = buffered();
            if (!statusSeen) {
                std::size_t skip = 0;
                while (skip < text.size() &&
                       (text[skip] == '\n' ||
                        (text[skip] == '\r' && skip + 1 < text.size() && text[skip + 1] == '\n')))
                    skip += text[skip] == '\r' ? 2 : 1;
                m_buffer.consume(skip);
                text = buffered();
                if (auto end = text.find('\n'); end != std::string_view::npos) {
                    std::string_view line = text.substr(0, end);
                    if (!line.empty() && line.back() == '\r')
                        line.remove_suffix(1);
                    m_statusLine.assign(line);
                    statusSeen = true;
                    // Not HTTP at all: fail now with that line rather than wait
                    // for a head that will never end.
                    if (!m_statusLine.starts_with("HTTP/"))
                        co_return boost::beast::http::error::bad_version;
                }
            }
            if (statusSeen) {
                if (std::size_t headEnd = headLength(text, scanned); headEnd != 0) {
                    makeStrict(headEnd);
                    co_return ec;
                }
                // The empty line may start in the last two bytes searched.
                scanned = text.size() > 2 ? text.size() - 2 : 0;
            }
            if (m_buffer.size() >= headerLimit)
                co_return boost::beast::http::error::header_limit;
            // A peer that has sent nothing yet gets a small buffer: thousands of
            // probes wait here at once, most of them for nothing.
            const std::size_t chunk = m_buffer.capacity() == 0 ? firstReadChunk : readChunk;
            std::size_t got = co_await stream.async_read_some(
                m_buffer.prepare(chunk),
                boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            if (got > 0 && !m_firstByte)
                m_firstByte = std::chrono::steady_clock::now();
            m_buffer.commit(got);
            if (ec)
                co_return ec;
        }
    }

    // Length of the head at the start of text, its empty line included; 0 while
    // that line has not arrived. The search starts at from.
    static std::size_t headLength(std::string_view text, std::size_t from) {
        for (std::size_t at = text.find('\n', from); at != std::string_view::npos;
             at = text.find('\n', at + 1)) {
            if (at + 1 < text.size() && text[at + 1] == '\n')
                return at + 2;
            if (at + 2 < text.size() && text[at + 1] == '\r' && text[at + 2] == '\n')
                return at + 3;
        }
        return 0;
    }

    // Rewrites the first headEnd buffered bytes with CR LF line ends and a blank
    // after a status code that has no reason phrase; the bytes after the head
    // stay as they are. A strict head is left untouched.
    void makeStrict(std::size_t headEnd) {
        std::string_view head = buffered().substr(0, headEnd);
        const std::string_view status = m_statusLine;
        const bool bareStatus = status.size() == 12 && status[8] == ' ';
        bool bareLf = false;
        for (std::size_t at = head.find('\n'); at != std::string_view::npos && !bareLf;
             at = head.find('\n', at + 1))
            bareLf = at == 0 || head[at - 1] != '\r';
        if (!bareStatus && !bareLf)
            return;
        std::basic_string<char, std::char_traits<char>, Allocator> strict{Allocator(m_memory)};
        strict.reserve(headEnd + 64);
        for (std::size_t start = 0; start < headEnd;) {
            std::size_t end = head.find('\n', start);
            std::string_view line = head.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            strict += line;
            if (start == 0 && bareStatus)
                strict += ' ';
            strict += "\r\n";
            start = end + 1;
        }
        strict += buffered().substr(headEnd);
        m_buffer.clear();
        auto target = m_buffer.prepare(strict.size());
        std::memcpy(target.data(), strict.data(), strict.size());
        m_buffer.commit(strict.size());
    }

    static constexpr std::size_t firstReadChunk = 512;
    static constexpr std::size_t readChunk = 16 * 1024;
    static constexpr std::size_t headBufferLimit = 2 * headerLimit + 2 * readChunk;

    // Declared first: what follows gives its bytes back to it as it goes.
    ProbeMemory m_memory{memoryLimit};
    boost::beast::basic_flat_buffer<Allocator> m_buffer{headBufferLimit, Allocator(m_memory)};
    std::optional<Parser> m_parser;
    std::string m_statusLine;
    std::optional<std::chrono::steady_clock::time_point> m_firstByte;
};

} // namespace sievegate
