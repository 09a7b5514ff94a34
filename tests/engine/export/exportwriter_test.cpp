#include "engine/export/exportwriter.h"
#include "engine/list/listfiles.h"
#include "engine/list/proxylist.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sievegate {
namespace {

ProxyFacts everyFact() {
    ProxyFacts facts;
    facts.timings = {0, 449, 12345, 99950};
    facts.exitAddress = "203.0.113.9";
    facts.anonymity = Anonymity::Anonymous;
    facts.decidingHeaders = {"Via", "X-Forwarded-For"};
    facts.country = "DE";
    return facts;
}

ProxyFacts someTimings() {
    ProxyFacts facts;
    facts.timings = {450, 1000, -1, -1};
    facts.country = "FR";
    facts.countryOfEntry = true;
    return facts;
}

ProxyFacts eliteWithoutCountry() {
    ProxyFacts facts;
    facts.timings = {1000, 2000, 3000, 4000};
    facts.exitAddress = "198.51.100.20";
    facts.anonymity = Anonymity::Elite;
    return facts;
}

struct WriterCase {
    std::string what;
    std::string caption;
    RowStatus status;
    std::string error;
    std::optional<ProxyFacts> facts;
    Protocol defaultProtocol;
    std::string csv;
    std::string full;
    std::string jsonl;
    std::string list;
};

// The facts keys of a JSON line of a row without facts.
const std::string noFactsJson =
    R"("latency_ms":null,"connect_ms":null,"tunnel_ms":null,"first_byte_ms":null,)"
    R"("total_ms":null,"exit_address":null,"anonymity":null,"anonymity_headers":null,)"
    R"("country":null,"country_source":null})";

const std::vector<WriterCase>& writerCases() {
    static const std::vector<WriterCase> cases = {
        {"not checked, no facts", "socks4://192.0.2.7:1080", RowStatus::NotChecked, "",
         std::nullopt, Protocol::Http, "socks4://192.0.2.7:1080,Not Checked,\r\n",
         "socks4://192.0.2.7:1080,socks4,192.0.2.7,1080,Not Checked,,,,,,,,,,,\r\n",
         R"({"entry":"socks4://192.0.2.7:1080","protocol":"socks4","host":"192.0.2.7",)"
         R"("port":"1080","status":"Not Checked","error":"",)" +
             noFactsJson + "\n",
         ""},
        {"working, every fact", "http://198.51.100.4:3128", RowStatus::Success, "", everyFact(),
         Protocol::Http, "http://198.51.100.4:3128,Success,\r\n",
         "http://198.51.100.4:3128,http,198.51.100.4,3128,Success,,12.3,0.0,0.4,12.3,100.0,"
         "203.0.113.9,anonymous,Via X-Forwarded-For,DE,exit\r\n",
         R"({"entry":"http://198.51.100.4:3128","protocol":"http","host":"198.51.100.4",)"
         R"("port":"3128","status":"Success","error":"","latency_ms":12.345,"connect_ms":0.0,)"
         R"("tunnel_ms":0.449,"first_byte_ms":12.345,"total_ms":99.95,)"
         R"("exit_address":"203.0.113.9","anonymity":"anonymous",)"
         R"("anonymity_headers":["Via","X-Forwarded-For"],"country":"DE",)"
         R"("country_source":"exit"})"
         "\n",
         "http://198.51.100.4:3128\n"},
        {"working, some steps not reached, country of the entry", "socks5://proxy.test:1080",
         RowStatus::Success, "", someTimings(), Protocol::Http,
         "socks5://proxy.test:1080,Success,\r\n",
         "socks5://proxy.test:1080,socks5,proxy.test,1080,Success,,,0.5,1.0,,,,unknown,,FR,"
         "entry\r\n",
         R"({"entry":"socks5://proxy.test:1080","protocol":"socks5","host":"proxy.test",)"
         R"("port":"1080","status":"Success","error":"","latency_ms":null,"connect_ms":0.45,)"
         R"("tunnel_ms":1.0,"first_byte_ms":null,"total_ms":null,"exit_address":null,)"
         R"("anonymity":"unknown","anonymity_headers":[],"country":"FR",)"
         R"("country_source":"entry"})"
         "\n",
         "socks5h://proxy.test:1080\n"},
        {"credentials with URL characters and non-ASCII",
         "socks5://192.0.2.9:1080:us@r%:p\xC3\xA4 ss/#?", RowStatus::Success, "",
         eliteWithoutCountry(), Protocol::Http,
         "socks5://192.0.2.9:1080:us@r%:p\xC3\xA4 ss/#?,Success,\r\n",
         "socks5://192.0.2.9:1080:us@r%:p\xC3\xA4 ss/#?,socks5,192.0.2.9,1080,Success,,3.0,1.0,"
         "2.0,3.0,4.0,198.51.100.20,elite,,,\r\n",
         R"({"entry":"socks5://192.0.2.9:1080:us@r%:p)"
         "\xC3\xA4"
         R"( ss/#?","protocol":"socks5","host":"192.0.2.9","port":"1080","username":"us@r%",)"
         R"("password":"p)"
         "\xC3\xA4"
         R"( ss/#?","status":"Success","error":"","latency_ms":3.0,"connect_ms":1.0,)"
         R"("tunnel_ms":2.0,"first_byte_ms":3.0,"total_ms":4.0,"exit_address":"198.51.100.20",)"
         R"("anonymity":"elite","anonymity_headers":[],"country":null,"country_source":null})"
         "\n",
         "socks5h://us%40r%25:p%C3%A4%20ss%2F%23%3F@192.0.2.9:1080\n"},
        {"comma and quote in the caption, a formula for an error", "http://a,b\"c:8080",
         RowStatus::Failed, "=HYPERLINK(\"x\"), bad", std::nullopt, Protocol::Http,
         "\"http://a,b\"\"c:8080\",Failed,\"'=HYPERLINK(\"\"x\"\"), bad\"\r\n",
         "\"http://a,b\"\"c:8080\",http,\"a,b\"\"c\",8080,Failed,\"'=HYPERLINK(\"\"x\"\"), "
         "bad\",,,,,,,,,,\r\n",
         R"({"entry":"http://a,b\"c:8080","protocol":"http","host":"a,b\"c","port":"8080",)"
         R"("status":"Failed","error":"=HYPERLINK(\"x\"), bad",)" +
             noFactsJson + "\n",
         ""},
        {"error text that is not UTF-8", "socks4a://192.0.2.11:1080", RowStatus::Failed,
         "HTTP/1.1 502 \xFF\xFE!", std::nullopt, Protocol::Http,
         "socks4a://192.0.2.11:1080,Failed,HTTP/1.1 502 \xFF\xFE!\r\n",
         "socks4a://192.0.2.11:1080,socks4a,192.0.2.11,1080,Failed,HTTP/1.1 502 \xFF\xFE!,,,,,,,"
         ",,,\r\n",
         R"({"entry":"socks4a://192.0.2.11:1080","protocol":"socks4a","host":"192.0.2.11",)"
         R"("port":"1080","status":"Failed","error":"HTTP/1.1 502 )"
         "\xEF\xBF\xBD\xEF\xBF\xBD!\"," +
             noFactsJson + "\n",
         ""},
        {"no protocol of its own: the default applies", "192.0.2.10:8080", RowStatus::Success, "",
         std::nullopt, Protocol::Socks4, "192.0.2.10:8080,Success,\r\n",
         "192.0.2.10:8080,,192.0.2.10,8080,Success,,,,,,,,,,,\r\n",
         R"({"entry":"192.0.2.10:8080","protocol":null,"host":"192.0.2.10","port":"8080",)"
         R"("status":"Success","error":"",)" +
             noFactsJson + "\n",
         "socks4://192.0.2.10:8080\n"},
        {"no protocol, default Direct: fetched without a proxy", "198.51.100.30:3128",
         RowStatus::Success, "", std::nullopt, Protocol::Direct, "198.51.100.30:3128,Success,\r\n",
         "198.51.100.30:3128,,198.51.100.30,3128,Success,,,,,,,,,,,\r\n",
         R"({"entry":"198.51.100.30:3128","protocol":null,"host":"198.51.100.30",)"
         R"("port":"3128","status":"Success","error":"",)" +
             noFactsJson + "\n",
         ""},
        {"no host: fetched without a proxy", "http://:8080", RowStatus::Success, "", std::nullopt,
         Protocol::Http, "http://:8080,Success,\r\n",
         "http://:8080,http,,8080,Success,,,,,,,,,,,\r\n",
         R"({"entry":"http://:8080","protocol":"http","host":"","port":"8080",)"
         R"("status":"Success","error":"",)" +
             noFactsJson + "\n",
         ""},
        {"port written in hexadecimal", "socks4://192.0.2.12:0x438", RowStatus::Success, "",
         std::nullopt, Protocol::Http, "socks4://192.0.2.12:0x438,Success,\r\n",
         "socks4://192.0.2.12:0x438,socks4,192.0.2.12,0x438,Success,,,,,,,,,,,\r\n",
         R"({"entry":"socks4://192.0.2.12:0x438","protocol":"socks4","host":"192.0.2.12",)"
         R"("port":"0x438","status":"Success","error":"",)" +
             noFactsJson + "\n",
         "socks4://192.0.2.12:1080\n"},
    };
    return cases;
}

std::string written(ExportFormat format, const WriterCase& c) {
    const ProxyEntry entry = ProxyEntry::fromCaption(c.caption);
    std::string out = "before|";
    appendExportRow(out, format, {entry, c.status, c.error, c.facts ? &*c.facts : nullptr},
                    c.defaultProtocol);
    // Writers append: what was there stays.
    EXPECT_TRUE(out.starts_with("before|")) << c.what;
    return out.substr(7);
}

TEST(ExportWriterTest, WritesEachRowInEachFormat) {
    for (const WriterCase& c : writerCases()) {
        EXPECT_EQ(written(ExportFormat::Csv, c), c.csv) << c.what;
        EXPECT_EQ(written(ExportFormat::Full, c), c.full) << c.what;
        EXPECT_EQ(written(ExportFormat::Jsonl, c), c.jsonl) << c.what;
        EXPECT_EQ(written(ExportFormat::List, c), c.list) << c.what;
    }
}

TEST(ExportWriterTest, OnlyFullHasAHeader) {
    const std::vector<std::pair<ExportFormat, std::string>> cases = {
        {ExportFormat::Csv, ""},
        {ExportFormat::Full,
         "entry,protocol,host,port,status,error,latency_ms,connect_ms,tunnel_ms,first_byte_ms,"
         "total_ms,exit_address,anonymity,anonymity_headers,country,country_source\r\n"},
        {ExportFormat::Jsonl, ""},
        {ExportFormat::List, ""},
    };
    for (const auto& [format, header] : cases) {
        std::string out;
        appendExportHeader(out, format);
        EXPECT_EQ(out, header) << exportFormatName(format);
    }
}

TEST(ExportWriterTest, CsvIsTheSavedList) {
    ProxyList list;
    for (const WriterCase& c : writerCases()) {
        list.appendEntry(ProxyEntry::fromCaption(c.caption));
        list.setResult(list.size() - 1, c.status, c.error);
    }
    std::string exported;
    for (const ProxyRow& row : list.rows())
        appendExportRow(exported, ExportFormat::Csv, {row.entry, row.status, list.errorText(row), nullptr},
                        Protocol::Http);
    EXPECT_EQ(exported, savedListText(list));
}

TEST(ExportFormatTest, NamesReadWithoutRegardToCase) {
    const std::vector<std::pair<std::string, std::optional<ExportFormat>>> cases = {
        {"csv", ExportFormat::Csv},   {"FULL", ExportFormat::Full}, {"Jsonl", ExportFormat::Jsonl},
        {"list", ExportFormat::List}, {"json", std::nullopt},       {"csv ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(exportFormatNamed(name), format) << name;
    for (ExportFormat format :
         {ExportFormat::Csv, ExportFormat::Full, ExportFormat::Jsonl, ExportFormat::List})
        EXPECT_EQ(exportFormatNamed(exportFormatName(format)), format);
}

} // namespace
} // namespace sievegate
