// Share links only ever leave the game as https addresses built from the settings and a number: a hostile
// or broken base address sends nothing and reports one error naming where the value came from (the
// settings file or the environment variable) and the settings key.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/ButtonEvents.h"
#include "frontend/SelectorScript.h"
#include "level/InGameMenu.h"
#include "platform/Engine.h"
#include "platform/headless/FakeShareService.h"
#include "platform/headless/HeadlessClipboard.h"
#include "support/TestContent.h"

namespace {

// Checks two address tests against tables of good and bad addresses, then presses the share
// buttons of three components with those same addresses in place. A bad row pairs an address with
// its reason, which the address tests compare whole and the button test looks for in the logged
// error. Each component is wrapped as a function that builds it in a world and returns its button,
// so the same loops drive all three. The base address comes from a settings file or an environment
// variable, which is cleared after each fixture test.
struct Hostile {
    const char* value;
    const char* reason;
};

// Each breaks the address in a different way a shell, the browser's command line or the log could misread.
const Hostile kHostile[] = {
    {"", "it is empty"},
    {"http://fuselab.example/", "it does not start with https://"},
    {"file:///etc/passwd#", "it does not start with https://"},
    {"javascript:alert(1)//", "it does not start with https://"},
    {"HTTPS://fuselab.example/", "it does not start with https://"},
    {" https://fuselab.example/", "it does not start with https://"},
    {"https:///index/", "it names no host"},
    {"https://", "it names no host"},
    {"https://fuselab.example/a b/", "it holds the byte 0x20"},
    {"https://fuselab.example/\"/", "it holds the character '\"'"},
    {"https://fuselab.example/'/", "it holds the character '''"},
    {"https://fuselab.example/;rm -rf ~/", "it holds the character ';'"},
    {"https://fuselab.example/$(reboot)/", "it holds the character '$'"},
    {"https://fuselab.example/`id`/", "it holds the character '`'"},
    {"https://fuselab.example/\nSharing link:https://evil.test/", "it holds the byte 0x0A"},
    {"https://fuselab.example/\t/", "it holds the byte 0x09"},
    {"https://user@evil.test/", "it holds the character '@'"},
    {"https://fuselab.example/|sh/", "it holds the character '|'"},
    {"https://fuselab.example/\\/", "it holds the character '\\'"},
    {"https://f\xc3\xbcselab.example/", "it holds the byte 0xC3"},
};

TEST(ShareAddress, OnlyPlainHttpsAddressesPass) {
    for (const char* ok : {"https://fuselab.example/", "https://share.test:8443/game/", "https://social.test/sharer.php?u=",
                           "https://a.b/p?x=1&y=%20#z", "https://h/~me/a-b_c.d+e,f/"}) {
        SCOPED_TRACE(ok);
        EXPECT_EQ(fl::unsafeAddressReason(ok), "");
    }
    // The scheme is matched exactly and first: capitals or a leading space give the scheme reason,
    // not a character reason. Printable characters are quoted in the reason, while a space, a
    // control character or a non-ASCII letter is given as a hex byte, the letter by its first
    // byte, 0xC3.
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.value);
        EXPECT_EQ(fl::unsafeAddressReason(h.value), h.reason);
    }
}

// A base address passes the address check above and keeps every link on its host.
const Hostile kHostileBase[] = {
    {"https://fuselab.example", "it does not end with /"},
    {"https://fuselab.example/game", "it does not end with /"},
    {"https://fuselab.example%40evil.test/", "its host is not a plain host name"},
    {"https://fuselab.example?.evil.test/", "its host is not a plain host name"},
    {"https://fuselab.example#.evil.test/", "its host is not a plain host name"},
    {"https://fuselab.example&evil.test/", "its host is not a plain host name"},
    {"https://fuselab_example/", "its host is not a plain host name"},
    {"https://.evil.test/", "its host is not a plain host name"},
    {"https://evil.test-/", "its host is not a plain host name"},
    {"https://fuselab.example:evil.test/", "its port is not a number"},
    {"https://fuselab.example:/", "its port is not a number"},
    {"https://fuselab.example:123456/", "its port is not a number"},
    {"https://fuselab.example:44:3/", "its port is not a number"},
    {"https://fuselab.example/?u=/", "it has a query or fragment"},
    {"https://fuselab.example/#/", "it has a query or fragment"},
};

TEST(ShareAddress, BaseAddressesNameOnePlainHostAndEndWithASlash) {
    for (const char* ok : {"https://fuselab.example/", "https://share.test:8443/game/", "https://h/~me/a-b_c.d+e,f/",
                           "https://10.0.0.1/", "https://Share-1.Example/"}) {
        SCOPED_TRACE(ok);
        EXPECT_EQ(fl::unsafeShareBaseReason(ok), "");
    }
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.value);
        EXPECT_EQ(fl::unsafeShareBaseReason(h.value), h.reason) << "the address check comes first";
    }
    // The address check must pass each row first, so the reason can come from nowhere but the base
    // rules. A port of six digits fails here, while 8443 passes above.
    for (const Hostile& h : kHostileBase) {
        SCOPED_TRACE(h.value);
        EXPECT_EQ(fl::unsafeAddressReason(h.value), "") << "only the base check sees these";
        EXPECT_EQ(fl::unsafeShareBaseReason(h.value), h.reason);
    }
}

// The three share buttons, each on a bare object of its own (sharing needs nothing else of its scene).
class ShareHardeningTest : public ::testing::Test {
protected:
    // One share button under test. The builder is kept apart from the press it returns, so that a
    // test can note the error count after the component is set up and before the button is used.
    struct Caller {
        const char* name;
        // Puts the component in `world` and returns its share button.
        std::function<std::function<void()>(fl::World&)> make;
        std::string expectedLink;  // after the base address
    };

    static std::vector<Caller> callers() {
        return {
            {"InGameMenu",
             [](fl::World& w) -> std::function<void()> {
                 auto* m = w.createObject("LevelMenu")->addComponent<InGameMenu>();
                 return [m] { m->ShareOnFacebook(); };
             },
             "index.php/bombshare0"},
            {"SelectorScript",
             [](fl::World& w) -> std::function<void()> {
                 // Its first stand and model are not here; that complaint comes before the share.
                 auto* s = w.createObject("Selector")->addComponent<SelectorScript>();
                 // The link's number is one above the index, so 6 gives "bombshare7".
                 s->selectedIndex = 6;
                 return [s] { s->ShareOnFacebook(); };
             },
             "index.php/bombshare7"},
            {"buttonEvents",
             [](fl::World& w) -> std::function<void()> {
                 auto* b = w.createObject("Menu")->addComponent<buttonEvents>();
                 return [b] { b->ShareOnFacebook(); };
             },
             "index.php/bombshare_finish"},
        };
    }

    // The last argument, 1, makes setenv replace a value that is already there. Without it the
    // loops would go on testing the first address they set.
    void base(const std::string& value) {
        setenv(fl::Settings::environmentName("shareBaseUrl").c_str(), value.c_str(), 1);
    }
    // The environment belongs to the whole process, so a value left here would reach later tests.
    // This also runs when a failed ASSERT has left the test body early.
    void TearDown() override { unsetenv(fl::Settings::environmentName("shareBaseUrl").c_str()); }

    fl::LogCapture log{true};
    fltest::TempContent content;
};

// Each pair of button and address gets a world of its own, so requests, clipboard copies and
// errors start from nothing each time.
TEST_F(ShareHardeningTest, AHostileBaseAddressSendsNothingAndReportsOneError) {
    // The file holds a good address on purpose: if the game fell back to it when the variable is
    // bad, a request would be recorded and the test would fail.
    content.file("settings.json", R"({"shareBaseUrl": "https://fuselab.example/"})");
    std::vector<Hostile> hostile(std::begin(kHostile), std::end(kHostile));
    hostile.insert(hostile.end(), std::begin(kHostileBase), std::end(kHostileBase));
    for (const Caller& c : callers()) {
        for (const Hostile& h : hostile) {
            SCOPED_TRACE(std::string(c.name) + " with " + h.value);
            base(h.value);
            fl::World world{content.content()};
            auto& share = dynamic_cast<fl::FakeShareService&>(world.service<fl::ShareService>());
            // A share before init is answered with an error of its own, so the address would not
            // be what is tested.
            share.init();
            const auto press = c.make(world);
            // Taken after the component is built, because SelectorScript has already complained by
            // then. The log is cleared at the same point, so both hold just what the press adds.
            const int before = world.errorCount();
            log.clear();
            press();
            EXPECT_TRUE(share.requests().empty()) << "nothing handed to the network";
            EXPECT_EQ(dynamic_cast<fl::HeadlessClipboard&>(world.service<fl::Clipboard>()).copyCount(), 0)
                << "nothing on the clipboard";
            EXPECT_EQ(world.errorCount() - before, 1);
            ASSERT_EQ(log.lines().size(), 1u);
            const std::string& line = log.lines().front();
            // The environment wins over the file, so the error points there.
            EXPECT_NE(line.find("environment variable FUSELAB_SETTING_shareBaseUrl: shareBaseUrl is not a usable https address (" +
                                std::string(h.reason) + ")"),
                      std::string::npos)
                << line;
            // One row has a newline followed by text that looks like a log entry; printed as it
            // stands, it would start a second line.
            EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";
        }
    }
}

// Tries the file and the variable in combination. A variable that is set wins even when it is
// empty, so the empty one gives an error and no return to the good file. A good variable over a
// bad file shares without an error, so the unused value is not reported.
TEST_F(ShareHardeningTest, TheEnvironmentOverridesTheFileAndErrorsNameTheOneInUse) {
    struct Case {
        const char* file;
        const char* env;      // nullptr: not set
        const char* base;     // the base the link is built on; nullptr: nothing is shared
        const char* source;   // what the error names
    };
    const Case cases[] = {
        {"http://fuselab.example/", nullptr, nullptr, "settings.json: shareBaseUrl"},
        {"https://good.example@evil.example/", nullptr, nullptr, "settings.json: shareBaseUrl"},
        {"https://fuselab.example/", "https://good.example@evil.example/", nullptr,
         "environment variable FUSELAB_SETTING_shareBaseUrl: shareBaseUrl"},
        {"https://fuselab.example/", "", nullptr, "environment variable FUSELAB_SETTING_shareBaseUrl: shareBaseUrl"},
        {"http://fuselab.example/", "https://env.test/", "https://env.test/", nullptr},
        {"https://fuselab.example/", nullptr, "https://fuselab.example/", nullptr},
    };
    for (const Caller& c : callers()) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(c.name) + " file " + k.file + " env " + (k.env ? k.env : "-"));
            content.file("settings.json", std::string(R"({"shareBaseUrl": ")") + k.file + "\"}");
            // The else branch removes what an earlier row set; otherwise the rows with nullptr
            // would still see the old variable.
            if (k.env) base(k.env);
            else unsetenv(fl::Settings::environmentName("shareBaseUrl").c_str());
            fl::World world{content.content()};
            auto& share = dynamic_cast<fl::FakeShareService&>(world.service<fl::ShareService>());
            share.init();
            const auto press = c.make(world);
            const int before = world.errorCount();
            log.clear();
            press();
            if (k.base) {
                ASSERT_EQ(share.requests().size(), 1u);
                EXPECT_EQ(share.requests().front().request.contentUrl, k.base + c.expectedLink);
                EXPECT_EQ(world.errorCount(), before);
            } else {
                EXPECT_TRUE(share.requests().empty());
                EXPECT_EQ(world.errorCount() - before, 1);
                // The source is read in this branch alone. Rows that share leave it nullptr, and a
                // std::string must not be built from that.
                EXPECT_TRUE(log.contains(std::string(k.source) + " is not a usable https address (")) << k.source;
            }
        }
    }
}

// The counterpart to the bad addresses: it shows that the buttons do send when set up in the same
// way, so an empty request list above is due to the address.
TEST_F(ShareHardeningTest, AValidBaseAddressStillShares) {
    content.file("settings.json", R"({"shareBaseUrl": "https://fuselab.example/"})");
    for (const Caller& c : callers()) {
        SCOPED_TRACE(c.name);
        fl::World world{content.content()};
        auto& share = dynamic_cast<fl::FakeShareService&>(world.service<fl::ShareService>());
        share.init();
        const auto press = c.make(world);
        const int before = world.errorCount();
        press();
        ASSERT_EQ(share.requests().size(), 1u);
        EXPECT_EQ(share.requests().front().request.contentUrl, "https://fuselab.example/" + c.expectedLink);
        EXPECT_EQ(world.errorCount(), before);
    }
}

} // namespace
