/*
 * Splits the command line in two: the pool's own options are read here, and the others are
 * gathered in order and handed to cli::parseCheckOptions. Each option is first held against the
 * set of its command, so one that belongs to another command is refused by name. The file names
 * come back from that parser; the first is the pool and the rest are inputs. Defaults that depend
 * on several options are settled last, once everything has been read.
 */
#include "pool/pooloptions.h"

#include "engine/platform/integertext.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>

namespace sievegate::pool {

namespace {

// The first argument must be one of these unless it starts with a dash. The error texts below
// spell the same names out by hand, so a new command has to be added there too.
const std::set<std::string> commands{"add", "check", "list", "sources", "record"};

// The check options a command takes beyond its own, as sievegate-check names them.
const std::set<std::string> checkRunOptions{
    "--test-url", "--connect-timeout", "--read-timeout", "--user-agent", "--protocol", "--parallel",
    "-j",         "--sequential",      "--expect",       "--geo-db"};
const std::set<std::string> listOptions{"--format",  "--working-only", "--anonymity",
                                        "--country", "--max-latency",  "-o",
                                        "--output",  "--min-uptime",   "--seen-within"};
const std::set<std::string> checkOwnOptions{"--due",      "--every",       "--wait",
                                            "--interval", "--backoff-cap", "--drop-after"};

// sievegate-check's options that take no value.
const std::set<std::string> flagOptions{"--sequential", "--working-only", "--help", "-h",
                                        "--version"};

// Turns a time into seconds, so 10m gives 600 and 2h gives 7200. The option's name is passed along
// only for the message.
std::int64_t durationValue(const std::string& option, const std::string& text) {
    const auto seconds = durationSeconds(text);
    if (!seconds)
        throw std::invalid_argument(option + " needs a time such as 90s, 10m, 2h or 7d, not \"" +
                                    text + "\"");
    return *seconds;
}

// Decides by exact spelling, after any "=value" has been cut off. Commands without a branch here,
// sources and record, take nothing but help and version.
bool allowed(const std::string& command, const std::string& option) {
    if (option == "--help" || option == "-h" || option == "--version")
        return true;
    if (command == "check")
        return checkRunOptions.contains(option) || checkOwnOptions.contains(option);
    if (command == "list")
        return listOptions.contains(option);
    if (command == "add")
        return option == "--protocol";
    return false;
}

} // namespace

PoolOptions parsePoolOptions(const std::vector<std::string>& args) {
    PoolOptions options;
    if (args.empty())
        throw std::invalid_argument("needs a command: add, check, list, sources or record");
    // Index of the first argument still to be read: 1 after a command, 0 when the line starts with
    // an option, which then has to be read itself.
    std::size_t first = 0;
    if (commands.contains(args[0])) {
        options.command = args[0];
        first = 1;
    } else if (args[0].starts_with("-")) {
        // --help and --version alone.
    } else {
        throw std::invalid_argument("unknown command \"" + args[0] +
                                    "\" (add, check, list, sources or record)");
    }

    // The pool's own options are taken here; the rest are sievegate-check's,
    // parsed by its rules, with the pool and the inputs as its files.
    std::vector<std::string> rest;
    // Set by "--"; from then on each argument is a file name, even one that starts with a dash.
    bool onlyFiles = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        std::string arg = args[i];
        // A lone "-" stands for standard input and is a file here, not an option. The test for an
        // empty argument comes before arg[0] is looked at.
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            rest.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            rest.push_back(arg);
            continue;
        }
        std::optional<std::string> inlineValue;
        // Only long options are split, at the first "=": "--expect=a=b" becomes the option
        // "--expect" with the value "a=b". The name alone stays in arg, which the comparisons
        // below rely on.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.erase(eq);
        }
        // Without a command there is no set to compare with, so the option goes on to the branches
        // below; a line that asks for neither help nor version is refused later.
        if (!options.command.empty() && !allowed(options.command, arg))
            throw std::invalid_argument(options.command + " takes no option " + arg);
        // Fetches the value on demand, from behind the "=" or from the next argument. In the
        // second case it moves i on, so it must be called at most once for each option, and only
        // for one that takes a value.
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--due") {
            options.dueOnly = true;
        } else if (arg == "--wait") {
            options.wait = true;
        } else if (arg == "--every") {
            options.every = durationValue(arg, value());
        } else if (arg == "--interval") {
            options.schedule.interval = durationValue(arg, value());
        } else if (arg == "--backoff-cap") {
            options.schedule.backoffCap = durationValue(arg, value());
        } else if (arg == "--drop-after") {
            // Kept in a variable because the message needs the text again, and a second call of
            // value() would take another argument.
            const std::string text = value();
            const auto count = parseIntegerText(text);
            if (!count || *count < 1)
                throw std::invalid_argument(
                    "--drop-after needs a number of failures from 1, not \"" + text + "\"");
            options.schedule.dropAfter = *count;
        } else if (arg == "--seen-within") {
            options.seenWithin = durationValue(arg, value());
        } else if (arg == "--min-uptime") {
            const std::string text = value();
            double share = -1;
            // from_chars ignores the locale, so the decimal separator is a point everywhere. It
            // stops at the first character it can't use, so the end is compared too: "0.5x" reads
            // as 0.5 but is refused for the x.
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), share);
            if (error != std::errc() || end != text.data() + text.size() || share < 0 || share > 1)
                throw std::invalid_argument("--min-uptime needs a share from 0 to 1, not \"" +
                                            text + "\"");
            options.minUptime = share;
        } else {
            // sievegate-check's option, with its value when it takes one.
            rest.push_back(inlineValue ? arg + "=" + *inlineValue : arg);
            // The value travels with its option, so that the loop doesn't examine it: in "-o
            // --due", the second word is a file name. Options in flagOptions take no value, so
            // what follows them is read as usual. A missing value is left for parseCheckOptions to
            // judge.
            if (!inlineValue && !flagOptions.contains(arg) && i + 1 < args.size())
                rest.push_back(args[++i]);
        }
    }
    options.check = cli::parseCheckOptions(rest);
    options.help = options.check.help;
    options.version = options.check.version;
    // Returns before the checks for a command and a pool file, so that "--help" works alone.
    if (options.help || options.version)
        return options;
    if (options.command.empty())
        throw std::invalid_argument("needs a command: add, check, list, sources or record");
    std::vector<std::string>& files = options.check.inputFiles;
    if (files.empty())
        throw std::invalid_argument(options.command + " needs the pool's file");
    // For "add p.db a.txt -" this gives the pool p.db and the inputs a.txt and "-". The list is
    // cleared afterwards, as both parts now have fields of their own.
    options.poolFile = files.front();
    options.inputs.assign(files.begin() + 1, files.end());
    files.clear();
    if (options.poolFile == "-")
        throw std::invalid_argument("the pool must be a file, not standard input");
    const bool takesInputs = options.command == "add" || options.command == "record";
    if (!takesInputs && !options.inputs.empty())
        throw std::invalid_argument(options.command + " takes only the pool's file, not \"" +
                                    options.inputs.front() + "\"");
    // Without a named input, add and record read standard input.
    if (takesInputs && options.inputs.empty())
        options.inputs.push_back("-");
    if (!options.every)
        return options;
    // A cycle every so often re-checks what is due; a working proxy is due
    // again after one cycle unless --interval says otherwise.
    options.dueOnly = true;
    // The interval has a default that can't be told from a value the user gave, so the arguments
    // are searched for both spellings. "--every 10m" alone sets it to 600 seconds; with
    // "--interval 1h" added it stays 3600.
    if (std::find(args.begin(), args.end(), "--interval") == args.end() &&
        std::none_of(args.begin(), args.end(),
                     [](const std::string& arg) { return arg.starts_with("--interval="); }))
        options.schedule.interval = *options.every;
    return options;
}

// Written by hand: a new option belongs here, in the set that allowed() reads for its command and,
// when it is the pool's own, in the loop of parsePoolOptions.
std::string poolUsage() {
    return "Usage: sievegate-pool COMMAND POOL [options] [...]\n"
           "Keeps every proxy's record in the pool POOL (a SQLite file, made with mode 0600\n"
           "when missing) and checks them again on a schedule.\n"
           "\n"
           "Commands:\n"
           "  add POOL [FILE|URL|-]...   add the proxies of list files, list addresses\n"
           "                             (remembered as sources) or standard input\n"
           "  check POOL [options]       check the pool's proxies and record every outcome\n"
           "  list POOL [options]        write the pool's proxies with their records\n"
           "  sources POOL               each source with what it yielded\n"
           "  record POOL [RESULTS|-]... record sievegate-check --format jsonl results\n"
           "\n"
           "check options:\n"
           "  --due                    only the proxies whose time has come\n"
           "  --every TIME             keep going: fetch the sources again, check what is\n"
           "                           due, sleep until the next is due (implies --due)\n"
           "  --interval TIME          a working proxy is due again after TIME (default:\n"
           "                           the --every time, else 30m)\n"
           "  --backoff-cap TIME       a failing one waits the interval times its failures\n"
           "                           in a row, up to TIME (default 1d)\n"
           "  --drop-after N           remove a proxy after N failures in a row\n"
           "  --wait                   wait while another process checks the pool\n"
           "  and sievegate-check's: --test-url, --connect-timeout, --read-timeout,\n"
           "  --user-agent, --protocol, -j/--parallel, --sequential, --expect, --geo-db\n"
           "\n"
           "list options:\n"
           "  --format NAME            csv, full, jsonl or list (full and jsonl add the\n"
           "                           history fields)\n"
           "  --working-only, --anonymity LEVEL, --country CC[,CC...], --max-latency MS\n"
           "                           as sievegate-check takes them\n"
           "  --min-uptime SHARE       only proxies that worked at least this share (0 to 1)\n"
           "                           of their recent checks\n"
           "  --seen-within TIME       only proxies that worked within TIME\n"
           "  -o FILE                  write to FILE instead of standard output\n"
           "\n"
           "TIME is a number with s, m, h or d (seconds without one). Ctrl-C or SIGTERM\n"
           "ends check: probes under way finish and are recorded.\n"
           "Exit status: 0 when the command completed; 1 when the pool or the output could\n"
           "not be written; 2 for bad options or input; 3 when the pool is busy (another\n"
           "process checks it; see --wait).\n";
}

} // namespace sievegate::pool
