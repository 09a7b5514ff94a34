/*
 * Carries out one sievegate-pool command and turns its outcome into an exit status. runPoolCommand
 * parses the arguments, answers help and version without opening a pool, and then hands over to
 * the function for the command. Problems with a single input are handled where they occur, while a
 * PoolError travels up to the one handler at the end of runPoolCommand, which chooses the status.
 */
#include "pool/poolcommand.h"

#include "engine/info/programidentity.h"
#include "engine/platform/fileio.h"
#include "engine/pool/jsonresultline.h"
#include "engine/pool/poolerror.h"
#include "engine/pool/poolrecorder.h"
#include "engine/pool/poolstore.h"
#include "pool/poolcheck.h"
#include "pool/poolinputs.h"
#include "pool/poollist.h"
#include "pool/pooloptions.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace sievegate::pool {

namespace {

int addInputs(const PoolOptions& options) {
    PoolStore pool(options.poolFile);
    // One input that fails makes the final status exitBadInput, but the inputs after it are still
    // added.
    int status = exitDone;
    for (const std::string& input : options.inputs) {
        try {
            addInput(pool, input, unixNow());
        } catch (const PoolError&) {
            // Must stand before the broader handler: trouble with the pool itself ends the command
            // instead of counting as one bad input.
            throw;
        } catch (const std::runtime_error& e) {
            poolFail(e.what());
            status = exitBadInput;
        }
    }
    return status;
}

// Records result lines in batches, as a run's recorder does, so that a result
// file of millions of lines needs no copy of itself in memory.
int recordResults(const PoolOptions& options) {
    PoolStore pool(options.poolFile);
    PoolRecorder recorder(pool, options.schedule);
    std::size_t skipped = 0;
    // Taken once, so all lines of this command are given the same time.
    const std::int64_t now = unixNow();
    for (const std::string& input : options.inputs) {
        std::string text;
        try {
            text = input == "-" ? readAll(STDIN_FILENO, "standard input") : readWholeFile(input);
        } catch (const FileError& e) {
            poolFail(e.what());
            // Unlike in addInputs, the first input that cannot be read ends the command.
            return exitBadInput;
        }
        // rest and line are views into text, which must stay unchanged until the loop is done.
        std::string_view rest = text;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            // A last line without a line break has end at npos; substr then takes all of it and
            // the whole rest is removed. For "a\nb" the first pass takes "a" and removes 2
            // characters, the second takes "b" and empties rest.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            // Blank lines, also those holding just the carriage return of a Windows line end, are
            // not counted as skipped.
            if (line.find_first_not_of(" \t\r") == std::string_view::npos)
                continue;
            if (auto outcome = outcomeOfJsonLine(line, now))
                recorder.add(std::move(*outcome));
            else
                ++skipped;
        }
    }
    // Finished before the counts are read, so a failed write prints no summary.
    if (const auto error = recorder.finish()) {
        poolFail(*error);
        return exitWriteFailed;
    }
    std::fprintf(stderr, "sievegate-pool: %lld results recorded, %lld removed",
                 static_cast<long long>(recorder.recorded()),
                 static_cast<long long>(recorder.dropped()));
    // Continues the line begun above; the line break follows separately so that both forms end
    // alike.
    if (skipped > 0)
        std::fprintf(stderr, "; %zu lines skipped that are no checked result", skipped);
    std::fputc('\n', stderr);
    return exitDone;
}

} // namespace

void poolFail(const std::string& message) {
    std::fprintf(stderr, "sievegate-pool: %s\n", message.c_str());
}

int runPoolCommand(const std::string& programFile, const std::vector<std::string>& args) {
    PoolOptions options;
    try {
        options = parsePoolOptions(args);
    } catch (const std::invalid_argument& e) {
        poolFail(e.what());
        std::fprintf(stderr, "Try 'sievegate-pool --help'.\n");
        return exitBadInput;
    }
    if (options.help) {
        std::fputs(poolUsage().c_str(), stdout);
        return exitDone;
    }
    if (options.version) {
        // Has its own handler because the one for pool commands further down does not cover this
        // block.
        try {
            const auto identity = readProgramIdentity(programFile);
            std::printf("%s %s\n", identity.applicationCaption.c_str(),
                        identity.versionText.c_str());
            return exitDone;
        } catch (const std::exception& e) {
            poolFail(e.what());
            return exitBadInput;
        }
    }
    try {
        // The first three commands open the pool themselves; those after them share the store
        // opened below.
        if (options.command == "add")
            return addInputs(options);
        if (options.command == "record")
            return recordResults(options);
        if (options.command == "check")
            return runPoolCheck(options, programFile);
        PoolStore pool(options.poolFile, false);
        if (options.command == "sources") {
            writeSourceTable(pool);
            return exitDone;
        }
        // Whatever command is left gets the list.
        try {
            writePoolList(pool, options);
        } catch (const PoolError&) {
            // Passed on so that the outer handler picks the status from its code; other exceptions
            // while listing count as failed output.
            throw;
        } catch (const std::exception& e) {
            poolFail(e.what());
            return exitWriteFailed;
        }
        return exitDone;
    } catch (const PoolError& e) {
        poolFail(e.what());
        // A PoolError without an SQLite code gives exitBadInput, one with a code exitWriteFailed.
        return e.sqliteCode() == 0 ? exitBadInput : exitWriteFailed;
    }
}

} // namespace sievegate::pool
