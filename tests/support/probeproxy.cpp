#include "tests/support/probeproxy.h"

#include "engine/probe/probe.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <utility>

namespace sievegate {

ProbeOutcome probeProxy(const ProbeRequest& request) {
    try {
        // Each calling thread keeps one io_context (and its resolver thread)
        // for all its probes; a probe leaves nothing behind in it.
        thread_local boost::asio::io_context context(1);
        ProbeOutcome outcome;
        std::exception_ptr failure;
        boost::asio::co_spawn(context, runProbe(request),
                              [&](std::exception_ptr error, ProbeOutcome ended) {
                                  failure = error;
                                  outcome = std::move(ended);
                              });
        context.restart();
        context.run();
        if (failure)
            std::rethrow_exception(failure);
        return outcome;
    } catch (const std::exception& error) {
        // Nothing that goes wrong in a probe may escape it.
        return ProbeOutcome::failure(error.what());
    }
}

} // namespace sievegate
