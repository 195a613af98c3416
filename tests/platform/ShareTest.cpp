// The share service's headless fake, and the settings file the share addresses come from.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Settings.h"
#include "platform/Share.h"
#include "platform/headless/FakeShareService.h"
#include "support/TestContent.h"

namespace {

// Sets an environment variable for the test's length.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) { ::setenv(name_.c_str(), value.c_str(), 1); }
    ~ScopedEnv() { ::unsetenv(name_.c_str()); }
    // A copy would remove the variable when it was destroyed, while the first object was still
    // relying on it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
};

// Members are built from top to bottom and destroyed in reverse, so the log is already capturing
// and the content folder exists when the world is made, and both are still there when it goes.
class ShareTest : public ::testing::Test {
protected:
    fl::FakeShareService& fake() { return dynamic_cast<fl::FakeShareService&>(world.service<fl::ShareService>()); }
    // Shares `url` and returns what the callback got (or nothing yet).
    std::vector<fl::ShareResult>& share(const std::string& url) {
        // The callback holds the fixture's pointer and may run later if results are held. It
        // appends, so results of several shares pile up in the order they are delivered.
        fake().shareLink({url, "", "", std::nullopt}, [this](const fl::ShareResult& r) { results.push_back(r); });
        return results;
    }

    fl::LogCapture log{true};
    fltest::TempContent files;
    fl::World world{files.content()};
    std::vector<fl::ShareResult> results;
};

// Queues three results for four shares. Each share takes the next one, and the last finds the
// queue empty and gets the default: not cancelled, no error and no post id.
TEST_F(ShareTest, TheFakeRecordsRequestsAndDeliversChosenResults) {
    fl::ShareService& service = world.service<fl::ShareService>();
    service.init();
    EXPECT_EQ(fake().initCount(), 1);

    struct Case {
        const char* url;
        std::optional<fl::ShareResult> queued;  // none: the default result
        fl::ShareResult expected;
    };
    const Case cases[] = {
        {"https://share.test/index.php/bombshare5", fl::ShareResult{true, "", ""}, {true, "", ""}},
        {"https://share.test/index.php/bombshare3", fl::ShareResult{false, "network down", ""}, {false, "network down", ""}},
        {"https://share.test/index.php/bombshare_finish", fl::ShareResult{false, "", "post-42"}, {false, "", "post-42"}},
        {"https://share.test/index.php/bombshare7", std::nullopt, {false, "", ""}},
    };
    // All results are queued before the first share, so order alone ties them to their cases. The
    // case without one has to come last: placed earlier, it would take the result meant for the
    // next case.
    for (const Case& c : cases)
        if (c.queued) fake().queueResult(*c.queued);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].url);
        share(cases[i].url);
        ASSERT_EQ(results.size(), i + 1) << "answered at once";
        EXPECT_EQ(results[i].cancelled, cases[i].expected.cancelled);
        EXPECT_EQ(results[i].error, cases[i].expected.error);
        EXPECT_EQ(results[i].postId, cases[i].expected.postId);
    }

    // Every request is kept as it was made.
    service.shareLink({"https://share.test/x", "title", "about", std::string("https://share.test/p.png")}, nullptr);
    // Four cases and the direct call make five. That call passes no callback, and its request is
    // recorded all the same.
    ASSERT_EQ(fake().requests().size(), std::size(cases) + 1);
    EXPECT_EQ(fake().requests()[0].request.contentUrl, "https://share.test/index.php/bombshare5");
    EXPECT_EQ(fake().requests()[0].request.title, "");
    EXPECT_EQ(fake().requests()[0].request.description, "");
    EXPECT_FALSE(fake().requests()[0].request.pictureUrl.has_value());
    EXPECT_TRUE(fake().requests()[0].initialized);
    const fl::ShareRequest& last = fake().requests().back().request;
    EXPECT_EQ(last.title, "title");
    EXPECT_EQ(last.description, "about");
    EXPECT_EQ(last.pictureUrl, std::optional<std::string>("https://share.test/p.png"));
    EXPECT_EQ(fake().initCount(), 1);
    EXPECT_EQ(world.errorCount(), 0);
}

// A share before init is answered at once with an error, yet still recorded. While results are
// held, shares wait until deliverPending hands out their answers in the order they were made and
// returns how many there were.
TEST_F(ShareTest, HeldResultsArriveWhenDeliveredAndAShareBeforeInitFails) {
    share("https://share.test/early");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, "share service not initialised");
    EXPECT_FALSE(fake().requests()[0].initialized);

    fake().init();
    fake().holdResults(true);
    // One result for two shares: the first takes it, the second gets the default with an empty
    // post id.
    fake().queueResult({false, "", "first"});
    share("https://share.test/a");
    share("https://share.test/b");
    EXPECT_EQ(results.size(), 1u) << "the dialog is still open";
    EXPECT_EQ(fake().pendingCount(), 2u);
    EXPECT_EQ(fake().deliverPending(), 2u);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].postId, "first");
    EXPECT_EQ(results[2].postId, "") << "then the default";
    EXPECT_EQ(fake().pendingCount(), 0u);

    fake().reset();
    EXPECT_EQ(fake().initCount(), 0);
    EXPECT_TRUE(fake().requests().empty());
}

// The number 3 under "broken" is reported, but the text values beside it stay usable. The variable
// is looked up at each get and not kept from loading, so the override starts and ends with the
// inner block.
TEST_F(ShareTest, SettingsAreReadFromTheFileAndOverriddenByTheEnvironment) {
    files.file("settings.json", R"({"shareBaseUrl": "https://from.file/", "shareAppId": "app-1", "broken": 3})");
    fl::Settings& settings = world.service<fl::Settings>();
    EXPECT_EQ(settings.file(), files.root() / "settings.json");
    EXPECT_EQ(settings.get("shareBaseUrl"), "https://from.file/");
    EXPECT_EQ(settings.get("shareAppId"), "app-1");
    EXPECT_EQ(world.errorCount(), 1) << "a value that is not text is reported";
    EXPECT_TRUE(log.contains("settings.json: broken: expected a text value"));
    {
        // Sits in a block of its own so that the variable is gone before the file's value is
        // checked again.
        ScopedEnv env(fl::Settings::environmentName("shareBaseUrl"), "https://override.test/");
        EXPECT_EQ(fl::Settings::environmentName("shareBaseUrl"), "FUSELAB_SETTING_shareBaseUrl");
        EXPECT_EQ(settings.get("shareBaseUrl"), "https://override.test/");
        EXPECT_TRUE(settings.has("shareBaseUrl"));
    }
    EXPECT_EQ(settings.get("shareBaseUrl"), "https://from.file/");

    // A missing key: reported once, read as empty.
    EXPECT_FALSE(settings.has("shareSecret"));
    EXPECT_EQ(settings.get("shareSecret"), "");
    // Asked twice on purpose: the error count goes from 1 to 2, not to 3.
    EXPECT_EQ(settings.get("shareSecret"), "");
    EXPECT_EQ(world.errorCount(), 2);
    EXPECT_TRUE(log.contains("settings.json: no setting \"shareSecret\" (and no FUSELAB_SETTING_shareSecret in the environment)"));
}

// Two reads without a file give one error about the file and none for the single keys. After the
// reload the base address is found, and the count is still 1.
TEST_F(ShareTest, AMissingSettingsFileIsReportedOnce) {
    fl::Settings& settings = world.service<fl::Settings>();
    EXPECT_EQ(settings.get("shareBaseUrl"), "");
    EXPECT_EQ(settings.get("shareAppId"), "");
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("settings.json: settings file missing or unreadable"));
    // The environment still answers, without the file.
    ScopedEnv env("FUSELAB_SETTING_shareAppId", "app-env");
    EXPECT_EQ(settings.get("shareAppId"), "app-env");
    // Written later: read again on reload.
    files.file("settings.json", R"({"shareBaseUrl": "https://late.test/"})");
    settings.reload();
    EXPECT_EQ(settings.get("shareBaseUrl"), "https://late.test/");
    EXPECT_EQ(world.errorCount(), 1);
}

// Uses a second world on the game's own content folder, since the fixture's world reads a
// temporary one.
TEST_F(ShareTest, TheGamesSettingsFileHasTheShareAddresses) {
    fl::World game{fl::Content(FUSELAB_CONTENT_DIR)};
    fl::Settings& settings = game.service<fl::Settings>();
    const std::string base = settings.get("shareBaseUrl");
    // Has to stop the test here, because back() on an empty string is undefined.
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.back(), '/') << "links append their paths directly";
    // A search backwards from position 0 can match at the very start and nowhere else, so this
    // tests the prefix.
    EXPECT_EQ(base.rfind("https://", 0), 0u);
    EXPECT_FALSE(settings.get("shareAppId").empty());
    EXPECT_EQ(game.errorCount(), 0);
}

} // namespace
