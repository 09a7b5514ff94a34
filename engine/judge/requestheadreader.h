#pragma once

#include "engine/judge/judgerequest.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace sievegate {

// Collects the bytes of a connection until a whole request head has arrived and
// reads it. The head (request line, header lines and the empty line that ends
// them, with blank lines before the request line counted too) may take at most
// headLimit bytes; what follows a head stays buffered for the next request.
//
// Lines end in CR LF or a bare LF. The reader is strict where a loose reading
// could let two parties see different requests: no blanks before a header's
// colon, no folded lines, no control bytes other than tab in a value, one
// Content-Length value, one Host.
class RequestHeadReader {
public:
    static constexpr std::size_t headLimit = 16 * 1024;

    enum class Outcome {
        NeedMore, // the head has not ended yet: read into space() and commit
        Complete, // request() holds the head
        Failed,   // failure() holds the status to answer with
    };

    RequestHeadReader();

    // Where the next bytes of the connection go; empty only while a head is
    // complete and not yet consumed.
    std::span<char> space();
    // Takes count bytes written into space() and reads the head once it ended.
    Outcome commit(std::size_t count);
    // Reads a head from the bytes buffered already (pipelined requests); call
    // after consume().
    Outcome resume();
    // Drops the head that request() describes, keeping the bytes after it.
    void consume();

    // A proxy passes bodies on instead of refusing them with 413; the framing
    // checks stay. Off unless set.
    void setBodiesAllowed(bool allowed) { m_bodiesAllowed = allowed; }
    // The bytes buffered after a complete head: the start of its body or of the
    // next request.
    std::string_view rest() const {
        return m_headSize > 0 ? std::string_view(m_buffer.get() + m_headSize, m_size - m_headSize)
                              : std::string_view();
    }

    // Whether any byte of the next head is buffered.
    bool started() const { return m_size > 0; }
    const JudgeRequest& request() const { return m_request; }
    // 400 malformed, 413 a request with a body, 431 head over the limit,
    // 505 a version other than HTTP/1.x.
    unsigned failure() const { return m_failure; }

private:
    Outcome scan();
    unsigned parse(std::string_view head);

    std::unique_ptr<char[]> m_buffer;
    std::size_t m_size = 0;
    std::size_t m_scanned = 0; // bytes already searched for the head's end
    std::size_t m_headSize = 0;
    JudgeRequest m_request;
    unsigned m_failure = 0;
    bool m_bodiesAllowed = false;
};

} // namespace sievegate
