// The text decoder of the program's files (byte-order marks, UTF-16, UTF-8 and
// the ANSI code pages): whatever the bytes, the text is valid UTF-8.
//
// Input: a byte that picks the ANSI code page, then the file's bytes.
#include "engine/platform/ansicodepage.h"
#include "engine/platform/textconversion.h"
#include "engine/platform/textdecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_textdecoder: %s\n", what);
    std::abort();
}

// The code pages a user's locale can give (ansiCodePageOf).
constexpr int codePages[] = {1250, 1251, 1252, 1253, 1254, 1255, 1256,
                             1257, 1258, 874,  932,  936,  949,  950};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string text = sievegate::decodeText(bytes);
    if (!sievegate::isValidUtf8(text))
        fault("decodeText gave invalid UTF-8");

    std::string strictBytes = bytes;
    std::string strict;
    if (sievegate::decodeTextStrictUtf8(strictBytes, strict)) {
        if (!sievegate::isValidUtf8(strict))
            fault("decodeTextStrictUtf8 gave invalid UTF-8");
        if (strict != text)
            fault("the two decoders read a text differently");
    } else if (sievegate::isValidUtf8(bytes)) {
        fault("valid UTF-8 refused");
    }

    std::string utf8 = bytes;
    if (sievegate::decodeUtf8Text(utf8) && !sievegate::isValidUtf8(utf8))
        fault("decodeUtf8Text accepted invalid UTF-8");

    const int codePage = codePages[data[0] % std::size(codePages)];
    std::string converted;
    if (!sievegate::convertToUtf8(bytes, sievegate::codePageConverterName(codePage).c_str(),
                                  converted))
        fault("no converter for a user's code page");
    if (!sievegate::isValidUtf8(converted))
        fault("code page conversion gave invalid UTF-8");
    if (!sievegate::isValidUtf8(sievegate::latin1ToUtf8(bytes)))
        fault("Latin-1 conversion gave invalid UTF-8");
    return 0;
}
