/*
 * Feeds page bodies and content types to the decoder and compares the UTF-8 text that comes out.
 * The character set comes from the header first, then from a meta element near the start of an
 * HTML body, and otherwise the bytes are read as Latin-1. Each row of the table tests one step of
 * that choice, or a spelling of the declaration that must still be understood.
 */
#include "engine/probe/pagedecoder.h"
#include "engine/probe/probememory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievegate {
namespace {

// The budget of 1 GiB is far above what these bodies need, so memory is no reason for a failure
// here. A failed decode is reported but does not stop the test, and whatever is in page is still
// compared.
std::string decoded(std::string body, std::string_view contentType) {
    ProbeMemory memory(std::size_t{1} << 30);
    std::string page;
    EXPECT_TRUE(decodePage(body, contentType, memory, page));
    return page;
}

TEST(PageDecoderTest, DecodesWithTheDeclaredCharacterSet) {
    struct Case {
        const char* what;
        std::string body;
        std::string contentType;
        std::string text;
    };
    // Pushes the meta element 5000 bytes into the body, beyond the part that is searched for one.
    // The byte CF then comes out as Latin-1 and not as a Cyrillic letter.
    const std::string padding(5000, ' ');
    // Where the wrong set would also give some text, the expected text tells them apart: E9 under
    // both a Latin-1 header and a windows-1251 meta must become é. The UTF-16 body is built with
    // its length, because a plain literal would end at its first NUL.
    const std::vector<Case> cases = {
        {"header, Latin-1", "caf\xE9", "text/html; charset=ISO-8859-1", "café"},
        {"header, quoted, any case", "caf\xC3\xA9", "text/plain; CharSet=\"UTF-8\"", "café"},
        {"header, no blank", "\xCF\xF0\xE8", "text/html;charset=windows-1251", "При"},
        {"header, further parameter", "\xCF\xF0\xE8", "text/html; q=1; charset='cp1251' ", "При"},
        {"header, Shift_JIS", "\x82\xA0", "text/html; charset=shift_jis", "あ"},
        {"header, UTF-16LE", std::string("h\0i\0", 4), "text/plain; charset=utf-16le", "hi"},
        {"nothing declared", "caf\xC3\xA9", "text/plain", "caf\xC3\x83\xC2\xA9"},
        {"unknown name", "caf\xE9", "text/html; charset=x-no-such-set", "café"},
        {"empty name", "caf\xE9", "text/html; charset=", "café"},
        {"C1 bytes as Latin-1", "\x80\x9F", "", "\xC2\x80\xC2\x9F"},
        {"bad byte in UTF-8",
         "a\xFF"
         "b",
         "text/html; charset=utf-8",
         "a\xEF\xBF\xBD"
         "b"},
        {"meta charset", "<html><head><META CHARSET=\"windows-1251\"></head>\xCF\xF0\xE8",
         "text/html", "<html><head><META CHARSET=\"windows-1251\"></head>При"},
        {"meta charset unquoted", "<meta charset=koi8-r>\xF0", "text/html",
         "<meta charset=koi8-r>П"},
        {"meta http-equiv",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">caf\xC3\xA9",
         "text/html; foo=bar",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">café"},
        {"meta content before http-equiv",
         "<meta content='text/html; charset=iso-8859-7' http-equiv='content-type'>\xE1",
         "application/xhtml+xml",
         "<meta content='text/html; charset=iso-8859-7' http-equiv='content-type'>α"},
        {"meta without type header", "<meta charset=\"windows-1251\">\xCF", "",
         "<meta charset=\"windows-1251\">П"},
        {"meta of a non-HTML body ignored", "<meta charset=\"windows-1251\">\xCF", "text/plain",
         "<meta charset=\"windows-1251\">\xC3\x8F"},
        {"header wins over meta", "<meta charset=\"windows-1251\">\xE9",
         "text/html; charset=iso-8859-1", "<meta charset=\"windows-1251\">é"},
        {"not a meta element", "<metadata charset=\"windows-1251\">\xE9", "text/html",
         "<metadata charset=\"windows-1251\">é"},
        {"meta far into the document ignored", padding + "<meta charset=\"windows-1251\">\xCF",
         "text/html", padding + "<meta charset=\"windows-1251\">\xC3\x8F"},
        {"empty body", "", "text/html; charset=utf-8", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoded(c.body, c.contentType), c.text) << c.what;
}

} // namespace
} // namespace sievegate
