#include "engine/probe/namelookup.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>

namespace sievegate {

namespace {

namespace net = boost::asio;
using Address = std::optional<net::ip::address_v4>;

// Meets one waiting coroutine and one lookup. Whichever comes first - the answer
// or the deadline - takes the completion; the other finds it gone.
class LookupMeeting {
public:
    void setCompletion(std::function<void(Address)> completion) {
        std::lock_guard lock(m_mutex);
        m_completion = std::move(completion);
    }
    bool answered() {
        std::lock_guard lock(m_mutex);
        return !m_completion;
    }
    // True when this call took the completion.
    bool complete(Address address) {
        std::function<void(Address)> completion;
        {
            std::lock_guard lock(m_mutex);
            completion.swap(m_completion);
        }
        if (!completion)
            return false;
        completion(address);
        return true;
    }

private:
    std::mutex m_mutex;
    std::function<void(Address)> m_completion;
};

struct LookupJob {
    std::string name;
    std::shared_ptr<LookupMeeting> meeting;
};

Address lookUpNow(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // No "address configured" filter: a machine with loopback only must still
    // find names such as localhost.
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    Address address;
    for (addrinfo* each = found; each; each = each->ai_next) {
        if (each->ai_family == AF_INET) {
            sockaddr_in in{};
            std::memcpy(&in, each->ai_addr, sizeof in);
            address = net::ip::address_v4(ntohl(in.sin_addr.s_addr));
            break;
        }
    }
    ::freeaddrinfo(found);
    return address;
}

// Threads start as lookups wait, up to nameLookupThreads, and then stay. The pool
// is never destroyed: a lookup may still hang in the system's resolver when the
// program ends, and its thread must not outlive the queue it reads.
class LookupPool {
public:
    static LookupPool& instance() {
        static LookupPool* pool = new LookupPool;
        return *pool;
    }

    void add(LookupJob job) {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_idle == 0 && m_threads < nameLookupThreads) {
            ++m_threads;
            std::thread([this] { work(); }).detach();
        } else {
            m_wake.notify_one();
        }
    }

private:
    void work() {
        for (;;) {
            LookupJob job;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                --m_idle;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // A lookup whose deadline passed while it queued is not started.
            if (job.meeting->answered())
                continue;
            job.meeting->complete(lookUpNow(job.name));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<LookupJob> m_jobs;
    std::size_t m_threads = 0;
    std::size_t m_idle = 0;
};

} // namespace

net::awaitable<Address> lookUpName(std::string name,
                                   std::optional<std::chrono::steady_clock::time_point> deadline) {
    auto executor = co_await net::this_coro::executor;
    auto meeting = std::make_shared<LookupMeeting>();
    // The deadline's timer lives in this frame: once the answer has come and the
    // frame ends, the timer goes and its wait with it, so that a run does not
    // wait for it to expire. Its handler holds only the meeting.
    net::steady_timer timer(executor);
    auto initiation = [&](auto handler) {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        auto handlerExecutor = net::get_associated_executor(*shared, executor);
        meeting->setCompletion([shared, handlerExecutor](Address address) {
            net::post(handlerExecutor, [shared, address]() mutable { (*shared)(address); });
        });
        if (deadline) {
            timer.expires_at(*deadline);
            timer.async_wait([meeting](boost::system::error_code ec) {
                if (!ec)
                    meeting->complete(std::nullopt);
            });
        }
        LookupPool::instance().add(LookupJob{std::move(name), meeting});
    };
    Address address = co_await net::async_initiate<decltype(net::use_awaitable), void(Address)>(
        initiation, net::use_awaitable);
    co_return address;
}

net::awaitable<std::optional<net::ip::tcp::endpoint>>
lookUpEndpoint(std::string host, bool ipv6Literal, std::uint16_t port,
               std::optional<std::chrono::steady_clock::time_point> deadline) {
    boost::system::error_code ec;
    const net::ip::address literal = net::ip::make_address(host, ec);
    if (!ec)
        co_return net::ip::tcp::endpoint(literal, port);
    if (ipv6Literal)
        co_return std::nullopt;
    const Address found = co_await lookUpName(std::move(host), deadline);
    if (!found)
        co_return std::nullopt;
    co_return net::ip::tcp::endpoint(*found, port);
}

} // namespace sievegate
