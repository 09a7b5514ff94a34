// The judge's reading of request heads (RequestHeadReader) and its answers to
// them, fed with a client's bytes.
//
// Input: four bytes of piece sizes (one byte per read, 0 read as 1, used in
// turn), then the client's bytes. The same bytes are read again in one piece:
// where the reads are cut must not change what is read.
#include "engine/judge/judgeanswer.h"
#include "engine/judge/requestheadreader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using sievegate::JudgeRequest;
using sievegate::RequestHeadReader;
using Outcome = RequestHeadReader::Outcome;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_judgerequest: %s\n", what);
    std::abort();
}

// What one head came to: its request, or the failure.
struct Reading {
    // Zero marks a head that was read successfully and makes request meaningful. Any other value
    // is the status the reader refused the head with, and request then stays default-constructed.
    unsigned failure = 0;
    JudgeRequest request;
    // This decides whether the two passes agree, so it has to name every field of JudgeRequest
    // that matters. A field left out here could differ between the passes without the fuzzer
    // noticing.
    bool operator==(const Reading& other) const {
        return failure == other.failure && request.method == other.request.method &&
               request.target == other.request.target &&
               request.versionMinor == other.request.versionMinor &&
               request.headers == other.request.headers &&
               request.keepAlive == other.request.keepAlive;
    }
};

// Checks one reading by building the answer the judge would send for it. Only a judged method
// reaches the checks of the page. For the two error answers nothing in the text is examined, so
// those calls just exercise the writer.
void checkAnswer(const Reading& reading) {
    std::string answer;
    if (reading.failure) {
        sievegate::writeErrorAnswer(answer, reading.failure, false);
        return;
    }
    const JudgeRequest& request = reading.request;
    // The explicit length 4 keeps the NUL in the set of forbidden characters, since a string_view
    // made from the literal alone would stop before it.
    for (const std::string* text : {&request.method, &request.target})
        if (text->empty() ||
            text->find_first_of(std::string_view("\r\n \0", 4)) != std::string::npos)
            fault("request line part empty or with a blank or line end");
    // Blanks are allowed in a value, so this set has no space. An empty value passes, an empty
    // name does not.
    for (const auto& [name, value] : request.headers)
        if (name.empty() || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            fault("header with an empty name or a line end in its value");
    if (!sievegate::isJudgedMethod(request.method)) {
        sievegate::writeErrorAnswer(answer, 405, request.keepAlive);
        return;
    }
    sievegate::writeJudgeAnswer(answer, request, "192.0.2.1", 1234, request.keepAlive);
    // The first blank line ends the head, so the same four bytes later in the page do no harm.
    const std::size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos)
        fault("answer without the end of its head");
    const std::string body = answer.substr(end + 4);
    // A HEAD answer has no body to measure, so it must leave before the Content-Length comparison.
    if (request.method == "HEAD") {
        if (!body.empty())
            fault("HEAD answered with a body");
        return;
    }
    // The trailing line end makes the number match whole: for a body of 12 bytes, "Content-Length:
    // 123" is not accepted.
    if (answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n") == std::string::npos)
        fault("Content-Length differs from the page");
    // With exceptions turned off, a parse error comes back as a discarded value, which the next
    // check turns into a fault.
    const nlohmann::json page = nlohmann::json::parse(body, nullptr, false);
    if (page.is_discarded())
        fault("page is not JSON");
    if (page["headers"].size() != request.headers.size())
        fault("page lost headers");
}

// Reads every head of bytes, handing the reader at most the next piece size
// per read.
std::vector<Reading> readAll(std::string_view bytes, std::string_view pieceSizes) {
    // One reading per complete head, in order. A failure can only be the last one, and a head
    // still incomplete when the bytes run out is not recorded.
    std::vector<Reading> readings;
    RequestHeadReader reader;
    std::size_t piece = 0;
    Outcome outcome = reader.resume();
    while (true) {
        while (outcome == Outcome::NeedMore && !bytes.empty()) {
            const std::span<char> space = reader.space();
            if (space.empty())
                fault("no room while a head is incomplete");
            std::size_t size = bytes.size();
            if (!pieceSizes.empty())
                size = std::max<std::size_t>(
                    1, static_cast<unsigned char>(pieceSizes[piece++ % pieceSizes.size()]));
            // The piece is capped by what is left and by the reader's room: a script byte of 200
            // with 50 bytes left and room for 30 feeds 30. The lower bound of 1 above keeps a zero
            // byte from stalling the loop.
            size = std::min({size, bytes.size(), space.size()});
            std::memcpy(space.data(), bytes.data(), size);
            bytes.remove_prefix(size);
            outcome = reader.commit(size);
        }
        if (outcome == Outcome::NeedMore)
            return readings;
        Reading reading;
        if (outcome == Outcome::Failed) {
            reading.failure = reader.failure();
            if (reading.failure != 400 && reading.failure != 413 && reading.failure != 431 &&
                reading.failure != 505)
                fault("failure with an unexpected status");
            readings.push_back(reading);
            return readings; // the connection closes
        }
        reading.request = reader.request();
        readings.push_back(std::move(reading));
        reader.consume();
        // The outcome is treated like that of commit(), so a further head already in the buffer
        // gives its reading without another byte being fed.
        outcome = reader.resume();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Only the pieced readings go through checkAnswer. The comparison below then requires the
    // unpieced pass, which fills whatever room the reader offers, to give the same list.
    const std::vector<Reading> pieced = readAll(input.substr(4), input.substr(0, 4));
    for (const Reading& reading : pieced)
        checkAnswer(reading);
    if (readAll(input.substr(4), {}) != pieced)
        fault("the pieces changed what was read");
    return 0;
}
