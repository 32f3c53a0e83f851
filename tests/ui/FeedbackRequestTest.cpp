// SPDX-License-Identifier: GPL-3.0-or-later
// The Feedback tab's request through the real HTTP client, against a loopback server run by the
// test: the bytes on the wire, and what each kind of answer leaves in the form.
#include "platform/linux/LoopbackHttpServer.h"
#include "platform/linux/QtHttpClient.h"
#include "platform/linux/QtTestApp.h"
#include "ui/FeedbackModel.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace quilo {
namespace {

using test::LoopbackHttpServer;

constexpr int waitMs = 20000; // generous: only a failure ever waits this long

class FeedbackRequestTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    std::string base() const { return server.url(""); }

    // Sends the form and waits until the request has ended.
    void sendAndWait(FeedbackModel& model)
    {
        model.send();
        ASSERT_TRUE(model.isSending());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSending(); }, waitMs));
    }

    // The application first: the server and the client need it.
    QCoreApplication& app = test::qtTestApp();
    LoopbackHttpServer server;
    QtHttpClient http;
};

TEST_F(FeedbackRequestTest, SendsTheTrimmedFieldsAsOneJsonPost)
{
    server.on("/api/feedback", LoopbackHttpServer::answer(200, "{}"));
    FeedbackModel model(http, base());
    // Emoji, right-to-left text, a NUL and inner line breaks all arrive as written.
    const QString message =
        QString::fromUtf8("  \n 👍🏽 שלום\nline two ") + QChar(0) + QStringLiteral("end \t\n");
    model.setMessage(message);
    model.setEmail(QStringLiteral("  me@example.org \n"));
    model.setFeedbackType(QStringLiteral("bug"));
    sendAndWait(model);

    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/feedback");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    const auto body = nlohmann::json::parse(request.body);
    EXPECT_EQ(body, (nlohmann::json{{"message", std::string("👍🏽 שלום\nline two ") + '\0' + "end"},
                                    {"type", "bug"},
                                    {"email", "me@example.org"}}));
    EXPECT_TRUE(model.sent());
    EXPECT_TRUE(model.errorMessage().isEmpty());
}

TEST_F(FeedbackRequestTest, AnAddressOfSpacesSendsNoEmail)
{
    server.on("/api/feedback", LoopbackHttpServer::answer(200, ""));
    FeedbackModel model(http, base());
    model.setMessage(QStringLiteral("Works well"));
    model.setEmail(QStringLiteral("    "));
    sendAndWait(model);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto body = nlohmann::json::parse(server.requests().front().body);
    EXPECT_FALSE(body.contains("email"));
    EXPECT_EQ(body.at("type"), "suggestion");
}

TEST_F(FeedbackRequestTest, EveryAnswerButA200IsAnErrorThatKeepsTheMessage)
{
    const struct {
        const char* what;
        LoopbackHttpServer::Responder responder;
        const char* error; // empty: the transport's own description, whatever it says
    } cases[] = {
        {"201", LoopbackHttpServer::answer(201, "created"), "Failed to send. Please try again."},
        {"204", LoopbackHttpServer::answer(204, ""), "Failed to send. Please try again."},
        {"500", LoopbackHttpServer::answer(500, "oops"), "Failed to send. Please try again."},
        {"redirect elsewhere",
         LoopbackHttpServer::answer(307, "", "Location: https://elsewhere.example/api/feedback\r\n"),
         "Failed to send. Please try again."},
        {"garbage", LoopbackHttpServer::raw("this is not HTTP\r\n\r\n"), ""},
        {"nothing", LoopbackHttpServer::silence(), ""},
    };
    for (const auto& c : cases) {
        server.on("/api/feedback", c.responder);
        FeedbackModel model(http, base(), 1.0);
        model.setMessage(QStringLiteral("Keep me"));
        sendAndWait(model);
        EXPECT_FALSE(model.sent()) << c.what;
        EXPECT_EQ(model.message(), "Keep me") << c.what;
        EXPECT_TRUE(model.canSend()) << c.what;
        if (*c.error)
            EXPECT_EQ(model.errorMessage().toStdString(), c.error) << c.what;
        else
            EXPECT_FALSE(model.errorMessage().isEmpty()) << c.what;
    }
    // The redirect was not followed.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.path, "/api/feedback");
}

TEST_F(FeedbackRequestTest, WhatCannotBeSentWhole)
{
    server.on("/api/feedback", LoopbackHttpServer::answer(200, ""));
    {
        // Not valid Unicode: refused, not altered.
        FeedbackModel model(http, base());
        model.setMessage(QStringLiteral("abc") + QChar(0xD800));
        model.send();
        EXPECT_FALSE(model.isSending());
        EXPECT_EQ(model.errorMessage(), "Failed to prepare request");
    }
    {
        FeedbackModel model(http, base());
        model.setMessage(QString(600 * 1024, QChar(0x00E9))); // 1.2 MB of UTF-8
        model.send();
        EXPECT_EQ(model.errorMessage(), "Failed to prepare request: the message is longer than 1 MB.");
        EXPECT_EQ(model.message().size(), 600 * 1024);
    }
    {
        FeedbackModel model(http, "not a base address");
        model.setMessage(QStringLiteral("abc"));
        model.send();
        EXPECT_EQ(model.errorMessage(), "Failed to prepare request");
    }
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FeedbackRequestTest, AnAnswerAfterTheTabIsGoneIsDropped)
{
    server.on("/api/feedback", LoopbackHttpServer::answer(200, ""));
    {
        FeedbackModel model(http, base());
        model.setMessage(QStringLiteral("Bye now"));
        model.send();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().empty(); }, waitMs));
    QTest::qWait(100); // the completion runs, finds no model, and does nothing
}

} // namespace
} // namespace quilo
