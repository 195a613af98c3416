// The share buttons of the game's own three screens (main menu, gallery, a level's win view), pressed
// where a player presses them: the notice over the view and its texts from the data, the link on the
// clipboard, and what a build without sharing or with a refused base address shows.

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level/InGameMenu.h"
#include "platform/Engine.h"
#include "share/ShareNotice.h"
#include "platform/headless/FakeShareService.h"
#include "platform/headless/HeadlessClipboard.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr const char* kBase = "https://fuselab.example/";  // content/settings.json

class ShareNoticeTest : public ::testing::Test {
protected:
    struct Screen {
        const char* scene;
        std::function<void(ShareNoticeTest&)> reach;  // brings the share button on screen
        const char* path;                              // the link after the base address
    };
    static std::vector<Screen> screens() {
        return {
            // The menu's canvas shows half a second after its background video starts.
            {"MainMenu", [](ShareNoticeTest& t) { t.frames(60); }, "index.php/bombshare_finish"},
            {"BombGallery", [](ShareNoticeTest& t) { t.frames(2); }, "index.php/bombshare1"},
            {"Level_5",
             [](ShareNoticeTest& t) {
                 t.world->find("LevelMenu")->getComponent<InGameMenu>()->ShowWinView();
                 t.frames(2);
             },
             "index.php/bombshare5"},
        };
    }

    void TearDown() override { unsetenv(fl::Settings::environmentName("shareBaseUrl").c_str()); }

    void open(const Screen& s) {
        world.emplace(fl::Content(FUSELAB_CONTENT_DIR));
        ASSERT_TRUE(world->loadSceneNow(s.scene)) << world->lastLoadError();
        frames(1);
        s.reach(*this);
        share().init();
        log.clear();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world->step(kFrame);
    }
    // A player's click on the share button.
    void pressShare() {
        const auto point = world->service<fl::UIEvents>().buttonPoint("ShareOnFacebook");
        ASSERT_TRUE(point.has_value()) << "no reachable share button";
        world->inputFeed().pointerPress(*point);
        frames(1);
        world->inputFeed().pointerRelease(*point);
        frames(1);
    }
    ShareNotice& notice() {
        ShareNotice* n = world->findComponent<ShareNotice>();
        EXPECT_NE(n, nullptr);
        return *n;
    }
    fl::FakeShareService& share() { return dynamic_cast<fl::FakeShareService&>(world->service<fl::ShareService>()); }
    fl::HeadlessClipboard& clipboard() { return dynamic_cast<fl::HeadlessClipboard&>(world->service<fl::Clipboard>()); }

    fl::LogCapture log{true};
    std::optional<fl::World> world;
};

TEST_F(ShareNoticeTest, TheNoticeTextsAreTheGamesData) {
    open(screens().front());
    EXPECT_EQ(notice().copiedText, "Link copied to the clipboard");
    EXPECT_EQ(notice().notSetUpText, "Sharing is not set up in this build");
    EXPECT_FLOAT_EQ(notice().showSeconds, 2.5f);
    EXPECT_FALSE(notice().showing()) << "nothing shown before a share";
}

TEST_F(ShareNoticeTest, ASharedLinkGoesToTheClipboardAndTheNoticeSaysSoForAWhile) {
    for (const Screen& s : screens()) {
        SCOPED_TRACE(s.scene);
        open(s);
        const int errors = world->errorCount();
        // Over every other view of the screen.
        world->visit([&](fl::GameObject& o) {
            if (const auto* c = o.getComponent<fl::Canvas>(); c && &o != &notice().gameObject()) {
                EXPECT_LT(c->sortingOrder, notice().gameObject().getComponent<fl::Canvas>()->sortingOrder) << o.name();
            }
            return true;
        });
        pressShare();
        const std::string link = kBase + std::string(s.path);
        EXPECT_EQ(clipboard().text(), link);
        EXPECT_EQ(clipboard().copyCount(), 1);
        ASSERT_EQ(share().requests().size(), 1u) << "and the link is shared as before";
        EXPECT_EQ(share().requests().front().request.contentUrl, link);
        EXPECT_TRUE(log.contains("ShareLink success!"));
        EXPECT_TRUE(notice().showing());
        EXPECT_EQ(notice().shownText(), notice().copiedText);

        // The button stays reachable under the notice, and a second share starts the time again.
        frames(60);
        pressShare();
        EXPECT_EQ(clipboard().copyCount(), 2);
        frames(140);  // 2.33 s after the second share
        EXPECT_TRUE(notice().showing());
        frames(20);   // 2.67 s
        EXPECT_FALSE(notice().showing());
        EXPECT_EQ(world->errorCount(), errors);
    }
}

TEST_F(ShareNoticeTest, WithNowhereToShareOrARefusedBaseTheNoticeSaysSharingIsNotSetUp) {
    struct Case {
        const char* how;
        bool configured;
        const char* base;  // FUSELAB_SETTING_shareBaseUrl; nullptr: the game's settings file
        const char* log;   // a line the share leaves
    };
    const Case cases[] = {
        {"no share page", false, nullptr, "ShareLink Error: sharing is not configured"},
        {"plain http", true, "http://fuselab.example/", "shareBaseUrl is not a usable https address (it does not start with https://)"},
        {"userinfo", true, "https://good.example@evil.example/", "shareBaseUrl is not a usable https address (it holds the character '@')"},
        {"another host after the name", true, "https://good.example%40evil.example/",
         "shareBaseUrl is not a usable https address (its host is not a plain host name)"},
    };
    for (const Screen& s : screens()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.scene) + ": " + c.how);
            if (c.base) setenv(fl::Settings::environmentName("shareBaseUrl").c_str(), c.base, 1);
            open(s);
            share().configured = c.configured;
            pressShare();
            unsetenv(fl::Settings::environmentName("shareBaseUrl").c_str());
            EXPECT_EQ(clipboard().copyCount(), 0) << "nothing on the clipboard";
            EXPECT_TRUE(notice().showing());
            EXPECT_EQ(notice().shownText(), notice().notSetUpText);
            EXPECT_TRUE(log.contains(c.log));
            if (c.base) {
                EXPECT_TRUE(share().requests().empty()) << "nothing handed to the network";
            }
        }
    }
}

} // namespace
