/*
 * Turns the command line into a CheckOptions value, walking the arguments once from left to right.
 * Each option takes its text through the value() helper, and the small functions above the parser
 * convert that text or throw std::invalid_argument with the option's name in the message. The
 * first error ends the parsing, and a repeated option replaces its earlier value, while file names
 * pile up in order. The usage text is a separate string, so an option added to the parser has to
 * be added there as well.
 */
#include "cli/checkoptions.h"

#include "engine/platform/integertext.h"
#include "engine/settings/settingsvalues.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace sievegate::cli {

namespace {

// Takes any integer that parseIntegerText reads. 0 passes through unchanged, as the usage text
// gives it a meaning of its own for each timeout.
int timeoutValue(const std::string& option, const std::string& text) {
    const auto value = parseIntegerText(text);
    if (!value)
        throw std::invalid_argument(option + " needs a whole number of milliseconds, not \"" +
                                    text + "\"");
    return *value;
}

// Accepts 0 to maxParallelChecks, both ends included. 0 isn't replaced here but handed on as the
// sign for automatic, while -1 is refused.
int parallelValue(const std::string& option, const std::string& text) {
    const auto value = parseIntegerText(text);
    if (!value || *value < 0 || *value > maxParallelChecks)
        throw std::invalid_argument(option + " needs a number of probes from 1 to " +
                                    std::to_string(maxParallelChecks) + " (0: automatic), not \"" +
                                    text + "\"");
    return *value;
}

// The accepted names are decided in exportFormatNamed, and this message repeats them, so the two
// must be changed together.
ExportFormat formatValue(const std::string& option, const std::string& text) {
    const auto format = exportFormatNamed(text);
    if (!format)
        throw std::invalid_argument(option + " needs csv, full, jsonl or list, not \"" + text +
                                    "\"");
    return *format;
}

Anonymity anonymityValue(const std::string& option, const std::string& text) {
    const auto level = leastAnonymityNamed(text);
    if (!level)
        throw std::invalid_argument(option + " needs transparent, anonymous or elite, not \"" +
                                    text + "\"");
    return *level;
}

// One answer covers the whole comma-separated text: if countryCodesOf gives nothing, the option is
// refused, and no partial list is kept.
std::vector<std::string> countriesValue(const std::string& option, const std::string& text) {
    auto codes = countryCodesOf(text);
    if (!codes)
        throw std::invalid_argument(
            option + " needs two-letter country codes separated by commas, not \"" + text + "\"");
    return std::move(*codes);
}

// The text counts milliseconds, yet the parser stores the result in maxLatencyMicroseconds without
// scaling it, so the unit is settled by latencyLimitOf.
std::int64_t latencyValue(const std::string& option, const std::string& text) {
    const auto limit = latencyLimitOf(text);
    if (!limit)
        throw std::invalid_argument(
            option + " needs a whole number of milliseconds from 0, not \"" + text + "\"");
    return *limit;
}

// Works byte by byte. The unsigned char parameter matters, since std::tolower is undefined for the
// negative values a plain char may hold.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

// Checks only the form of the arguments and opens no file, so a wrong file name shows up later,
// when the input is loaded.
CheckOptions parseCheckOptions(const std::vector<std::string>& args) {
    CheckOptions options;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // A lone "-" is kept as an input name and stands for standard input. An empty argument
        // counts as a file name too, and the test for it must come before arg[0] is looked at.
        // After "--" even "-x" is a file.
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            options.inputFiles.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        // Only long options can carry a value after "=". The first "=" splits, so "--expect=a=b"
        // becomes the option "--expect" with the value "a=b". The value is copied out before arg
        // is cut, and arg then holds the bare name for the comparisons and messages below.
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.erase(eq);
            }
        }
        // Moves i past the argument it takes, so it may be called only once for an option. The
        // next argument is taken whatever it looks like: "--user-agent --help" sets the user agent
        // to "--help". With "--user-agent=" the value is present but empty, which differs from a
        // missing one.
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg + " needs a value");
            return args[++i];
        };
        // Without this check "--sequential=no" would switch the option on.
        auto noValue = [&]() {
            if (inlineValue)
                throw std::invalid_argument(arg + " takes no value");
        };

        if (arg == "--help" || arg == "-h") {
            noValue();
            // Parsing goes on after this, so a bad option later on the line is still reported
            // instead of the help.
            options.help = true;
        } else if (arg == "--version") {
            noValue();
            options.version = true;
        } else if (arg == "--sequential") {
            noValue();
            options.sequential = true;
        } else if (arg == "--parallel" || arg == "-j") {
            options.parallelChecks = parallelValue(arg, value());
        } else if (arg == "--test-url") {
            options.testUrl = value();
        } else if (arg == "--connect-timeout") {
            options.connectTimeout = timeoutValue(arg, value());
        } else if (arg == "--read-timeout") {
            options.readTimeout = timeoutValue(arg, value());
        } else if (arg == "--user-agent") {
            options.userAgent = value();
        } else if (arg == "--protocol") {
            // Only the case is evened out, so "SOCKS5" becomes "socks5". Whether the name is a
            // known protocol isn't checked here.
            options.defaultProtocol = lowerCase(value());
        } else if (arg == "--pages") {
            // An empty folder means to runCheckCommand that no pages are wanted, so "--pages="
            // would be ignored silently if it weren't refused. An empty --pool is refused for the
            // same reason.
            options.pagesFolder = value();
            if (options.pagesFolder.empty())
                throw std::invalid_argument("--pages needs a folder");
        } else if (arg == "--expect") {
            // An empty text is allowed, as the usage text lets it stand for any page.
            options.expectedText = value();
        } else if (arg == "--geo-db") {
            options.geoDatabase = value();
            if (options.geoDatabase->empty())
                throw std::invalid_argument("--geo-db needs a file name");
        } else if (arg == "--format") {
            options.format = formatValue(arg, value());
        } else if (arg == "--working-only") {
            noValue();
            options.filter.workingOnly = true;
        } else if (arg == "--anonymity") {
            options.filter.leastAnonymity = anonymityValue(arg, value());
        } else if (arg == "--country") {
            // A second --country replaces the first list, so "--country DE --country FR" keeps
            // only FR. Several codes belong in one value, as in "DE,FR".
            options.filter.countries = countriesValue(arg, value());
        } else if (arg == "--max-latency") {
            options.filter.maxLatencyMicroseconds = latencyValue(arg, value());
        } else if (arg == "--pool") {
            options.poolFile = value();
            if (options.poolFile.empty())
                throw std::invalid_argument("--pool needs a file name");
        } else if (arg == "-o" || arg == "--output") {
            options.outputFile = value();
            if (options.outputFile.empty())
                throw std::invalid_argument(arg + " needs a file name");
        } else {
            // Short options can't be joined with their value, so "-j4" and "-j=4" end here, while
            // "-j 4" is understood.
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    return options;
}

// The text ends with its own newline because the caller prints it with fputs, which adds none. It
// is never used as a format string, so a percent sign would need no doubling.
std::string checkUsage() {
    return "Usage: sievegate-check [options] [FILE...]\n"
           "Checks every proxy of the input lines (from the files, or from standard input\n"
           "when none is given or for \"-\") and writes the rows with their results (as\n"
           "CSV unless --format says otherwise).\n"
           "\n"
           "Options:\n"
           "  -o FILE                  write the results to FILE instead of standard output\n"
           "  --test-url URL           address fetched through each proxy\n"
           "  --connect-timeout MS     limit of each connection attempt (0: the system's)\n"
           "  --read-timeout MS        limit of each wait for data (0: no limit)\n"
           "  --user-agent TEXT        User-Agent header (empty: none)\n"
           "  --protocol NAME          protocol of entries without a scheme\n"
           "  -j, --parallel N         probes in flight at once (0: twice the processors)\n"
           "  --sequential             check one row after another\n"
           "  --pages DIR              write each successful page to DIR\n"
           "  --expect TEXT            a page counts only when it holds TEXT (empty: any)\n"
           "  --geo-db FILE            country database (.mmdb) for the exit addresses\n"
           "                           (default: the first found in the data folder,\n"
           "                           /usr/share/GeoIP and /var/lib/GeoIP)\n"
           "  --format NAME            csv (the saved list), full (CSV with every fact and\n"
           "                           a header), jsonl (a JSON object per line) or list\n"
           "                           (the working proxies as URLs for curl -x)\n"
           "  --working-only           write only the rows that worked\n"
           "  --anonymity LEVEL        write only rows at least this anonymous\n"
           "                           (transparent, anonymous or elite)\n"
           "  --country CC[,CC...]     write only rows whose country is one of these codes\n"
           "  --max-latency MS         write only rows whose first byte came within MS\n"
           "  --pool FILE              record every outcome in the pool FILE (made when\n"
           "                           missing; see sievegate-pool)\n"
           "  --help                   show this text\n"
           "  --version                show the program's name and version\n"
           "\n"
           "Values not given come from settings.ini. Ctrl-C stops: probes under way\n"
           "finish and the results are still written. A second Ctrl-C ends the\n"
           "probes under way at once (their rows stay unchecked) and still writes the\n"
           "results. When the test URL is a proxy judge (sievegate-judge, a CGI-style\n"
           "page of REMOTE_ADDR lines, a JSON echo service), each working row gets its\n"
           "exit address and anonymity; the URL is then fetched once directly as well.\n"
           "Exit status: 0 when the run completed, whatever the proxies did; 1 when the\n"
           "results or the pool could not be written; 2 for bad\n"
           "options, an unreadable file or a country database that can't be opened.\n";
}

} // namespace sievegate::cli
