/*
 * Checks UTF-8 by hand and converts other encodings to it, through ICU or, for Latin-1, by direct
 * bit work. convertToUtf8 opens a converter for each side and lets ICU pass the text through a
 * UTF-16 pivot buffer, enlarging the output whenever it overflows. The result reaches the caller's
 * string only after success, and no state is kept between calls.
 */
#include "engine/platform/textconversion.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

namespace sievegate {

namespace {

using ConverterPtr = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// Returns an owning pointer, null on failure; its deleter closes the converter on every return
// path of the caller.
ConverterPtr openConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    // ICU opens "windows-1252" and others with an ambiguous-alias warning: only a
    // failure counts.
    if (U_FAILURE(status)) {
        if (converter)
            ucnv_close(converter);
        converter = nullptr;
    }
    return ConverterPtr(converter, &ucnv_close);
}

} // namespace

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Mostly ASCII: skip eight plain bytes at a time.
        while (end - p >= 8) {
            std::uint64_t block;
            std::memcpy(&block, p, 8);
            // A byte of 0x80 or more has its top bit set, so the mask finds one in any of the
            // eight positions, whatever the byte order.
            if (block & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int trail;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the first trail byte
        // 0xC0 and 0xC1 could only start overlong forms, so two-byte leads begin at 0xC2.
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // The sequence needs trail + 1 bytes: with lead 0xE2 and two bytes left, 2 <= 2 rejects
        // the cut-off text before p[2] is read.
        if (end - p <= trail)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= trail; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += trail + 1;
    }
    return true;
}

bool convertToUtf8(std::string_view bytes, const char* encodingName, std::string& out) {
    // An empty name would open ICU's default converter.
    if (!encodingName || !*encodingName)
        return false;
    ConverterPtr source = openConverter(encodingName);
    ConverterPtr utf8 = openConverter("UTF-8");
    if (!source || !utf8)
        return false;

    // One input byte never yields more than three bytes of UTF-8.
    std::string result(bytes.size() * 3 + 16, '\0');
    char* target = result.data();
    const char* input = bytes.data();
    UChar pivot[4096];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    bool reset = true;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_convertEx(utf8.get(), source.get(), &target, result.data() + result.size(), &input,
                       bytes.data() + bytes.size(), pivot, &pivotSource, &pivotTarget,
                       pivot + std::size(pivot), reset, true, &status);
        // Only the first call resets the converters and the pivot; a retry after an overflow must
        // carry on from the input, pivot and converter state already reached.
        reset = false;
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // resize may move the buffer, so the write position is kept as an offset.
            std::size_t used = static_cast<std::size_t>(target - result.data());
            result.resize(result.size() * 2);
            target = result.data() + used;
            continue;
        }
        if (U_FAILURE(status))
            return false;
        break;
    }
    result.resize(static_cast<std::size_t>(target - result.data()));
    out.swap(result);
    return true;
}

std::string latin1ToUtf8(std::string_view bytes) {
    // Sized exactly: a page of bytes above 127 doubles, and growing by steps
    // would hold two copies at once.
    std::size_t high = 0;
    for (char c : bytes)
        high += static_cast<unsigned char>(c) >> 7;
    std::string out;
    out.reserve(bytes.size() + high);
    for (char c : bytes) {
        auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            out += c;
        } else {
            // The first byte carries the top two bits, the second the low six: 0xE9 gives 0xC0 | 3
            // = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

} // namespace sievegate
