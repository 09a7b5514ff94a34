/*
 * Checks the form lines of a feedback request, the label that pairs an English choice with its
 * translation, and how a server's reply decides whether feedback counts as delivered. Delivery
 * runs to its end against a local MakerServer whose answer changes from case to case.
 */
#include "engine/maker/feedbackrequest.h"
#include "engine/maker/requestthread.h"
#include "tests/support/makerserver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sievegate;
using testsupport::MakerServer;

TEST(FeedbackRequest, FieldsInOrderAndEmailOnlyWhenGiven) {
    EXPECT_EQ(
        feedbackFields("KESTRAN - Sievegate", "1.3", "I like it!\rGreat", "a@b.test"),
        (std::vector<std::string>{"cmd=feedback", "appname=KESTRAN - Sievegate", "version=1.3",
                                  "feedback=I like it!\rGreat", "email=a@b.test"}));
    // Without an address the email line is left out altogether, not sent empty: four lines remain
    // of five.
    EXPECT_EQ(feedbackFields("A - B", "1.3", "text", "").size(), 4u);
    EXPECT_EQ(choiceLabel("I like it!", "I like it!"), "I like it!");
    EXPECT_EQ(choiceLabel("I dislike it!", "Gefällt mir nicht!"),
              "I dislike it! (Gefällt mir nicht!)");
}

TEST(FeedbackRequest, DeliveredOnlyWhenTheAnswerIsOk) {
    MakerServer server;
    const std::string address = "https://" + server.host() + "/php/feedback.php";
    const auto fields = feedbackFields("KESTRAN - Sievegate", "1.3", "text", "");
    // Blanks and line breaks around the body don't count, but letter case and extra characters do.
    // The status plays no part: 500 with "OK" is delivered.
    const struct {
        int status;
        const char* body;
        bool delivered;
    } cases[] = {
        {200, "OK", true},   {200, "OK\r\n", true}, {200, " OK\n", true}, {200, "ok", false},
        {200, "OK.", false}, {200, "", false},      {500, "OK", true},
    };
    for (const auto& c : cases) {
        server.answer("/php/feedback.php", {c.status, "text/plain", c.body, false});
        EXPECT_EQ(runToEnd(deliverFeedback(address, fields)), c.delivered) << c.body;
    }
    // The answer last set was a delivered one, so only the refused connection can make this
    // attempt fail.
    server.refuseTls(true);
    EXPECT_FALSE(runToEnd(deliverFeedback(address, fields)));
    EXPECT_EQ(server.refusedTlsConnections(), 1);
}

} // namespace
