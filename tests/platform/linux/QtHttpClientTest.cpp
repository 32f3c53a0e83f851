// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP client against a loopback HTTP server run by the test itself, in this process.
#include "platform/linux/QtHttpClient.h"

#include "LoopbackHttpServer.h"
#include "QtTestApp.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quilo {
namespace {

using test::LoopbackHttpServer;
using test::ReceivedRequest;

constexpr int waitMs = 20000; // generous: only a failure ever waits this long

class QtHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    // Sends and waits for the completion; fails the test unless it comes exactly once and
    // not inside `send`.
    std::optional<HttpResult> exchange(QtHttpClient& client, HttpRequest request)
    {
        int completions = 0;
        bool sendReturned = false;
        bool calledInsideSend = false;
        std::optional<HttpResult> result;
        client.send(request, [&](const HttpResult& r) {
            ++completions;
            calledInsideSend = !sendReturned;
            result = r;
        });
        sendReturned = true;
        const bool arrived = QTest::qWaitFor([&] { return completions > 0; }, waitMs);
        // Give a second completion every chance to show up.
        QTest::qWait(50);
        EXPECT_TRUE(arrived) << request.url;
        EXPECT_EQ(completions, arrived ? 1 : 0) << request.url;
        EXPECT_FALSE(calledInsideSend) << request.url;
        return result;
    }
    std::optional<HttpResult> get(QtHttpClient& client, const std::string& path, double timeout = 60)
    {
        HttpRequest request;
        request.url = server.url(path);
        request.timeoutSeconds = timeout;
        return exchange(client, request);
    }

    QCoreApplication& app = test::qtTestApp(); // before any Qt object
    LoopbackHttpServer server;
    QtHttpClient client;
};

TEST_F(QtHttpClientTest, SendsTheRequestAsGiven)
{
    server.on("/api/feedback", LoopbackHttpServer::answer(200, "{}"));
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/api/feedback");
    request.headers = {{"Content-Type", "application/json"}, {"X-Extra", "yes, really"}};
    request.body = R"({"message":"Hello\nthere","type":"bug"})";
    const auto result = exchange(client, request);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->statusCode, 200);

    ASSERT_EQ(server.requests().size(), 1u);
    const ReceivedRequest& received = server.requests()[0];
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path, "/api/feedback");
    EXPECT_EQ(received.headers.at("content-type"), "application/json");
    EXPECT_EQ(received.headers.at("x-extra"), "yes, really");
    EXPECT_EQ(received.body, request.body);
}

// The client lets its network machinery go once no request runs: a request sent from a
// completion, and one sent after a quiet spell, both still go out and are answered.
TEST_F(QtHttpClientTest, RequestsGoOutAfterTheLastOneEndedAndFromACompletion)
{
    server.on("/first", LoopbackHttpServer::answer(200, "one"));
    server.on("/second", LoopbackHttpServer::answer(200, "two"));
    std::optional<HttpResult> second;
    HttpRequest request;
    request.url = server.url("/first");
    client.send(request, [&](const HttpResult&) {
        HttpRequest next;
        next.url = server.url("/second");
        client.send(next, [&](const HttpResult& result) { second = result; });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.has_value(); }, waitMs));
    EXPECT_EQ(second->body, "two");

    QTest::qWait(50); // the client is quiet now
    const auto later = get(client, "/first");
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->body, "one");
}

TEST_F(QtHttpClientTest, AnswersAndTheirAbsence)
{
    struct Case {
        const char* path;
        LoopbackHttpServer::Responder responder;
        double timeout;
        std::optional<int> status; // none: a transport error is expected
        std::string body;
    };
    const QByteArray big(3 * 1024 * 1024, 'x');
    const std::vector<Case> cases = {
        {"/ok", LoopbackHttpServer::answer(200, "fine"), 60, 200, "fine"},
        {"/created", LoopbackHttpServer::answer(201, ""), 60, 201, ""},
        {"/broken", LoopbackHttpServer::answer(500, "boom"), 60, 500, "boom"},
        {"/missing", LoopbackHttpServer::answer(404, ""), 60, 404, ""},
        {"/at-limit", LoopbackHttpServer::answer(200, QByteArray(QtHttpClient::defaultMaxBodyBytes, 'y')), 60,
         200, std::string(QtHttpClient::defaultMaxBodyBytes, 'y')},
        {"/garbage", LoopbackHttpServer::raw("this is not HTTP at all\r\n\r\n"), 60, std::nullopt, ""},
        {"/hang-up", LoopbackHttpServer::raw(""), 60, std::nullopt, ""},
        {"/silence", LoopbackHttpServer::silence(), 0.3, std::nullopt, ""},
        {"/cut-short", LoopbackHttpServer::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."),
         60, std::nullopt, ""},
        {"/trickle",
         [](QTcpSocket& s, const ReceivedRequest&) {
             s.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab");
         },
         0.3, std::nullopt, ""},
        {"/too-big", LoopbackHttpServer::answer(200, big), 60, std::nullopt, ""},
        {"/too-big-no-length", LoopbackHttpServer::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big),
         60, std::nullopt, ""},
        {"/redirect-loop", LoopbackHttpServer::answer(302, "", "Location: /redirect-loop\r\n"), 60,
         std::nullopt, ""},
        {"/one-past-limit",
         LoopbackHttpServer::answer(200, QByteArray(QtHttpClient::defaultMaxBodyBytes + 1, 'z')), 60,
         std::nullopt, ""},
    };
    for (const Case& c : cases) {
        server.on(c.path, c.responder);
        const auto result = get(client, c.path, c.timeout);
        ASSERT_TRUE(result.has_value()) << c.path;
        if (c.status) {
            EXPECT_EQ(result->transportError, std::nullopt)
                << c.path << ": " << result->transportError->description;
            EXPECT_EQ(result->statusCode, c.status) << c.path;
            EXPECT_EQ(result->body.size(), c.body.size()) << c.path;
            EXPECT_TRUE(result->body == c.body) << c.path;
        } else {
            ASSERT_TRUE(result->transportError.has_value())
                << c.path << " gave status " << result->statusCode.value_or(-1);
            EXPECT_FALSE(result->transportError->description.empty()) << c.path;
            EXPECT_EQ(result->statusCode, std::nullopt) << c.path;
            EXPECT_TRUE(result->body.empty()) << c.path;
        }
    }
}

TEST_F(QtHttpClientTest, TimeoutIsReportedAsSuch)
{
    server.on("/silence", LoopbackHttpServer::silence());
    const auto result = get(client, "/silence", 0.2);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->transportError.has_value());
    EXPECT_EQ(result->transportError->description, "The request timed out.");
}

TEST_F(QtHttpClientTest, OnlyHttpsLeavesTheMachine)
{
    struct Case {
        std::string url;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"https://example.com/api/feedback", true},
        {"https://203.0.113.7:8443/", true},
        {"http://127.0.0.1/", true},
        {"http://127.1.2.3:8080/x", true},
        {"http://127.1/", true}, // short form of 127.0.0.1
        {"http://[::1]:8080/", true},
        {"http://localhost/", true},
        {"http://LocalHost:9/", true},
        {"http://example.com/", false},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://0.0.0.0/", false}, // reaches local servers, but is not a loopback address
        {"http://[::]/", false},
        {"http://127.0.0.1.nip.io/", false},
        {"http://localhost.example.com/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"HTTPS://EXAMPLE.COM/", true},
        {"", false},
        {"not a url", false},
        {"https:///no-host", false},
    };
    for (const Case& c : cases) {
        const QUrl url(QString::fromStdString(c.url), QUrl::StrictMode);
        EXPECT_EQ(!QtHttpClient::refusalFor(url).has_value(), c.allowed) << c.url;
    }
}

TEST_F(QtHttpClientTest, RefusedRequestsSendNothing)
{
    server.on("/", LoopbackHttpServer::answer(200, "should not be reached"));
    const std::string port = std::to_string(server.port());
    std::vector<HttpRequest> requests;
    for (const std::string& url :
         std::vector<std::string>{"http://0.0.0.0:" + port + "/", "http://example.com/",
                                  "ftp://127.0.0.1:" + port + "/", "::garbage::"}) {
        HttpRequest request;
        request.url = url;
        requests.push_back(request);
    }
    // Methods and headers that would break the request line or add headers of their own.
    for (const std::string method : {"", "PO ST", "GET\r\nX-Injected: 1"}) {
        HttpRequest request;
        request.method = method;
        request.url = server.url("/");
        requests.push_back(request);
    }
    for (const auto& header :
         std::vector<std::pair<std::string, std::string>>{{"X-Value", "a\r\nX-Injected: 1"},
                                                          {"Bad Name", "v"},
                                                          {"", "v"},
                                                          {"X-Nul", std::string("a\0b", 3)}}) {
        HttpRequest request;
        request.url = server.url("/");
        request.headers = {header};
        requests.push_back(request);
    }
    for (const HttpRequest& request : requests) {
        const auto result = exchange(client, request);
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->transportError.has_value()) << request.url << " " << request.method;
        EXPECT_FALSE(result->transportError->description.empty());
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(QtHttpClientTest, RedirectsAreFollowedOnlyWhereTheFirstRequestCouldGo)
{
    server.on("/moved", LoopbackHttpServer::answer(302, "", "Location: /final\r\n"));
    server.on("/final", LoopbackHttpServer::answer(200, "arrived"));
    server.on("/away", LoopbackHttpServer::answer(302, "", "Location: http://example.com/\r\n"));
    server.on("/sideways",
              LoopbackHttpServer::answer(
                  301, "", "Location: http://0.0.0.0:" + QByteArray::number(server.port()) + "/final\r\n"));

    auto result = get(client, "/moved");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->statusCode, 200);
    EXPECT_EQ(result->body, "arrived");

    for (const char* path : {"/away", "/sideways"}) {
        const std::size_t before = server.requests().size();
        result = get(client, path);
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->transportError.has_value()) << path;
        EXPECT_EQ(server.requests().size(), before + 1) << path << ": the redirect was followed";
    }
}

TEST_F(QtHttpClientTest, DestroyingTheClientDropsRunningRequests)
{
    server.on("/silence", LoopbackHttpServer::silence());
    auto doomed = std::make_unique<QtHttpClient>();
    int completions = 0;
    HttpRequest request;
    request.url = server.url("/silence");
    doomed->send(request, [&](const HttpResult&) { ++completions; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, waitMs));
    doomed.reset();
    QTest::qWait(100);
    EXPECT_EQ(completions, 0);
}

} // namespace
} // namespace quilo
