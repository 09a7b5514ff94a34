#pragma once

#include "engine/probe/probememory.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional/optional.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>

namespace sievegate {

// A Beast body that keeps a response body in one string whose room is counted
// in a ProbeMemory and never grows past the limit given: a body of announced
// length gets exactly that room, one of unknown length doubles it up to the
// limit (never past it, as a plain string would). Room the memory refuses ends
// the read with http::error::body_limit.
struct PageBody {
    class value_type {
    public:
        value_type() = default;
        value_type(value_type&& other) noexcept
            : m_bytes(std::move(other.m_bytes)), m_memory(other.m_memory), m_limit(other.m_limit),
              m_counted(std::exchange(other.m_counted, 0)) {}
        value_type& operator=(value_type&& other) noexcept {
            if (this != &other) {
                release();
                m_bytes = std::move(other.m_bytes);
                m_memory = other.m_memory;
                m_limit = other.m_limit;
                m_counted = std::exchange(other.m_counted, 0);
            }
            return *this;
        }
        ~value_type() { release(); }

        // Where the room is counted, and the most the body may hold.
        void countIn(ProbeMemory& memory, std::size_t limit) {
            m_memory = &memory;
            m_limit = limit;
        }
        std::string& bytes() { return m_bytes; }
        const std::string& bytes() const { return m_bytes; }

        // Makes room for size bytes in all (exactly that room when exact);
        // false when that can't be had.
        bool reserve(std::size_t size, bool exact = false) {
            if (size <= m_bytes.capacity())
                return true;
            if (!m_memory || size > m_limit)
                return false;
            // Powers of two up to the limit (itself one): the last step, which
            // holds the old room and the new at once, starts from half the limit.
            std::size_t room =
                exact ? size : std::min(std::bit_ceil(std::max(size, std::size_t{4096})), m_limit);
            if (!m_memory->tryTake(room))
                return false;
            // A fresh string gets exactly the room asked for; reserve() on the
            // old one would round it up to twice its capacity.
            std::string grown;
            grown.reserve(room);
            grown = m_bytes;
            release();
            m_bytes = std::move(grown);
            m_counted = room;
            return true;
        }

        // Frees the bytes and gives their room back.
        void release() {
            if (m_memory && m_counted)
                m_memory->give(m_counted);
            m_counted = 0;
            std::string().swap(m_bytes);
        }

    private:
        std::string m_bytes;
        ProbeMemory* m_memory = nullptr;
        std::size_t m_limit = 0;
        std::size_t m_counted = 0;
    };

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : m_body(body) {}

        void init(const boost::optional<std::uint64_t>& length, boost::system::error_code& ec) {
            ec = {};
            if (length && *length > 0 && !m_body.reserve(static_cast<std::size_t>(*length), true))
                ec = boost::beast::http::error::body_limit;
        }

        template <class ConstBuffers>
        std::size_t put(const ConstBuffers& buffers, boost::system::error_code& ec) {
            ec = {};
            std::string& bytes = m_body.bytes();
            const std::size_t size = boost::asio::buffer_size(buffers);
            if (!m_body.reserve(bytes.size() + size)) {
                ec = boost::beast::http::error::body_limit;
                return 0;
            }
            for (const auto buffer : boost::beast::buffers_range_ref(buffers))
                bytes.append(static_cast<const char*>(buffer.data()), buffer.size());
            return size;
        }

        void finish(boost::system::error_code& ec) { ec = {}; }

    private:
        value_type& m_body;
    };
};

} // namespace sievegate
