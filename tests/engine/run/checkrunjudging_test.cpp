#include "engine/run/checkrun.h"

#include "tests/engine/run/runtesthost.h"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace sievegate {
namespace {

using namespace testsupport;

// A judge in the CGI style, as each proxy of the script reaches it. The user is
// 127.0.0.1; the proxy on 127.0.0.2 adds Via, the one on 127.0.0.3 passes the
// user's address on, the one on 127.0.0.4 adds nothing, and "plain" fetches an
// ordinary page.
std::string judgePageFor(const std::string& proxyHost) {
    if (proxyHost.empty())
        return "REMOTE_ADDR = 127.0.0.1\nHTTP_HOST = judge\n";
    if (proxyHost == "127.0.0.2")
        return "REMOTE_ADDR = 127.0.0.12\nHTTP_HOST = judge\nHTTP_VIA = 1.1 p\n";
    if (proxyHost == "127.0.0.3")
        return "REMOTE_ADDR = 127.0.0.13\nHTTP_HOST = judge\nHTTP_X_FORWARDED_FOR = 127.0.0.1\n";
    if (proxyHost == "127.0.0.4")
        return "REMOTE_ADDR = 127.0.0.14\nHTTP_HOST = judge\n";
    return "<html>plain</html>";
}

struct JudgeScript {
    std::atomic<int> proxied{0};
    std::atomic<int> direct{0};
    bool directFails = false;
    int proxiedRows = 0;
};

// The direct fetch answers only after every proxied probe has: each judged row
// is then held until the user's own address is known.
ProbeFunction scriptedJudge(std::shared_ptr<JudgeScript> script) {
    return [script](ProbeRequest request) -> boost::asio::awaitable<ProbeOutcome> {
        if (!request.host.empty()) {
            ++script->proxied;
            co_return ProbeOutcome::page(judgePageFor(request.host));
        }
        EXPECT_EQ(request.protocol, Protocol::Direct);
        ++script->direct;
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
        while (script->proxied < script->proxiedRows) {
            timer.expires_after(std::chrono::milliseconds(1));
            co_await timer.async_wait(boost::asio::use_awaitable);
        }
        if (script->directFails)
            co_return ProbeOutcome::failure("Read timed out.");
        co_return ProbeOutcome::page(judgePageFor(""));
    };
}

const std::vector<std::string> judgedRows = {"http://127.0.0.2:3128", "http://127.0.0.3:3128",
                                             "socks5://127.0.0.4:1080", "http://plain:3128"};

TEST(CheckRunJudgingTest, RowsAreGradedAgainstOneDirectFetch) {
    for (bool multiThread : {true, false}) {
        SCOPED_TRACE(multiThread ? "parallel" : "sequential");
        auto script = std::make_shared<JudgeScript>();
        script->proxiedRows = multiThread ? 4 : 1; // one at a time: only the first is held
        TestHost host;
        for (const std::string& row : judgedRows)
            host.append(row);
        host.check(fixedSettings(withMode(multiThread)), scriptedJudge(script));

        EXPECT_EQ(script->direct, 1);
        auto facts = host.facts();
        ASSERT_EQ(facts.size(), 4u);
        EXPECT_EQ(facts["http://127.0.0.2:3128"].anonymity, Anonymity::Anonymous);
        EXPECT_EQ(facts["http://127.0.0.2:3128"].decidingHeaders, std::vector<std::string>{"Via"});
        EXPECT_EQ(facts["http://127.0.0.2:3128"].exitAddress, "127.0.0.12");
        EXPECT_EQ(facts["http://127.0.0.3:3128"].anonymity, Anonymity::Transparent);
        EXPECT_EQ(facts["socks5://127.0.0.4:1080"].anonymity, Anonymity::Elite);
        EXPECT_EQ(facts["http://plain:3128"].anonymity, Anonymity::Unknown);
        EXPECT_EQ(facts["http://plain:3128"].exitAddress, "");
        // The held rows come with their pages, and the run ends after them.
        EXPECT_EQ(host.pages()["http://127.0.0.3:3128"], judgePageFor("127.0.0.3"));
        EXPECT_EQ(host.events().back(), "finished");
    }
}

TEST(CheckRunJudgingTest, AFailedDirectFetchGradesNothing) {
    auto script = std::make_shared<JudgeScript>();
    script->directFails = true;
    script->proxiedRows = 4;
    TestHost host;
    for (const std::string& row : judgedRows)
        host.append(row);
    host.check(fixedSettings(withMode(true)), scriptedJudge(script));

    auto facts = host.facts();
    ASSERT_EQ(facts.size(), 4u);
    for (const auto& [caption, fact] : facts)
        EXPECT_EQ(fact.anonymity, Anonymity::Unknown) << caption;
    // What the judge saw is still known.
    EXPECT_EQ(facts["http://127.0.0.3:3128"].exitAddress, "127.0.0.13");
    for (std::size_t i = 0; i < host.list.size(); ++i)
        EXPECT_EQ(host.list.at(i).status, RowStatus::Success);
}

TEST(CheckRunJudgingTest, PagesWithoutTheExpectedTextFail) {
    auto script = std::make_shared<JudgeScript>();
    script->proxiedRows = 4;
    SettingsValues settings = withMode(true);
    settings.expectedText = "HTTP_HOST = judge";
    TestHost host;
    for (const std::string& row : judgedRows)
        host.append(row);
    host.check(fixedSettings(settings), scriptedJudge(script));

    EXPECT_EQ(host.list.at(0).status, RowStatus::Success);
    EXPECT_EQ(host.list.at(3).status, RowStatus::Failed);
    EXPECT_EQ(host.list.errorAt(3), "Expected text not found.");
    EXPECT_EQ(host.facts().count("http://plain:3128"), 0u);
}

} // namespace
} // namespace sievegate
