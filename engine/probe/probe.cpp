#include "engine/probe/probe.h"

#include "engine/probe/probesession.h"
#include "engine/settings/integertext.h"
#include "engine/settings/settingsvalues.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>

namespace sievegate {

std::uint16_t ProxyPortNumber(std::string_view Port, std::uint16_t defaultPort) {
    auto number = ParseIntegerText(Port);
    if (!number)
        return defaultPort;
    // Two's complement keeps the low 16 bits: 70000 -> 4464, -1 -> 65535.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(*number) & 0xffffu);
}

std::string ProbeProxy(const std::string& URL, const std::string& Protocol,
                       const std::string& Host, const std::string& Port,
                       const std::string& Username, const std::string& Password) {
    auto settings = CurrentSettings();
    return ProbeProxy(URL, Protocol, Host, Port, Username, Password, *settings);
}

std::string ProbeProxy(const std::string& URL, const std::string& Protocol,
                       const std::string& Host, const std::string& Port,
                       const std::string& Username, const std::string& Password,
                       const SettingsValues& settings) {
    try {
        const ProbeInput input{URL,
                               Protocol,
                               Host,
                               Port,
                               Username,
                               Password,
                               settings.ConnectionTimeout,
                               settings.ResponseTimeout,
                               settings.UserAgent};
        // Each calling thread keeps one io_context (and its resolver thread)
        // for all its probes; a probe leaves nothing behind in it.
        thread_local boost::asio::io_context context(1);
        std::string result;
        std::exception_ptr failure;
        boost::asio::co_spawn(context, RunProbe(input),
                              [&](std::exception_ptr error, std::string text) {
                                  failure = error;
                                  result = std::move(text);
                              });
        context.restart();
        context.run();
        if (failure)
            std::rethrow_exception(failure);
        return result;
    } catch (const std::exception& error) {
        // Nothing that goes wrong in a probe may escape it.
        std::string result(ErrorMarker);
        result += error.what();
        return result;
    }
}

} // namespace sievegate
