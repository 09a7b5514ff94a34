/*
 * Runs whole update checks and looks at what they send, which answers they accept, what they store
 * and when they report an update. The fixture joins a local MakerServer with a store held in
 * memory. Each call of check() works on both, so several calls in one test act like repeated
 * starts of the program, with the day's count and the stored address carried along. Tests that
 * need a fresh state set or clear the store's values themselves. A last test, without the fixture,
 * covers which addresses may be opened as a download link.
 */
#include "engine/maker/makerhost.h"
#include "engine/maker/requestthread.h"
#include "engine/maker/scrambler.h"
#include "engine/maker/updatecheck.h"
#include "engine/maker/updatestore.h"
#include "tests/support/makerserver.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace sievegate;
using testsupport::MakerServer;
using namespace std::chrono_literals;

// Keeps the values in a public map, so a test can set them before a check and afterwards tell a
// name that was never written from one with an empty value.
class MemoryStore : public UpdateStore {
public:
    // A missing name gives nullopt, an empty value an empty string.
    std::optional<std::string> readText(const std::string& name) override {
        auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    bool writeText(const std::string& name, const std::string& value) override {
        values[name] = value;
        return true;
    }
    std::map<std::string, std::string> values;
};

// GoogleTest builds a new fixture for each test, so recorded requests and stored values add up
// within a test but don't reach the next one.
class UpdateCheckTest : public ::testing::Test {
protected:
    // The date is handed in as text, so the tests can move to another day without touching the
    // clock.
    UpdateCheckSetup setup(const std::string& today = "24.05.2025") const {
        UpdateCheckSetup s;
        s.applicationCaption = "KESTRAN - Sievegate";
        s.versionText = "1.3";
        s.todayText = today;
        s.address = "https://" + m_server.host() + "/php/check2.php";
        s.timeout = 3000ms;
        // The identifier is passed as a function, not as a value, which lets a test make it throw.
        s.machineId = [] { return std::string("1b4e28ba-2fa1-4d2b-883f-0016d3cca427"); };
        return s;
    }
    // Stays in force for all later checks until it is called again.
    void answer(const std::string& body) {
        m_server.answer("/php/check2.php", {200, "text/plain", body, false});
    }
    UpdateCheckResult check(const std::string& today = "24.05.2025") {
        return runToEnd(runUpdateCheck(setup(today), &m_store));
    }

    MakerServer m_server;
    MemoryStore m_store;
};

TEST_F(UpdateCheckTest, SendsTheFieldsInOrderAndStoresTheAnswer) {
    answer("<version>1.4</version>\r\n<url>https://dl.test/sievegate-1.4.deb</url>\r\n");
    const UpdateCheckResult result = check();

    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].secure);
    EXPECT_EQ(requests[0].target, "/php/check2.php");
    EXPECT_EQ(requests[0].header("Connection"), "close");
    // The order is part of what is checked, so compare the whole list and not single names.
    EXPECT_EQ(requests[0].fieldNames(),
              (std::vector<std::string>{"cmd", "appname", "version", "os", "local", "guid"}));
    EXPECT_EQ(requests[0].field("cmd"), "check");
    EXPECT_EQ(requests[0].field("appname"), "KESTRAN - Sievegate");
    EXPECT_EQ(requests[0].field("version"), "1.3");
    // The rest of this field depends on the machine that runs the test, so only the fixed part is
    // looked for.
    EXPECT_NE(requests[0].field("os").find(" (Version "), std::string::npos);
    EXPECT_EQ(requests[0].field("guid"), "1b4e28ba-2fa1-4d2b-883f-0016d3cca427");

    EXPECT_FALSE(result.errors.hasErrors()) << result.errors.text();
    EXPECT_TRUE(result.updateFound);
    EXPECT_EQ(result.latestVersion, "1.4");
    EXPECT_EQ(result.downloadAddress, "https://dl.test/sievegate-1.4.deb");
    EXPECT_EQ(m_store.values["LastUpdateCheck"], "24.05.2025");
    EXPECT_EQ(m_store.values["LastUpdateCheckCount"], "1");
    EXPECT_EQ(m_store.values["CurrentVersion"], "1.4");
    // The address is stored scrambled, so it has to be unscrambled with the same seed before it
    // can be compared.
    EXPECT_EQ(unscrambleText(m_store.values["CurrentURL"], downloadAddressSeed),
              "https://dl.test/sievegate-1.4.deb");
    // Uses count because operator[] would itself create the entry. A check reads this setting but
    // doesn't write a default for it.
    EXPECT_EQ(m_store.values.count("ShowUpdate"), 0u);
}

TEST_F(UpdateCheckTest, FailedSecureRequestIsFinalAndStoresNothing) {
    // A good answer stands ready, so the failure below can only come from the refused connection.
    answer("<version>1.4</version>");
    m_server.refuseTls(true);
    const UpdateCheckResult result = check();
    EXPECT_EQ(m_server.refusedTlsConnections(), 1);
    EXPECT_TRUE(m_server.requests().empty()); // no plain attempt
    EXPECT_TRUE(result.errors.hasErrors());
    EXPECT_TRUE(result.errors.text().starts_with("HTTPS Response:\r")) << result.errors.text();
    EXPECT_FALSE(result.updateFound);
    EXPECT_TRUE(m_store.values.empty());
}

TEST_F(UpdateCheckTest, AnswersThatAreNotAccepted) {
    answer("ERROR: unknown product");
    UpdateCheckResult result = check();
    EXPECT_EQ(result.errors.text(), "INVALIDSERVERRESPONSE");
    EXPECT_FALSE(result.updateFound);
    EXPECT_TRUE(m_store.values.empty());

    // A store that could not be set up spoils the answer too.
    answer("<version>1.4</version>");
    // The answer itself is good and 1.4 differs from 1.3, yet without a store no update is
    // reported. The request is sent all the same.
    result = runToEnd(runUpdateCheck(setup(), nullptr));
    EXPECT_EQ(result.errors.text(), "Error: Registry open problem!");
    EXPECT_FALSE(result.updateFound);

    // So does an identifier that can't be read; the request goes without one.
    UpdateCheckSetup noId = setup();
    noId.machineId = []() -> std::string { throw std::runtime_error("unreadable"); };
    result = runToEnd(runUpdateCheck(noId, &m_store));
    EXPECT_EQ(result.errors.text(), "Error: GUID generate problem!");
    EXPECT_FALSE(result.updateFound);
    EXPECT_TRUE(m_store.values.empty());
    EXPECT_EQ(m_server.requests().back().field("guid"), "");
    // One request each for the rejected answer, the absent store and the unreadable identifier.
    EXPECT_EQ(m_server.requests().size(), 3u);
}

TEST_F(UpdateCheckTest, FiveAcceptedAnswersADayAndNoNoticeWithTheFifth) {
    answer("<version>1.4</version>");
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(check().updateFound) << n;
        EXPECT_EQ(m_store.values["LastUpdateCheckCount"], std::to_string(n));
    }
    // The fifth check still asks the server and is counted, but its notice is held back although
    // the version differs.
    EXPECT_FALSE(check().updateFound);
    EXPECT_EQ(m_store.values["LastUpdateCheckCount"], "5");
    EXPECT_EQ(m_server.requests().size(), 5u);

    // The sixth start that day asks nothing.
    const UpdateCheckResult sixth = check();
    EXPECT_EQ(m_server.requests().size(), 5u);
    EXPECT_FALSE(sixth.updateFound);
    EXPECT_EQ(m_store.values["LastUpdateCheckCount"], "5");

    // Another date text (the next day, or another short date format) starts at 1.
    EXPECT_TRUE(check("25.05.2025").updateFound);
    EXPECT_EQ(m_store.values["LastUpdateCheck"], "25.05.2025");
    EXPECT_EQ(m_store.values["LastUpdateCheckCount"], "1");
    // Dates are compared as text and not interpreted: "5/25/25" means the same day as "25.05.2025"
    // but still starts a new count.
    EXPECT_TRUE(check("5/25/25").updateFound);
    EXPECT_EQ(m_store.values["LastUpdateCheckCount"], "1");
    // Five on the first day, none for the sixth start, then one for each of the two new date
    // texts.
    EXPECT_EQ(m_server.requests().size(), 7u);
}

TEST_F(UpdateCheckTest, ShowUpdateSwitchesTheRequestAndTheNotice) {
    answer("<version>1.4</version>");
    // 0 turns off both the request and the notice, 1 allows both, and 2 asks the server and stores
    // the count but gives no notice.
    const struct {
        const char* stored;
        bool requestSent;
        bool updateFound;
        int showUpdate;
    } cases[] = {
        {"0", false, false, 0},
        {"1", true, true, 1},
        {"2", true, false, 2},
        {"x", true, true, 1}, // not a number: the default
    };
    std::size_t requestsBefore = 0;
    for (const auto& c : cases) {
        // Replaces the whole map, so the count from the case before is gone and its presence below
        // shows that this case wrote it.
        m_store.values = {{"ShowUpdate", c.stored}};
        const UpdateCheckResult result = check();
        // The server's list keeps growing over the cases, so only a change in its length tells
        // whether this one sent anything.
        EXPECT_EQ(m_server.requests().size() > requestsBefore, c.requestSent) << c.stored;
        requestsBefore = m_server.requests().size();
        EXPECT_EQ(result.updateFound, c.updateFound) << c.stored;
        EXPECT_EQ(result.showUpdate, c.showUpdate) << c.stored;
        EXPECT_EQ(m_store.values.count("LastUpdateCheckCount") == 1, c.requestSent) << c.stored;
    }
}

TEST_F(UpdateCheckTest, OnlyAVersionThatDiffersAndReadsAsANumberNotifies) {
    // The installed version is 1.3. Any other text notifies if it reads as a number, even "1..4",
    // but a letter, a trailing blank or a value as large as 99999999999, beyond a 32-bit integer,
    // prevents it. The version is still reported as received.
    const struct {
        const char* answer;
        bool updateFound;
        const char* latestVersion;
    } cases[] = {
        {"<version>1.4</version>", true, "1.4"},
        {"<version>1.2</version>", true, "1.2"}, // older still notifies
        {"<version>1.3</version>", false, "1.3"},
        {"<version>1.4b</version>", false, "1.4b"},
        {"<version>1.4 </version>", false, "1.4 "},
        {"<version>1..4</version>", true, "1..4"},
        {"<version>99999999999</version>", false, "99999999999"},
        {"<Version>1.4</Version>", false, ""},
        {"1.4", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        // Starts each case without a count. Otherwise the day's limit of five would be reached
        // within the ten cases.
        m_store.values.clear();
        answer(c.answer);
        const UpdateCheckResult result = check();
        EXPECT_FALSE(result.errors.hasErrors()) << c.answer;
        EXPECT_EQ(result.updateFound, c.updateFound) << c.answer;
        EXPECT_EQ(result.latestVersion, c.latestVersion) << c.answer;
        // Accepted all the same: the day's count advanced.
        EXPECT_EQ(m_store.values["LastUpdateCheckCount"], "1") << c.answer;
        // "currentVersion" is written when the answer has a first line.
        EXPECT_EQ(m_store.values.count("CurrentVersion"), std::string(c.answer).empty() ? 0u : 1u)
            << c.answer;
    }
}

TEST_F(UpdateCheckTest, DownloadAddressKeptOrReplaced) {
    // Sets up the store as an earlier check would have left it, with the address scrambled.
    m_store.values["CurrentURL"] = scrambleText("https://dl.test/old.deb", downloadAddressSeed);

    // No second line: the stored address stays.
    answer("<version>1.4</version>\r\n");
    UpdateCheckResult result = check();
    EXPECT_EQ(result.downloadAddress, "https://dl.test/old.deb");
    EXPECT_EQ(unscrambleText(m_store.values["CurrentURL"], downloadAddressSeed),
              "https://dl.test/old.deb");

    // A second line that is not a url element empties it, in the store too.
    answer("<version>1.4</version>\n<link>https://dl.test/new.deb</link>");
    // A link element in second place isn't skipped as if the line were missing: it counts as an
    // answer without an address.
    result = check();
    EXPECT_EQ(result.downloadAddress, "");
    EXPECT_EQ(m_store.values["CurrentURL"], "");

    // An answer that is not accepted leaves what the store held.
    m_store.values["CurrentURL"] = scrambleText("https://dl.test/old.deb", downloadAddressSeed);
    // This is the third check of the same day, still below the limit of five, so the server is
    // really asked.
    answer("ERROR");
    EXPECT_EQ(check().downloadAddress, "https://dl.test/old.deb");
}

TEST(DownloadLinkTarget, OnlyWebAddressesReachTheBrowser) {
    const std::string home = makerHomePage();
    // The scheme must be exactly http or https in any letter case, and an accepted address is
    // returned unchanged. A space or line break spoils even an https address. Everything refused
    // leads to the maker's home page.
    const struct {
        const char* address;
        std::string expected;
    } cases[] = {
        {"https://dl.test/a.deb", "https://dl.test/a.deb"},
        {"HTTP://dl.test/a.deb", "HTTP://dl.test/a.deb"},
        {"", home},
        {"/usr/bin/xterm", home},
        {"file:///etc/passwd", home},
        {"javascript:alert(1)", home},
        {"ftp://dl.test/a.deb", home},
        {"httpsx://dl.test", home},
        {"https://dl.test/a b", home},
        {"https://dl.test/\n", home},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloadLinkTarget(c.address), c.expected) << c.address;
}

} // namespace
