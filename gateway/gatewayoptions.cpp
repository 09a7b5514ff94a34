/*
 * Turns the gateway's command line into a GatewayOptions value. parseGatewayOptions walks the
 * arguments once, splits off an inline value where there is one, and hands the text to small
 * helpers that check it and throw std::invalid_argument with a message naming the option. Checks
 * that concern several options together wait until the walk is over, because the options may come
 * in any order. The same file holds the --help text, whose defaults and option names have to be
 * kept in step with the parser by hand.
 */
#include "gateway/gatewayoptions.h"

#include "engine/export/rowfilter.h"
#include "engine/platform/integertext.h"
#include "judge/judgeoptions.h"

#include <algorithm>
#include <stdexcept>

namespace sievegate::gateway {

namespace {

namespace net = boost::asio;

// A decimal number from low to high; throws with what the option needs.
long long numberValue(const std::string& option, const std::string& text, long long low,
                      long long high) {
    // Only plain ASCII digits pass, so a sign, a space or an empty text is refused before the
    // parser sees it: "+5" and "" both end in the message below.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    // An empty optional stands for text that isn't a number, so bad text and a number outside the
    // range share one error. Both bounds are themselves allowed.
    const auto value = digits ? parseIntegerText(text) : std::nullopt;
    if (!value || *value < low || *value > high)
        throw std::invalid_argument(option + " needs a number from " + std::to_string(low) +
                                    " to " + std::to_string(high) + ", not \"" + text + "\"");
    return *value;
}

// Reads an address and port, and replaces the parser's std::invalid_argument with one that names
// the option and quotes the text. Other exception types pass through unchanged.
net::ip::tcp::endpoint listenValue(const std::string& option, const std::string& text) {
    try {
        return judge::parseListenAddress(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(option +
                                    " needs ADDRESS:PORT (an IPv6 address in brackets: "
                                    "[::1]:8899), not \"" +
                                    text + "\"");
    }
}

// Splits the text at its commas and checks each piece as a port from 1 to 65535, which makes the
// narrowing cast lossless. For "80,443" the first comma is at 2, giving "80"; start becomes 3 and
// the rest gives "443". An empty piece, as in "80," or "80,,443", fails in numberValue. Order and
// duplicates are kept.
std::vector<std::uint16_t> portsValue(const std::string& option, const std::string& text) {
    std::vector<std::uint16_t> ports;
    std::size_t start = 0;
    for (;;) {
        // Without a further comma this is npos, and substr cuts the huge length down to what is
        // left of the text.
        const std::size_t comma = text.find(',', start);
        ports.push_back(static_cast<std::uint16_t>(
            numberValue(option, text.substr(start, comma - start), 1, 65535)));
        if (comma == std::string::npos)
            break;
        // After a trailing comma start equals the text's length, which substr still accepts; it
        // yields the empty piece that numberValue refuses.
        start = comma + 1;
    }
    return ports;
}

// Takes either of two words or a count. The words leave requestsPerUpstream as it was; "5" selects
// RotationMode::Every with 5 requests per upstream. Any other text reaches numberValue, whose
// message speaks only of the number.
void rotationValue(GatewayConfig& config, const std::string& text) {
    if (text == "request") {
        config.rotation = RotationMode::Request;
    } else if (text == "session") {
        config.rotation = RotationMode::Session;
    } else {
        config.rotation = RotationMode::Every;
        config.requestsPerUpstream =
            static_cast<unsigned>(numberValue("--rotate", text, 1, 1000000));
    }
}

bool outsideLoopback(const net::ip::tcp::endpoint& endpoint) {
    return !endpoint.address().is_loopback();
}

} // namespace

GatewayOptions parseGatewayOptions(const std::vector<std::string>& args) {
    GatewayOptions options;
    GatewayConfig& config = options.config;
    // The index is also moved on by value() below, so an option's separate value isn't read as an
    // option itself.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Only long options are split, and at the first '=': "--auth=ann:x=y" becomes the option
        // "--auth" with the value "ann:x=y". "-h" is compared as it stands.
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.erase(eq);
            }
        }
        // Gives the inline value, even an empty one, or else consumes the next argument, whatever
        // it looks like: "--list --log" takes "--log" as the file name. Call it at most once per
        // option, because a second call would swallow another argument.
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg + " needs a value");
            return args[++i];
        };
        // Switches call this so that "--log=yes" is an error instead of being silently taken as
        // "--log".
        auto noValue = [&]() {
            if (inlineValue)
                throw std::invalid_argument(arg + " takes no value");
        };
        using std::chrono::milliseconds;
        using std::chrono::seconds;
        if (arg == "--help" || arg == "-h") {
            noValue();
            // The loop goes on after --help or --version, so a malformed option elsewhere on the
            // line still throws.
            options.help = true;
        } else if (arg == "--version") {
            noValue();
            options.version = true;
        } else if (arg == "--log") {
            noValue();
            options.log = true;
        } else if (arg == "--list") {
            options.listFile = value();
            // An empty name has to be refused here, because the check after the loop reads an
            // empty listFile or poolFile as an option that wasn't given.
            if (options.listFile.empty())
                throw std::invalid_argument("--list needs a file name");
        } else if (arg == "--pool") {
            options.poolFile = value();
            if (options.poolFile.empty())
                throw std::invalid_argument("--pool needs a file name");
        } else if (arg == "--listen") {
            // The listeners of both fronts and the --allow blocks add up when repeated. The other
            // options keep their last value.
            config.httpListen.push_back(listenValue(arg, value()));
        } else if (arg == "--socks-listen") {
            config.socksListen.push_back(listenValue(arg, value()));
        } else if (arg == "--status") {
            // A single endpoint: a second --status replaces the first.
            options.status = listenValue(arg, value());
        } else if (arg == "--auth") {
            const std::string text = value();
            // The first colon divides the two, so the password may contain more of them: "ann:a:b"
            // gives the user "ann" and the password "a:b". A colon at position 0 would mean an
            // empty user name and is refused.
            const std::size_t colon = text.find(':');
            if (colon == std::string::npos || colon == 0)
                throw std::invalid_argument("--auth needs USER:PASSWORD");
            config.authUser = text.substr(0, colon);
            config.authPassword = text.substr(colon + 1);
        } else if (arg == "--allow") {
            const std::string text = value();
            auto range = AddressRange::parse(text);
            if (!range)
                throw std::invalid_argument("--allow needs an address block such as "
                                            "192.168.0.0/16, not \"" +
                                            text + "\"");
            config.allow.push_back(*range);
        } else if (arg == "--rotate") {
            rotationValue(config, value());
        } else if (arg == "--session-ttl") {
            // At most a week, 604800 seconds.
            config.sessionTtl = seconds(numberValue(arg, value(), 1, 7 * 24 * 3600));
        } else if (arg == "--max-tries") {
            config.maxTries = static_cast<unsigned>(numberValue(arg, value(), 1, 100));
        } else if (arg == "--max-errors") {
            config.maxErrors = static_cast<unsigned>(numberValue(arg, value(), 1, 1000));
        } else if (arg == "--bench-time") {
            config.benchTime = seconds(numberValue(arg, value(), 1, 24 * 3600));
        } else if (arg == "--connect-ports") {
            // Replaces the whole port list, so 443 has to be named again if it is still wanted
            // beside other ports.
            config.connectPorts = portsValue(arg, value());
        } else if (arg == "--max-connections") {
            config.maxConnections = static_cast<std::size_t>(numberValue(arg, value(), 1, 1000000));
        } else if (arg == "--connect-timeout") {
            config.connectTimeout = milliseconds(numberValue(arg, value(), 1, 600000));
        } else if (arg == "--read-timeout") {
            config.readTimeout = milliseconds(numberValue(arg, value(), 1, 600000));
        } else if (arg == "--idle-timeout") {
            config.idleTimeout = seconds(numberValue(arg, value(), 1, 24 * 3600));
        } else if (arg == "--protocol") {
            const std::string text = value();
            const Protocol protocol = protocolNamed(text);
            // Direct serves as the refusal here: it is no protocol that a list line could be
            // given.
            if (protocol == Protocol::Direct)
                throw std::invalid_argument(
                    "--protocol needs http, socks4, socks4a or socks5, not \"" + text + "\"");
            options.list.defaultProtocol = protocol;
        } else if (arg == "--anonymity") {
            const std::string text = value();
            const auto least = leastAnonymityNamed(text);
            if (!least)
                throw std::invalid_argument(
                    "--anonymity needs transparent, anonymous or elite, not \"" + text + "\"");
            options.list.filter.leastAnonymity = *least;
        } else if (arg == "--country") {
            const std::string text = value();
            auto codes = countryCodesOf(text);
            if (!codes)
                throw std::invalid_argument(
                    "--country needs two-letter country codes separated by commas, not \"" + text +
                    "\"");
            // Assigned, not appended: several countries go into one --country, separated by
            // commas.
            options.list.filter.countries = std::move(*codes);
        } else if (arg == "--max-latency") {
            const std::string text = value();
            const auto limit = latencyLimitOf(text);
            if (!limit)
                throw std::invalid_argument("--max-latency needs milliseconds, not \"" + text +
                                            "\"");
            options.list.filter.maxLatencyMicroseconds = *limit;
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    // Help and version need no list, so they return before the checks on the options as a whole.
    if (options.help || options.version)
        return options;
    // The two sides are equal when both names are empty or both are given, so this one comparison
    // catches neither and both.
    if (options.listFile.empty() == options.poolFile.empty())
        throw std::invalid_argument("--list FILE or --pool FILE is needed, and only one of them");
    // The default is added whenever no --listen was given, also when --socks-listen was, so there
    // is at least one HTTP front. It has to come before the loopback check, which looks at the
    // final listeners.
    if (config.httpListen.empty())
        config.httpListen.emplace_back(net::ip::make_address("127.0.0.1"), defaultPort);
    // Never an open proxy: outside loopback someone must be kept out.
    const bool outside =
        std::any_of(config.httpListen.begin(), config.httpListen.end(), outsideLoopback) ||
        std::any_of(config.socksListen.begin(), config.socksListen.end(), outsideLoopback) ||
        (options.status && outsideLoopback(*options.status));
    // Either protection is enough. The status endpoint counts as a listener as well, so --status
    // on an outside address needs one of the two even if the proxy fronts stay on loopback.
    if (outside && !config.authUser && config.allow.empty())
        throw std::invalid_argument(
            "a listener outside loopback needs --auth USER:PASSWORD or --allow ADDRESS/BITS");
    return options;
}

// Each default printed here is plain text: when a default changes in the configuration or in
// defaultPort, the matching line has to change too.
std::string gatewayUsage() {
    return "Usage: sievegate-gateway --list FILE [options]\n"
           "\n"
           "One local proxy address that sends each request or tunnel through the next\n"
           "working proxy of a checked list, and steps around the ones that fail.\n"
           "\n"
           "  --list FILE              proxies to use: any list sievegate-check reads or\n"
           "                           writes (list or jsonl format); reloaded on change\n"
           "  --pool FILE              proxies to use: those of a sievegate-pool pool whose\n"
           "                           last check worked; read again as the pool changes\n"
           "  --listen ADDR:PORT       HTTP proxy front (default 127.0.0.1:8899; repeatable)\n"
           "  --socks-listen ADDR:PORT SOCKS 5 front (repeatable)\n"
           "  --status ADDR:PORT       serve the upstreams' counts as JSON\n"
           "  --auth USER:PASSWORD     clients must give these credentials\n"
           "  --allow ADDRESS/BITS     only clients from this block (repeatable)\n"
           "  --rotate MODE            request (next upstream each time), N (every N\n"
           "                           requests) or session (sticky per session- user name)\n"
           "  --session-ttl SECONDS    how long a session sticks (default 600)\n"
           "  --max-tries N            upstreams tried per request (default 3)\n"
           "  --max-errors N           failures in a row that bench an upstream (default 3)\n"
           "  --bench-time SECONDS     first bench, doubled each time (default 30)\n"
           "  --connect-ports P[,P...] ports CONNECT may reach (default 443)\n"
           "  --max-connections N      client connections at once (default 4096)\n"
           "  --connect-timeout MS     for connecting to an upstream (default 5000)\n"
           "  --read-timeout MS        for each wait on an upstream (default 15000)\n"
           "  --idle-timeout SECONDS   a tunnel quiet this long closes (default 300)\n"
           "  --protocol NAME          protocol of list lines without a scheme (default http)\n"
           "  --anonymity LEVEL        only proxies at least this anonymous (jsonl lists)\n"
           "  --country CC[,CC...]     only proxies of these countries (jsonl lists)\n"
           "  --max-latency MS         only proxies whose first byte came within MS\n"
           "  --log                    one line on standard error per failed request\n"
           "  --help, --version\n"
           "\n"
           "A user name such as user-country-de-session-abc picks upstreams of a country\n"
           "and, with --rotate session, keeps the session abc on one upstream.\n"
           "Exit status: 0 after SIGINT or SIGTERM, 2 for bad options or an unreadable\n"
           "list, 1 when a listener can't be bound.\n";
}

} // namespace sievegate::gateway
