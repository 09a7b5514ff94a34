#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace sievegate {

// An in-memory AsyncReadStream over the bytes of a peer. Each read hands out at
// most the next piece of the script (a peer's bytes arrive in pieces of any size,
// and the readers must not care where they are cut), then the end of the stream
// is reported. Completions are posted, as a socket's are.
class ScriptedStream {
public:
    using executor_type = boost::asio::io_context::executor_type;

    // pieceSizes: one byte per piece; the script starts again when it runs out.
    ScriptedStream(executor_type executor, std::string_view bytes, std::string_view pieceSizes)
        : m_executor(executor), m_bytes(bytes), m_pieceSizes(pieceSizes) {}

    executor_type get_executor() noexcept { return m_executor; }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const MutableBuffers& buffers) {
                boost::system::error_code ec;
                std::size_t got = 0;
                if (m_bytes.empty()) {
                    ec = boost::asio::error::eof;
                } else {
                    const std::size_t piece = std::min(nextPieceSize(), m_bytes.size());
                    got = boost::asio::buffer_copy(buffers,
                                                   boost::asio::buffer(m_bytes.data(), piece));
                    m_bytes.remove_prefix(got);
                }
                boost::asio::post(m_executor,
                                  boost::beast::bind_front_handler(std::move(handler), ec, got));
            },
            token, buffers);
    }

    // Bytes not read yet.
    std::size_t remaining() const { return m_bytes.size(); }

private:
    // 1 to 16,257 bytes: small script bytes give the short pieces where cuts
    // matter, 255 a piece larger than a reader's whole buffer.
    std::size_t nextPieceSize() {
        if (m_pieceSizes.empty())
            return m_bytes.size();
        const auto step = static_cast<unsigned char>(m_pieceSizes[m_nextPiece]);
        m_nextPiece = (m_nextPiece + 1) % m_pieceSizes.size();
        return 1 + std::size_t{step} * step / 4;
    }

    executor_type m_executor;
    std::string_view m_bytes;
    std::string_view m_pieceSizes;
    std::size_t m_nextPiece = 0;
};

} // namespace sievegate
