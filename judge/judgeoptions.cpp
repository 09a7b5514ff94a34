/*
 * Turns the arguments of the judge into a checked JudgeOptions, or throws std::invalid_argument
 * with a message that names the option. parseJudgeOptions walks the arguments once and passes
 * numbers to numberValue and addresses to parseListenAddress, which check form and range. Rules
 * that concern several options, and the default listener, wait until the loop is over, so the
 * order of the arguments does not matter for them.
 */
#include "judge/judgeoptions.h"

#include "engine/platform/integertext.h"

#include <algorithm>
#include <stdexcept>

namespace sievegate::judge {

namespace {

namespace net = boost::asio;

// The upper bounds given to numberValue; each fits the type its option is stored in, so the casts
// after the check lose nothing.
constexpr int maxTimeoutSeconds = 3600;
constexpr unsigned maxThreads = 256;
constexpr std::size_t maxConnectionsLimit = 1000000;

// A decimal number from low to high; throws with what the option needs.
long long numberValue(const std::string& option, const std::string& text, long long low,
                      long long high, const std::string& what) {
    // Only plain digits pass: an empty text, "+5", "-1" and " 5" are refused before
    // parseIntegerText sees them.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    const auto value = digits ? parseIntegerText(text) : std::nullopt;
    // A number that could not be parsed and one out of range end in the same message; "--threads
    // 300" gives: --threads needs a number of threads from 1 to 256, not "300".
    if (!value || *value < low || *value > high)
        throw std::invalid_argument(option + " needs " + what + " from " + std::to_string(low) +
                                    " to " + std::to_string(high) + ", not \"" + text + "\"");
    return *value;
}

} // namespace

// Splits the text into host and port by one of two rules, chosen by a leading bracket, then checks
// both parts. Each failure gives the same message with the whole text in it.
net::ip::tcp::endpoint parseListenAddress(const std::string& text) {
    auto fail = [&]() -> std::invalid_argument {
        return std::invalid_argument("--listen needs ADDRESS:PORT (an IPv6 address in brackets: "
                                     "[::1]:8080), not \"" +
                                     text + "\"");
    };
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        // The bracket must close and a colon must follow it directly; the size test comes first so
        // that "[::1]" is not read past its end.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            throw fail();
        // In "[::1]:8080" the closing bracket is at 4, so the host is the 3 characters from 1,
        // "::1", and the port starts at 6.
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        // The last colon must also be the first. "::1:8080" has its last at 3 and its first at 0
        // and is refused, since without brackets the port could not be told from the address.
        if (colon == std::string::npos || text.find(':') != colon)
            throw fail();
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    boost::system::error_code ec;
    // Reads numeric addresses only and looks up no names, so "localhost:8080" is refused. With ec,
    // a bad address is reported there instead of by an exception of another type.
    const net::ip::address address = net::ip::make_address(host, ec);
    const bool bracketed = !text.empty() && text.front() == '[';
    if (ec || host.empty() || address.is_v6() != bracketed)
        throw fail();
    // At most five digits keep the value at 99999 or less, so std::stoi below cannot overflow.
    // Leading zeros are allowed within that length: "00080" is port 80.
    const bool digits =
        !port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535)
        throw fail();
    return {address, static_cast<unsigned short>(std::stoi(port))};
}

// Repeated --listen options add up; for the other options with a value, the last one given wins.
JudgeOptions parseJudgeOptions(const std::vector<std::string>& args) {
    JudgeOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            // Splits at the first equals sign only: "--cert=a=b" becomes the option "--cert" with
            // the value "a=b". The name is cut after the value is copied, so the comparisons and
            // messages below see it alone.
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.erase(eq);
            }
        }
        // Call it at most once per option: without an inline value it takes the next argument and
        // moves i on, so that the loop does not read that argument as an option.
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg + " needs a value");
            return args[++i];
        };
        // An inline value counts even when it is empty, so "--log=" is refused like "--log=yes".
        auto noValue = [&]() {
            if (inlineValue)
                throw std::invalid_argument(arg + " takes no value");
        };

        if (arg == "--help" || arg == "-h") {
            noValue();
            // Parsing goes on after --help and --version, so a bad option later in the line still
            // throws.
            options.help = true;
        } else if (arg == "--version") {
            noValue();
            options.version = true;
        } else if (arg == "--log") {
            noValue();
            options.log = true;
        } else if (arg == "--log-headers") {
            noValue();
            // Headers are part of the log, so this option alone is enough to switch logging on.
            options.log = true;
            options.logHeaders = true;
        } else if (arg == "--listen") {
            options.listen.push_back(parseListenAddress(value()));
        } else if (arg == "--cert") {
            options.certificateFile = value();
            // An empty value can arrive as "--cert=" or as an empty argument. It must not be
            // stored, because an empty file name means that the option was not given.
            if (options.certificateFile.empty())
                throw std::invalid_argument("--cert needs a file");
        } else if (arg == "--key") {
            options.keyFile = value();
            if (options.keyFile.empty())
                throw std::invalid_argument("--key needs a file");
        } else if (arg == "--max-connections") {
            options.maxConnections = static_cast<std::size_t>(
                numberValue(arg, value(), 1, maxConnectionsLimit, "a number of connections"));
        } else if (arg == "--idle-timeout") {
            options.idleTimeoutSeconds =
                static_cast<int>(numberValue(arg, value(), 1, maxTimeoutSeconds, "seconds"));
        } else if (arg == "--head-timeout") {
            options.headTimeoutSeconds =
                static_cast<int>(numberValue(arg, value(), 1, maxTimeoutSeconds, "seconds"));
        } else if (arg == "--threads") {
            options.threads = static_cast<unsigned>(
                numberValue(arg, value(), 1, maxThreads, "a number of threads"));
        } else if (arg == "--user") {
            options.user = value();
            if (options.user.empty())
                throw std::invalid_argument("--user needs a user name");
        } else {
            throw std::invalid_argument("unknown option \"" + arg + "\" (see --help)");
        }
    }
    // True when exactly one of the two is missing.
    if (options.certificateFile.empty() != options.keyFile.empty())
        throw std::invalid_argument("--cert and --key go together: give both or neither");
    // Added only when no --listen was given, so an explicit address replaces the default instead
    // of joining it.
    if (options.listen.empty())
        options.listen.emplace_back(net::ip::make_address("127.0.0.1"), defaultPort);
    return options;
}

// The defaults in this text are written out by hand: a change to JudgeOptions or defaultPort needs
// the same change here.
std::string judgeUsage() {
    return "Usage: sievegate-judge [options]\n"
           "\n"
           "A proxy judge: answers every GET and HEAD with a JSON page that tells the\n"
           "address and port the request came from and every header that reached it.\n"
           "\n"
           "Options:\n"
           "  --listen ADDR:PORT     listen there (again for more addresses; IPv6 as\n"
           "                         [::1]:8080). Default: 127.0.0.1:8080, this machine\n"
           "                         only; 0.0.0.0:8080 listens on every IPv4 address,\n"
           "                         [::]:8080 on every IPv6 one\n"
           "  --cert FILE --key FILE serve HTTPS (TLS 1.2 or later) with this PEM\n"
           "                         certificate chain and key, on every listener\n"
           "  --max-connections N    connections served at once; more are closed at\n"
           "                         once (default 1024)\n"
           "  --idle-timeout SECONDS close a connection idle this long between\n"
           "                         requests (default 15)\n"
           "  --head-timeout SECONDS time for a whole request head (default 10)\n"
           "  --threads N            threads serving (default: one per hardware thread)\n"
           "  --log                  one line per request on standard error: peer,\n"
           "                         method, target length, status\n"
           "  --log-headers          --log with the request's headers\n"
           "  --user NAME            when started as root: become this user once the\n"
           "                         listeners are bound\n"
           "  -h, --help             show this text\n"
           "  --version              show the version\n"
           "\n"
           "Ends on SIGINT or SIGTERM. Exit status: 0 stopped, 1 could not start,\n"
           "2 bad options.\n";
}

} // namespace sievegate::judge
