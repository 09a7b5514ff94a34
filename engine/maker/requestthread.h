#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace sievegate {

// Runs one request of the maker's services to its end on the calling thread, on
// an io_context of its own, and gives its value. An exception that ends the
// request comes out here.
template <class T> T runToEnd(boost::asio::awaitable<T> request) {
    boost::asio::io_context io;
    std::exception_ptr failure;
    std::optional<T> value;
    boost::asio::co_spawn(io, std::move(request), [&](std::exception_ptr error, T result) {
        failure = error;
        if (!error)
            value.emplace(std::move(result));
    });
    io.run();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*value);
}

// Starts a request on a thread of its own: makeRequest() gives the coroutine,
// which runs there on an io_context of its own. done(failure, value) then runs
// on that thread with the exception that ended the request, whatever its type
// (value is then default-made), or with none and the request's value. Nobody
// waits for the thread: it owns makeRequest, done and everything the request
// touches, so whoever started it may be gone before it ends. Throws
// std::system_error when no thread can be started.
template <class MakeRequest, class Done> void runOnOwnThread(MakeRequest makeRequest, Done done) {
    std::thread([makeRequest = std::move(makeRequest), done = std::move(done)]() mutable {
        using T = typename std::invoke_result_t<MakeRequest&>::value_type;
        std::exception_ptr failure;
        T value{};
        try {
            value = runToEnd(makeRequest());
        } catch (...) {
            failure = std::current_exception();
        }
        // Nothing may leave a thread that nobody joins.
        try {
            done(failure, std::move(value));
        } catch (...) {
        }
    }).detach();
}

} // namespace sievegate
