#include "engine/list/listfiles.h"

#include "engine/list/proxyentry.h"
#include "engine/list/proxylist.h"
#include "engine/platform/filereplacement.h"
#include "engine/platform/hugepages.h"
#include "engine/platform/textfile.h"
#include "engine/platform/textlines.h"

#include <algorithm>

namespace sievegate {

namespace {

// A spreadsheet takes a field that begins with one of these as a formula (and
// tab or CR as a lead-in to one), and a peer's status line may be made to look
// like one: such a field gets a leading "'", which makes it plain text (OWASP's
// rule against CSV injection).
bool looksLikeFormula(std::string_view text) {
    return !text.empty() &&
           std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void appendCsvField(std::string& out, std::string_view text, char separator) {
    const std::string_view mark = looksLikeFormula(text) ? "'" : "";
    bool needsQuotes = false;
    bool hasQuote = false;
    for (char c : text) {
        // The double quote, CR and LF all sort at or below '"': one comparison
        // and the separator's pass most bytes of a field on at once.
        if (static_cast<unsigned char>(c) > '"' && c != separator)
            continue;
        if (c == '"') {
            hasQuote = needsQuotes = true;
            break;
        }
        if (c == separator || c == '\r' || c == '\n')
            needsQuotes = true;
    }
    if (!needsQuotes) {
        out += mark;
        out += text;
        return;
    }
    out += '"';
    out += mark;
    if (!hasQuote) {
        out += text;
    } else {
        for (char c : text) {
            if (c == '"')
                out += '"';
            out += c;
        }
    }
    out += '"';
}

void appendSavedLine(std::string& out, const ProxyRow& row, std::string& caption) {
    caption.clear();
    row.entry.appendCaption(caption);
    appendCsvField(out, caption, ',');
    out += ',';
    appendCsvField(out, statusText(row.status), ',');
    out += ',';
    appendCsvField(out, row.error, ',');
    out += "\r\n";
}

} // namespace

std::size_t appendListText(ProxyList& list, std::string text) {
    std::vector<ProxyEntry> entries;
    {
        // Lines go straight from the text to the normaliser, without a string
        // of their own; the text is freed before the rows are made.
        const std::string ownText = std::move(text);
        std::size_t lineCount =
            static_cast<std::size_t>(std::count(ownText.begin(), ownText.end(), '\n')) + 1;
        entries.reserve(lineCount * 4);
        adviseHugePages(entries.data(), entries.capacity() * sizeof(ProxyEntry));
        forEachLine(ownText, [&](std::string_view line) { normaliseProxyLine(line, entries); });
    }
    std::size_t added = entries.size();
    list.appendEntries(std::move(entries));
    return added;
}

std::size_t loadListFile(ProxyList& list, const std::string& fileName) {
    return appendListText(list, readTextFile(fileName));
}

std::string csvField(std::string_view text, char separator) {
    std::string field;
    appendCsvField(field, text, separator);
    return field;
}

std::string savedListText(const ProxyList& list) {
    std::string text;
    std::string caption;
    for (const ProxyRow& row : list.rows())
        appendSavedLine(text, row, caption);
    return text;
}

void saveListFile(const ProxyList& list, const std::string& fileName) {
    FileReplacement file(fileName);
    // Written in blocks, so a list of millions of rows needs no second copy of
    // itself in memory.
    constexpr std::size_t blockSize = 1 << 20;
    std::string block;
    block.reserve(blockSize + 4096);
    std::string caption;
    for (const ProxyRow& row : list.rows()) {
        appendSavedLine(block, row, caption);
        if (block.size() >= blockSize) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    file.commit();
}

} // namespace sievegate
