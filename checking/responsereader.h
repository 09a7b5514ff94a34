#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace sievegate {

// Reads the HTTP responses of one connection, keeping the status line exactly
// as it came (the failure message of a status outside 2xx).
class ResponseReader {
public:
    using Parser = boost::beast::http::response_parser<boost::beast::http::string_body>;
    using error_code = boost::system::error_code;

    // A proxy is untrusted input: bodies and headers beyond these end the probe.
    static constexpr std::uint64_t bodyLimit = 64u * 1024 * 1024;
    static constexpr std::uint32_t headerLimit = 256u * 1024;

    // Reads status line and header of the next final response; interim 1xx
    // answers (other than 101, which would switch protocols) are skipped.
    template <class Stream> boost::asio::awaitable<error_code> readHead(Stream& stream) {
        namespace http = boost::beast::http;
        for (;;) {
            error_code ec = co_await readStatusLine(stream);
            if (ec)
                co_return ec;
            m_parser.emplace();
            m_parser->header_limit(headerLimit);
            m_parser->body_limit(bodyLimit);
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
        error_code ec;
        co_await boost::beast::http::async_read(
            stream, m_buffer, *m_parser,
            boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        // Servers often end a TLS connection without close_notify. For a body
        // delimited by the close that is the body's end, as it is on a plain
        // connection; a body with a length or chunks is complete before the close
        // is ever read, so a truncated close cannot cut it short unnoticed.
        if (ec == boost::asio::ssl::error::stream_truncated && m_parser->need_eof())
            m_parser->put_eof(ec);
        co_return ec;
    }

    unsigned status() const { return m_parser->get().result_int(); }
    const std::string& statusLine() const { return m_statusLine; }
    Parser& parser() { return *m_parser; }

    // Whether the connection can carry another request after this response.
    bool keepsConnection() const {
        const auto& message = m_parser->get();
        return message.keep_alive() && !m_parser->need_eof() &&
               !boost::beast::iequals(message["Proxy-Connection"], "close");
    }

    // Drops bytes read past the response (nothing legitimate: the peer has not
    // been sent anything to answer yet).
    void discardBuffered() { m_buffer.clear(); }

private:
    template <class Stream> boost::asio::awaitable<error_code> readStatusLine(Stream& stream) {
        error_code ec;
        for (;;) {
            auto data = m_buffer.data();
            std::string_view text(static_cast<const char*>(data.data()), data.size());
            if (auto end = text.find('\n'); end != std::string_view::npos) {
                std::string_view line = text.substr(0, end);
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                m_statusLine.assign(line);
                co_return ec;
            }
            if (m_buffer.size() >= headerLimit)
                co_return boost::beast::http::error::header_limit;
            std::size_t got = co_await stream.async_read_some(
                m_buffer.prepare(readChunk),
                boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            m_buffer.commit(got);
            if (ec)
                co_return ec;
        }
    }

    static constexpr std::size_t readChunk = 16 * 1024;

    boost::beast::flat_buffer m_buffer;
    std::optional<Parser> m_parser;
    std::string m_statusLine;
};

} // namespace sievegate
