/*
 * Runs parseJudgeOptions on argument lists and checks what comes back, with no process or socket
 * involved. One table pairs arguments with a check on the JudgeOptions returned, the other pairs
 * refused arguments with a part of the message that the std::invalid_argument must carry. Each
 * case is parsed on its own, so a new one is a new table row and no order among the rows matters.
 */
#include "judge/judgeoptions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sievegate::judge {
namespace {

using Args = std::vector<std::string>;

// A space goes between address and port because an IPv6 address has colons of its own: [::1]:8443
// becomes "::1 8443".
std::string endpointText(const boost::asio::ip::tcp::endpoint& endpoint) {
    return endpoint.address().to_string() + " " + std::to_string(endpoint.port());
}

TEST(JudgeOptions, ReadsEachOption) {
    struct Case {
        Args args;
        // A fatal ASSERT in a check returns from that lambda only, so the loop below still goes on
        // to the next case.
        std::function<void(const JudgeOptions&)> check;
    };
    const Case cases[] = {
        {{},
         [](const JudgeOptions& o) {
             // Fatal, since the next line reads element 0.
             ASSERT_EQ(o.listen.size(), 1u);
             EXPECT_EQ(endpointText(o.listen[0]), "127.0.0.1 8080");
             EXPECT_EQ(o.maxConnections, 1024u);
             EXPECT_EQ(o.threads, 0u);
             EXPECT_FALSE(o.log);
             EXPECT_TRUE(o.certificateFile.empty());
         }},
        {{"--listen", "0.0.0.0:80", "--listen=[::1]:8443", "--listen", "[::]:1"},
         [](const JudgeOptions& o) {
             ASSERT_EQ(o.listen.size(), 3u);
             EXPECT_EQ(endpointText(o.listen[0]), "0.0.0.0 80");
             EXPECT_EQ(endpointText(o.listen[1]), "::1 8443");
             EXPECT_EQ(endpointText(o.listen[2]), ":: 1");
         }},
        {{"--cert", "c.pem", "--key=k.pem"},
         [](const JudgeOptions& o) {
             EXPECT_EQ(o.certificateFile, "c.pem");
             EXPECT_EQ(o.keyFile, "k.pem");
         }},
        {{"--max-connections", "5", "--idle-timeout", "1", "--head-timeout=2", "--threads", "3"},
         [](const JudgeOptions& o) {
             EXPECT_EQ(o.maxConnections, 5u);
             EXPECT_EQ(o.idleTimeoutSeconds, 1);
             EXPECT_EQ(o.headTimeoutSeconds, 2);
             EXPECT_EQ(o.threads, 3u);
         }},
        {{"--log"}, [](const JudgeOptions& o) { EXPECT_TRUE(o.log && !o.logHeaders); }},
        {{"--log-headers"}, [](const JudgeOptions& o) { EXPECT_TRUE(o.log && o.logHeaders); }},
        {{"--user", "nobody"}, [](const JudgeOptions& o) { EXPECT_EQ(o.user, "nobody"); }},
        {{"-h"}, [](const JudgeOptions& o) { EXPECT_TRUE(o.help); }},
        {{"--version"}, [](const JudgeOptions& o) { EXPECT_TRUE(o.version); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        c.check(parseJudgeOptions(c.args));
    }
}

TEST(JudgeOptions, RefusesBadOnesWithTheReason) {
    struct Case {
        Args args;
        const char* messagePart;
    };
    // The refused addresses mark the limits: a port lies in 1 to 65535 and has digits only,
    // brackets are required around IPv6 and refused around IPv4, and a host name is no address.
    const Case cases[] = {
        {{"--listen"}, "--listen needs a value"},
        {{"--listen", "127.0.0.1"}, "ADDRESS:PORT"},
        {{"--listen", "localhost:80"}, "ADDRESS:PORT"},
        {{"--listen", "::1:80"}, "ADDRESS:PORT"},
        {{"--listen", "[127.0.0.1]:80"}, "ADDRESS:PORT"},
        {{"--listen", "[::1]80"}, "ADDRESS:PORT"},
        {{"--listen", "127.0.0.1:0"}, "ADDRESS:PORT"},
        {{"--listen", "127.0.0.1:65536"}, "ADDRESS:PORT"},
        {{"--listen", "127.0.0.1:+80"}, "ADDRESS:PORT"},
        {{"--cert", "c.pem"}, "--cert and --key go together"},
        {{"--key", "k.pem"}, "--cert and --key go together"},
        {{"--cert="}, "--cert needs a file"},
        {{"--max-connections", "0"}, "--max-connections needs a number of connections from 1"},
        {{"--max-connections", "-1"}, "--max-connections needs"},
        {{"--idle-timeout", "1.5"}, "--idle-timeout needs seconds"},
        {{"--head-timeout", "0"}, "--head-timeout needs seconds"},
        {{"--threads", "0x10"}, "--threads needs a number of threads"},
        {{"--threads", "1000"}, "--threads needs a number of threads"},
        {{"--user", ""}, "--user needs a user name"},
        {{"--log=yes"}, "--log takes no value"},
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"extra"}, "unknown option \"extra\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        try {
            parseJudgeOptions(c.args);
            // Reached only when the parser returned. An exception of another type isn't caught
            // here and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            // Only a part is compared, so the rest of the wording may change.
            EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos)
                << error.what();
        }
    }
}

} // namespace
} // namespace sievegate::judge
