// SPDX-License-Identifier: GPL-3.0-or-later
// The release-feed updater against a loopback HTTP server run by the test, serving feeds and
// files signed with a key pair made for the test.
#include "platform/linux/ReleaseFeedUpdater.h"

#include "LoopbackHttpServer.h"
#include "QtTestApp.h"
#include "base/VirtualRunLoop.h"
#include "platform/linux/QtHttpClient.h"
#include "platform/linux/SettingsFile.h"
#include "platform/sim/SimUserNotifications.h"
#include "support/TestEnvironment.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quilo {
namespace {

namespace fs = std::filesystem;
using test::LoopbackHttpServer;

constexpr int waitMs = 20000; // generous: only a failure ever waits this long

class SigningKey {
public:
    SigningKey()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(m_public, m_secret);
    }
    std::string publicBase64() const { return base64(m_public, sizeof m_public); }
    // The detached signature of `bytes`, as the feed and its ".sig" file carry it.
    std::string sign(const QByteArray& bytes) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()), m_secret);
        return base64(signature, sizeof signature);
    }

private:
    static std::string base64(const unsigned char* bytes, std::size_t size)
    {
        std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
        text.pop_back();
        return text;
    }
    unsigned char m_public[crypto_sign_PUBLICKEYBYTES];
    unsigned char m_secret[crypto_sign_SECRETKEYBYTES];
};

std::string sha256Hex(const QByteArray& bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

class RecordingPrompt : public UpdatePrompt {
public:
    void present(const UpdatePromptState& state) override
    {
        open = true;
        states.push_back(state);
    }
    void refresh(const UpdatePromptState& state) override
    {
        if (open)
            states.push_back(state);
    }
    bool isOpen() const override { return open; }
    void setDownloadAction(std::function<void()> action) override { download = std::move(action); }

    std::optional<UpdatePromptState> last() const
    {
        return states.empty() ? std::nullopt : std::optional(states.back());
    }
    std::vector<UpdatePromptState> states;
    std::function<void()> download;
    bool open = false;
};

using Kind = UpdatePromptState::Kind;

class ReleaseFeedUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    // The release file `file` under /files/<name>, and a feed offering it as `version`, both
    // signed with the test's key unless a test changes them afterwards.
    nlohmann::json release(const std::string& version, const QByteArray& file,
                           const std::string& name = "quilo_2.0_amd64.deb")
    {
        server.on("/files/" + name, LoopbackHttpServer::answer(200, file));
        return {{"version", version},
                {"build", "200"},
                {"releaseNotesUrl", "https://quilo.app/releases/" + version},
                {"downloadUrl", server.url("/files/" + name)},
                {"sha256", sha256Hex(file)},
                {"signature", key.sign(file)}};
    }
    void serveFeed(const QByteArray& document, std::optional<std::string> signature = std::nullopt)
    {
        server.on("/feed.json", LoopbackHttpServer::answer(200, document));
        server.on("/feed.json.sig",
                  LoopbackHttpServer::answer(
                      200, QByteArray::fromStdString(signature.value_or(key.sign(document))) + "\n"));
    }
    static QByteArray feedOf(const std::vector<nlohmann::json>& releases)
    {
        return QByteArray::fromStdString(nlohmann::json{{"releases", releases}}.dump());
    }
    void serveReleases(const std::vector<nlohmann::json>& releases) { serveFeed(feedOf(releases)); }

    ReleaseFeedUpdater::Config config()
    {
        ReleaseFeedUpdater::Config c;
        c.feedUrl = server.url("/feed.json");
        c.key = ReleaseKey::fromBase64(key.publicBase64());
        c.currentVersion = "1.9";
        c.downloadDirectory = QString::fromStdString(downloads.path().string());
        c.requestTimeout = 2;
        c.download.stallSeconds = 1;
        return c;
    }
    std::unique_ptr<ReleaseFeedUpdater> makeUpdater(ReleaseFeedUpdater::Config c)
    {
        auto made =
            std::make_unique<ReleaseFeedUpdater>(std::move(c), loop, http, defaults, notifications, prompt);
        made->setSupportsGentleScheduledUpdateReminders(true);
        cycles =
            made->onUpdateCycleFinished([this](UpdateCheck check, const std::optional<PlatformError>& error) {
                finished.emplace_back(check, error);
            });
        return made;
    }

    // Runs the Qt event loop and the virtual run loop's posted work until `condition` holds.
    template <typename F> bool waitFor(F condition)
    {
        return QTest::qWaitFor(
            [&] {
                loop.runPosted();
                return condition();
            },
            waitMs);
    }
    // One user-initiated check to its end; the window's last state.
    UpdatePromptState checkAndWait(ReleaseFeedUpdater& updater)
    {
        const std::size_t before = finished.size();
        updater.checkForUpdates();
        EXPECT_TRUE(waitFor([&] { return finished.size() > before; }));
        return prompt.last().value_or(UpdatePromptState{});
    }
    std::vector<std::string> filesIn(const fs::path& directory) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        return names;
    }

    QCoreApplication& app = test::qtTestApp(); // before any Qt object
    LoopbackHttpServer server;
    SigningKey key;
    test::TempDir downloads;
    VirtualRunLoop loop;
    QtHttpClient http;
    DefaultsDomain defaults{std::make_shared<MemoryDefaultsStorage>()};
    SimUserNotifications notifications{loop};
    RecordingPrompt prompt;
    std::vector<std::pair<UpdateCheck, std::optional<PlatformError>>> finished;
    Subscription cycles;
};

TEST_F(ReleaseFeedUpdaterTest, AUserCheckShowsProgressThenTheResultAndHoldsTheCanCheckFlagMeanwhile)
{
    serveReleases({release("1.9", "same"), release("1.2", "older", "old.deb")});
    auto updater = makeUpdater(config());
    std::vector<bool> canCheck;
    Subscription flag = updater->sinkCanCheckForUpdates([&](bool value) { canCheck.push_back(value); });
    EXPECT_EQ(canCheck, std::vector<bool>{true});

    const UpdatePromptState result = checkAndWait(*updater);
    EXPECT_EQ(canCheck, (std::vector<bool>{true, false, true}));
    ASSERT_EQ(prompt.states.size(), 2u);
    EXPECT_EQ(prompt.states[0].kind, Kind::checking);
    EXPECT_EQ(result.kind, Kind::upToDate);
    EXPECT_EQ(result.version, "1.9");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, UpdateCheck::userInitiated);
    EXPECT_EQ(finished[0].second, std::nullopt);
    EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(ReleaseFeedUpdaterTest, ANewerReleaseIsOfferedAndItsDownloadKeptOnlyOnceVerified)
{
    const QByteArray file(300 * 1024, 'q');
    serveReleases({release("1.10", file), release("1.9.9", "older", "older.deb")});
    auto updater = makeUpdater(config());

    const UpdatePromptState offer = checkAndWait(*updater);
    EXPECT_EQ(offer.kind, Kind::available);
    EXPECT_EQ(offer.version, "1.10");
    EXPECT_EQ(offer.build, "200");
    EXPECT_EQ(offer.releaseNotesUrl, "https://quilo.app/releases/1.10");

    ASSERT_TRUE(prompt.download);
    std::ofstream(downloads.path() / ".quilo_2.0_amd64.deb.Ab12Cd.part") << "left by a crash";
    std::vector<bool> canCheck;
    Subscription flag = updater->sinkCanCheckForUpdates([&](bool value) { canCheck.push_back(value); });
    prompt.download();
    ASSERT_TRUE(waitFor([&] { return prompt.last()->kind != Kind::downloading; }));
    const UpdatePromptState done = *prompt.last();
    ASSERT_EQ(done.kind, Kind::downloaded) << done.message;
    const fs::path saved = downloads.path() / "quilo_2.0_amd64.deb";
    EXPECT_EQ(done.message, saved.string());
    EXPECT_EQ(filesIn(downloads.path()), std::vector<std::string>{"quilo_2.0_amd64.deb"});
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), file.toStdString());
    ASSERT_TRUE(waitFor([&] { return canCheck.size() == 3; }));
    EXPECT_EQ(canCheck, (std::vector<bool>{true, false, true}));
}

TEST_F(ReleaseFeedUpdaterTest, BadFeedsFailTheCheckWithAReason)
{
    SigningKey stranger;
    const nlohmann::json good = release("2.0", "file");
    auto with = [&](const char* field, nlohmann::json value) {
        nlohmann::json changed = good;
        changed[field] = std::move(value);
        return feedOf({changed});
    };
    auto without = [&](const char* field) {
        nlohmann::json changed = good;
        changed.erase(field);
        return feedOf({changed});
    };
    const QByteArray goodFeed = feedOf({good});
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const std::string nobodyListens =
        "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/feed.json";
    closed.close();

    struct Case {
        const char* name;
        std::function<void()> serve;
        std::string reason; // a part of the error's text
        std::optional<std::string> feedUrl{};
    };
    const std::vector<Case> cases = {
        {"not JSON", [&] { serveFeed("<html>hello</html>"); }, "not valid JSON"},
        {"not a list", [&] { serveFeed(R"({"releases": {"version": "2.0"}})"); }, "not a list of releases"},
        {"extra top-level field", [&] { serveFeed(R"({"releases": [], "x": 1})"); },
         "not a list of releases"},
        {"missing field", [&] { serveFeed(without("sha256")); }, "no \"sha256\""},
        {"extra field", [&] { serveFeed(with("installScript", "rm -rf ~")); },
         "unknown field \"installScript\""},
        {"garbage version", [&] { serveFeed(with("version", "two point oh")); }, "invalid version"},
        {"number as version", [&] { serveFeed(with("version", 2)); }, "\"version\" is not a usable text"},
        {"download not HTTPS", [&] { serveFeed(with("downloadUrl", "http://example.com/quilo.deb")); },
         "not at an HTTPS address"},
        {"download a local file", [&] { serveFeed(with("downloadUrl", "file:///etc/passwd")); },
         "not at an HTTPS address"},
        {"bad hash", [&] { serveFeed(with("sha256", "abc")); }, "not 64 hexadecimal digits"},
        {"bad file signature", [&] { serveFeed(with("signature", "c2lnbmVk")); }, "not a base64 Ed25519"},
        {"feed signed by another key", [&] { serveFeed(goodFeed, stranger.sign(goodFeed)); },
         "not signed with Quilo's release key"},
        {"feed changed after signing", [&] { serveFeed(goodFeed + " ", key.sign(goodFeed)); },
         "not signed with Quilo's release key"},
        {"signature garbage", [&] { serveFeed(goodFeed, "not a signature"); }, "not a base64 Ed25519"},
        {"no signature",
         [&] {
             serveFeed(goodFeed);
             server.on("/feed.json.sig", LoopbackHttpServer::answer(404, ""));
         },
         "status 404"},
        {"feed missing", [&] { server.on("/feed.json", LoopbackHttpServer::answer(404, "")); }, "status 404"},
        {"huge feed",
         [&] { server.on("/feed.json", LoopbackHttpServer::answer(200, QByteArray(3 * 1024 * 1024, '['))); },
         "larger than"},
        {"redirect loop",
         [&] { server.on("/feed.json", LoopbackHttpServer::answer(302, "", "Location: /feed.json\r\n")); },
         "Cannot reach the update server"},
        {"silence", [&] { server.on("/feed.json", LoopbackHttpServer::silence()); }, "timed out"},
        {"no network", [] {}, "Cannot reach the update server", nobodyListens},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        auto settings = config();
        if (c.feedUrl)
            settings.feedUrl = *c.feedUrl;
        auto updater = makeUpdater(settings);
        finished.clear();
        prompt.states.clear();
        const UpdatePromptState result = checkAndWait(*updater);
        EXPECT_EQ(result.kind, Kind::failed);
        EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
        ASSERT_EQ(finished.size(), 1u);
        ASSERT_TRUE(finished[0].second.has_value());
        EXPECT_EQ(finished[0].second->description, result.message);
        EXPECT_TRUE(updater->canCheckForUpdates());
        EXPECT_TRUE(filesIn(downloads.path()).empty());
    }
}

TEST_F(ReleaseFeedUpdaterTest, BadDownloadsLeaveNothingBehind)
{
    const QByteArray file(200 * 1024, 'f');
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        std::string reason;
        qint64 maxBytes = 1024 * 1024;
    };
    const std::vector<Case> cases = {
        {"hash mismatch", [&](nlohmann::json& r) { r["sha256"] = sha256Hex("other"); }, "SHA-256"},
        {"signature mismatch", [&](nlohmann::json& r) { r["signature"] = key.sign("other"); }, "signature"},
        {"both wrong",
         [&](nlohmann::json&) {
             server.on("/files/quilo_2.0_amd64.deb", LoopbackHttpServer::answer(200, "tampered"));
         },
         "SHA-256"},
        {"too large", [](nlohmann::json&) {}, "larger than the limit", 64 * 1024},
        {"missing file", [&](nlohmann::json& r) { r["downloadUrl"] = server.url("/files/gone.deb"); },
         "status 404"},
        {"redirect loop",
         [&](nlohmann::json& r) {
             server.on("/files/loop.deb",
                       LoopbackHttpServer::answer(302, "", "Location: /files/loop.deb\r\n"));
             r["downloadUrl"] = server.url("/files/loop.deb");
         },
         "download failed"},
        {"redirect away from HTTPS",
         [&](nlohmann::json& r) {
             server.on("/files/away.deb",
                       LoopbackHttpServer::answer(302, "", "Location: http://example.com/quilo.deb\r\n"));
             r["downloadUrl"] = server.url("/files/away.deb");
         },
         "Redirect refused"},
        {"stalls",
         [&](nlohmann::json& r) {
             server.on("/files/slow.deb", [](QTcpSocket& s, const test::ReceivedRequest&) {
                 s.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc");
             });
             r["downloadUrl"] = server.url("/files/slow.deb");
         },
         "stopped answering"},
        {"cut short",
         [&](nlohmann::json& r) {
             server.on("/files/cut.deb",
                       LoopbackHttpServer::raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a bit"));
             r["downloadUrl"] = server.url("/files/cut.deb");
         },
         "download failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json offered = release("2.0", file);
        c.change(offered);
        serveReleases({offered});
        auto settings = config();
        settings.download.maxBytes = c.maxBytes;
        auto updater = makeUpdater(settings);
        prompt.states.clear();
        ASSERT_EQ(checkAndWait(*updater).kind, Kind::available);
        prompt.download();
        ASSERT_TRUE(waitFor(
            [&] { return prompt.last()->kind != Kind::downloading && updater->canCheckForUpdates(); }));
        EXPECT_EQ(prompt.last()->kind, Kind::downloadFailed);
        EXPECT_NE(prompt.last()->message.find(c.reason), std::string::npos) << prompt.last()->message;
        EXPECT_TRUE(filesIn(downloads.path()).empty()) << filesIn(downloads.path()).front();
    }
}

TEST_F(ReleaseFeedUpdaterTest, ScheduledChecksRunDailyAndAnnounceANewVersionOnce)
{
    serveReleases({release("2.0", "file")});
    auto updater = makeUpdater(config());
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    EXPECT_FALSE(updater->automaticallyDownloadsUpdates());
    ASSERT_EQ(updater->startUpdater(), std::nullopt);

    auto feedRequests = [&] {
        return std::count_if(server.requests().begin(), server.requests().end(),
                             [](const test::ReceivedRequest& r) { return r.path == "/feed.json"; });
    };
    loop.advance(59);
    QTest::qWait(50);
    EXPECT_EQ(feedRequests(), 0);
    loop.advance(1);
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished[0].first, UpdateCheck::background);
    EXPECT_EQ(finished[0].second, std::nullopt);
    ASSERT_EQ(notifications.presented().size(), 1u);
    EXPECT_EQ(notifications.presented()[0].title, "Quilo 2.0 is available");
    EXPECT_TRUE(prompt.states.empty()); // a scheduled check opens no window

    // Hourly looks, one check a day; the same version is not announced again.
    for (int hour = 1; hour < 24; ++hour)
        loop.advance(3600);
    QTest::qWait(50);
    EXPECT_EQ(feedRequests(), 1);
    loop.advance(3600); // 24 h after the first check
    QTest::qWait(50);
    EXPECT_EQ(feedRequests(), 1);
    loop.advance(3600); // the next look finds it due
    ASSERT_TRUE(waitFor([&] { return finished.size() == 2; }));
    EXPECT_EQ(feedRequests(), 2);
    EXPECT_EQ(notifications.presented().size(), 1u);

    updater->setAutomaticallyChecksForUpdates(false);
    loop.advance(3 * 24 * 3600);
    QTest::qWait(50);
    EXPECT_EQ(feedRequests(), 2);
}

TEST_F(ReleaseFeedUpdaterTest, AutomaticDownloadsAreVerifiedBeforeTheyAreAnnounced)
{
    nlohmann::json offered = release("2.0", "the new release");
    serveReleases({offered});
    auto updater = makeUpdater(config());
    updater->setAutomaticallyDownloadsUpdates(true);
    ASSERT_EQ(updater->startUpdater(), std::nullopt);
    loop.advance(60);
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished[0].second, std::nullopt);
    ASSERT_EQ(notifications.presented().size(), 1u);
    EXPECT_EQ(notifications.presented()[0].title, "Quilo 2.0 is ready to install");
    EXPECT_NE(notifications.presented()[0].body.find((downloads.path() / "quilo_2.0_amd64.deb").string()),
              std::string::npos);

    // A tampered file a day later: reported, deleted, not announced.
    fs::remove(downloads.path() / "quilo_2.0_amd64.deb");
    offered = release("2.1", "the next release");
    offered["sha256"] = sha256Hex("something else");
    serveReleases({offered});
    loop.advance(25 * 3600);
    ASSERT_TRUE(waitFor([&] { return finished.size() == 2; }));
    ASSERT_TRUE(finished[1].second.has_value());
    EXPECT_NE(finished[1].second->description.find("SHA-256"), std::string::npos);
    EXPECT_EQ(notifications.presented().size(), 1u);
    EXPECT_TRUE(filesIn(downloads.path()).empty());
}

TEST_F(ReleaseFeedUpdaterTest, TheTwoFlagsSurviveARestartInTheirOwnGroup)
{
    test::TempDir config;
    const QString path = QString::fromStdString((config.path() / "quilo.conf").string());
    {
        auto storage = std::make_shared<SettingsFile>(path, loop);
        DefaultsDomain domain(storage);
        ReleaseFeedUpdater updater(this->config(), loop, http, domain, notifications, prompt);
        EXPECT_TRUE(updater.automaticallyChecksForUpdates());
        EXPECT_FALSE(updater.automaticallyDownloadsUpdates());
        updater.setAutomaticallyChecksForUpdates(false);
        updater.setAutomaticallyDownloadsUpdates(true);
        domain.synchronize();
    }
    std::ifstream in(config.path() / "quilo.conf");
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("[Updates]"), std::string::npos) << text;

    auto storage = std::make_shared<SettingsFile>(path, loop);
    DefaultsDomain domain(storage);
    ReleaseFeedUpdater updater(this->config(), loop, http, domain, notifications, prompt);
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_TRUE(updater.automaticallyDownloadsUpdates());
}

TEST_F(ReleaseFeedUpdaterTest, ABuildWithoutAUsableKeyOrVersionFailsEveryCheck)
{
    for (const auto& [keyText, version] : std::vector<std::pair<std::string, std::string>>{
             {"not a key", "1.9"}, {key.publicBase64(), "unknown"}}) {
        auto settings = config();
        settings.key = ReleaseKey::fromBase64(keyText);
        settings.currentVersion = version;
        auto updater = makeUpdater(settings);
        EXPECT_TRUE(updater->startUpdater().has_value());
        finished.clear();
        EXPECT_EQ(checkAndWait(*updater).kind, Kind::failed);
        EXPECT_TRUE(server.requests().empty());
    }
}

} // namespace
} // namespace quilo
