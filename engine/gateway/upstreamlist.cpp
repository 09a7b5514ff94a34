#include "engine/gateway/upstreamlist.h"

#include "engine/export/exportrow.h"
#include "engine/facts/proxyfacts.h"
#include "engine/list/proxyentry.h"
#include "engine/platform/textfile.h"
#include "engine/probe/proxyport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace sievegate {

namespace {

using Json = nlohmann::json;

std::string textOf(const Json& line, const char* key) {
    const auto found = line.find(key);
    return found != line.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void addUpstream(std::vector<Upstream>& out, const ProxyEntry& entry, const ProxyFacts* facts,
                 const UpstreamListOptions& options) {
    const ExportRow row{entry, RowStatus::Success, {}, facts};
    if (!options.filter.matches(row))
        return;
    Upstream upstream;
    upstream.protocol = entry.protocolOr(options.defaultProtocol);
    if (upstream.protocol == Protocol::Direct)
        return;
    const ProxyFields fields = entry.fields();
    upstream.host = fields.host;
    if (upstream.host.size() > 2 && upstream.host.front() == '[' && upstream.host.back() == ']')
        upstream.host = upstream.host.substr(1, upstream.host.size() - 2);
    upstream.port = proxyPortNumber(fields.port, upstream.protocol == Protocol::Http ? 8080 : 1080);
    if (upstream.host.empty() || upstream.port == 0)
        return;
    upstream.username = fields.username;
    upstream.password = fields.password;
    if (facts)
        upstream.country = facts->country;
    out.push_back(std::move(upstream));
}

// A row of the checker's JSON lines.
void addJsonLine(std::vector<Upstream>& out, std::string_view line,
                 const UpstreamListOptions& options) {
    const Json row = Json::parse(line, nullptr, false);
    if (!row.is_object() || textOf(row, "status") != statusText(RowStatus::Success))
        return;
    const ProxyEntry entry = ProxyEntry::fromCaption(textOf(row, "entry"));
    ProxyFacts facts;
    facts.country = textOf(row, "country");
    facts.anonymity = leastAnonymityNamed(textOf(row, "anonymity")).value_or(Anonymity::Unknown);
    if (const auto latency = row.find("latency_ms"); latency != row.end() && latency->is_number())
        facts.timings.firstByte = std::llround(latency->get<double>() * 1000.0);
    addUpstream(out, entry, &facts, options);
}

} // namespace

std::vector<Upstream> upstreamsOfText(const std::string& text, const UpstreamListOptions& options) {
    std::vector<Upstream> upstreams;
    std::vector<ProxyEntry> entries;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.front() == '{') {
            addJsonLine(upstreams, line, options);
            continue;
        }
        entries.clear();
        normaliseProxyLine(line, entries);
        // A line without a scheme stands for every protocol; the gateway takes
        // it as the default protocol only.
        for (const ProxyEntry& entry : entries)
            if (entries.size() == 1 || entry.protocol() == options.defaultProtocol)
                addUpstream(upstreams, entry, nullptr, options);
    }
    return upstreams;
}

std::vector<Upstream> readUpstreamList(const std::string& fileName,
                                       const UpstreamListOptions& options) {
    return upstreamsOfText(readTextFile(fileName), options);
}

} // namespace sievegate
