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

// What a field needs: quotes (and which), and the mark against formulas.
struct CsvFieldNeeds {
    bool mark = false;
    bool quotes = false;
    bool doubledQuotes = false;
};

CsvFieldNeeds csvFieldNeeds(std::string_view text, char separator) {
    CsvFieldNeeds needs;
    needs.mark = looksLikeFormula(text);
    for (char c : text) {
        // The double quote, CR and LF all sort at or below '"': one comparison
        // and the separator's pass most bytes of a field on at once.
        if (static_cast<unsigned char>(c) > '"' && c != separator)
            continue;
        if (c == '"') {
            needs.doubledQuotes = needs.quotes = true;
            break;
        }
        if (c == separator || c == '\r' || c == '\n')
            needs.quotes = true;
    }
    return needs;
}

void appendCsvFieldAs(std::string& out, std::string_view text, CsvFieldNeeds needs) {
    const std::string_view mark = needs.mark ? "'" : "";
    if (!needs.quotes) {
        out += mark;
        out += text;
        return;
    }
    out += '"';
    out += mark;
    if (!needs.doubledQuotes) {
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

} // namespace

std::vector<ProxyRow> listTextRows(std::string text) {
    std::vector<ProxyRow> rows;
    {
        // Lines go straight from the text to the normaliser, and its entries
        // straight into rows, without a string or a list of their own; the
        // text is freed before the rows leave.
        const std::string ownText = std::move(text);
        // A line without a scheme makes four rows. Reserving for that costs a
        // list of one row a line nothing: pages never written take no memory.
        const std::size_t lineCount =
            static_cast<std::size_t>(std::count(ownText.begin(), ownText.end(), '\n')) + 1;
        rows.reserve(lineCount * 4);
        adviseHugePages(rows.data(), rows.capacity() * sizeof(ProxyRow));
        std::vector<ProxyEntry> lineEntries;
        lineEntries.reserve(4);
        forEachLine(ownText, [&](std::string_view line) {
            lineEntries.clear();
            normaliseProxyLine(line, lineEntries);
            for (ProxyEntry& entry : lineEntries)
                rows.push_back(
                    ProxyRow{0, std::move(entry), RowStatus::NotChecked, ErrorTexts::none});
        });
    }
    return rows;
}

std::vector<ProxyRow> readListFileRows(const std::string& fileName) {
    return listTextRows(readTextFile(fileName));
}

std::size_t appendListText(ProxyList& list, std::string text) {
    std::vector<ProxyRow> rows = listTextRows(std::move(text));
    const std::size_t added = rows.size();
    list.appendRows(std::move(rows));
    return added;
}

std::size_t loadListFile(ProxyList& list, const std::string& fileName) {
    return appendListText(list, readTextFile(fileName));
}

void appendCsvField(std::string& out, std::string_view text, char separator) {
    appendCsvFieldAs(out, text, csvFieldNeeds(text, separator));
}

std::string csvField(std::string_view text, char separator) {
    std::string field;
    appendCsvField(field, text, separator);
    return field;
}

void appendSavedLine(std::string& out, const ProxyEntry& entry, RowStatus status,
                     std::string_view error) {
    // The caption goes straight into out; only one that needs quotes or the
    // formula mark is taken back out and written again.
    const std::size_t start = out.size();
    entry.appendCaption(out);
    const CsvFieldNeeds needs = csvFieldNeeds(std::string_view(out).substr(start), ',');
    if (needs.mark || needs.quotes) {
        const std::string caption = out.substr(start);
        out.resize(start);
        appendCsvFieldAs(out, caption, needs);
    }
    out += ',';
    appendCsvField(out, statusText(status), ',');
    out += ',';
    appendCsvField(out, error, ',');
    out += "\r\n";
}

std::string savedListText(const ProxyList& list) {
    std::string text;
    for (const ProxyRow& row : list.rows())
        appendSavedLine(text, row.entry, row.status, list.errorText(row));
    return text;
}

void saveListFile(const ProxyList& list, const std::string& fileName) {
    FileReplacement file(fileName);
    // Written in blocks, so a list of millions of rows needs no second copy of
    // itself in memory.
    constexpr std::size_t blockSize = 1 << 20;
    std::string block;
    block.reserve(blockSize + 4096);
    for (const ProxyRow& row : list.rows()) {
        appendSavedLine(block, row.entry, row.status, list.errorText(row));
        if (block.size() >= blockSize) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    file.commit();
}

} // namespace sievegate
