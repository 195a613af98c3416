// The browser share: the share page address, URL encoding, only links on the share base address, and
// xdg-open started without a shell (a stand-in script on PATH records what it was given).

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/sdl/DesktopShare.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

// PATH with a folder of our own first; the old value comes back afterwards.
class PathFirst {
public:
    // With keepRest the folder goes in front of the old search path, so a program in it wins while
    // the rest are still found behind it. Without keepRest, or when PATH was not set, the folder
    // is the whole path. No colon is added then, because an empty entry would mean the current
    // directory.
    explicit PathFirst(const fs::path& dir, bool keepRest = true) {
        const char* old = std::getenv("PATH");
        // Copied into a string, because the pointer from getenv may no longer hold the old value
        // once setenv has run.
        if (old) old_ = old;
        const std::string value = keepRest && old_ ? dir.string() + ":" + *old_ : dir.string();
        setenv("PATH", value.c_str(), 1);
    }
    // A PATH that was not set is removed again, not left behind as an empty string, which is a
    // different state.
    ~PathFirst() {
        if (old_) setenv("PATH", old_->c_str(), 1);
        else unsetenv("PATH");
    }
    // A copy would restore PATH a second time, at the end of its own life.
    PathFirst(const PathFirst&) = delete;
    PathFirst& operator=(const PathFirst&) = delete;

private:
    std::optional<std::string> old_;
};

class DesktopShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder starts empty, so a test that does not call fakeOpener has no xdg-open in it.
        bin = content.root() / "bin";
        fs::create_directories(bin);
    }
    // Writes the file and nothing more. Tests that replace it in a loop call reload on the
    // Settings service after each write.
    void settings(const std::string& json) { content.file("settings.json", json); }
    // A stand-in for xdg-open: writes its arguments, one a line, to `args`, and exits with `status`.
    void fakeOpener(int status) {
        const fs::path script = bin / "xdg-open";
        // The unnamed stream closes at the end of the statement, so the script is complete and no
        // longer open for writing when it is run. The quoted "$@" keeps each argument whole: an
        // address that arrived in two pieces would be recorded as two lines.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args.string()
                              << "'\nexit " << status << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // Gives an empty string when the script never ran, since there is then no file to open.
    std::string written() const {
        std::ifstream in(args, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Shares `link` and steps frames (real time passing) until the answer comes.
    std::optional<fl::ShareResult> share(const std::string& link) {
        std::optional<fl::ShareResult> got;
        fl::ShareRequest request;
        request.contentUrl = link;
        service.shareLink(request, [&](const fl::ShareResult& r) { got = r; });
        EXPECT_FALSE(got) << "answered in a later frame, not inside shareLink";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The answer needs both frames and real time, because the opener is a separate process.
        // After ten seconds the result stays empty, so callers assert it before reading its
        // fields.
        while (!got && std::chrono::steady_clock::now() < until) {
            world.step(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return got;
    }

    // The order of these members matters. The world reads from content and the service is built on
    // the world; they are destroyed in reverse, so the service goes before its world and the world
    // before its files.
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
    fl::DesktopShare service{world};
    fs::path bin;
    // Initialised from content, so it must be declared after it.
    fs::path args = content.root() / "args.txt";
};

TEST(DesktopShare, EncodesEveryByteOutsideTheUnreservedSet) {
    struct Case { std::string in, out; };
    // The encoding works on bytes, not characters: the two bytes c3 bc of one letter become
    // %C3%BC. The last case passes its length, 3, because a string made from the literal alone
    // would end at the zero byte.
    for (const Case& c : {Case{"", ""}, Case{"AZaz09-._~", "AZaz09-._~"}, Case{"a b", "a%20b"},
                          Case{"https://x.y/p?q=1&r=2#f", "https%3A%2F%2Fx.y%2Fp%3Fq%3D1%26r%3D2%23f"},
                          Case{"\"'+%", "%22%27%2B%25"}, Case{"\xc3\xbc\xe2\x82\xac", "%C3%BC%E2%82%AC"},
                          Case{std::string("\0\x7f\xff", 3), "%00%7F%FF"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(fl::DesktopShare::encodeUrlComponent(c.in), c.out);
    }
}

TEST_F(DesktopShareTest, WithoutAPageAddressNothingStarts) {
    // A working opener is in place, so a missing args file really shows that nothing was started.
    fakeOpener(0);
    PathFirst path(bin);
    // The page address is once empty and once absent; both must give the same answer.
    for (const char* file : {R"({"sharePageUrl": ""})", R"({"shareBaseUrl": "https://fuselab.example/"})"}) {
        SCOPED_TRACE(file);
        settings(file);
        world.service<fl::Settings>().reload();
        auto result = share("https://fuselab.example/index.php/bombshare_finish");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->error, "sharing is not configured");
        EXPECT_FALSE(fs::exists(args)) << "no browser started";
    }
    EXPECT_EQ(world.errorCount(), 0) << "an absent page address is not an error in the settings";
}

TEST_F(DesktopShareTest, TheBrowserGetsThePageAndTheEncodedLinkAsOneArgument) {
    settings(R"({"sharePageUrl": "https://social.test/sharer.php?u=", "shareBaseUrl": "https://fuselab.example/"})");
    EXPECT_TRUE(service.canShare());
    // The link holds characters that would otherwise end or split the outer address. Its own %20
    // must come out as %2520, so that decoding once gives back the link with its escape intact.
    const std::string link = "https://fuselab.example/index.php/bombshare7?x=a&y=b+c,d%20#top~";
    const std::string expected = "https://social.test/sharer.php?u="
                                 "https%3A%2F%2Ffuselab.example%2Findex.php%2Fbombshare7%3Fx%3Da%26y%3Db%2Bc%2Cd%2520%23top~";
    struct Case { int status; bool ok; };
    for (const Case& c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.status);
        // Removes the record of the pass before, which would otherwise satisfy the check even if
        // nothing ran.
        fs::remove(args);
        fakeOpener(c.status);
        PathFirst path(bin);
        auto result = share(link);
        ASSERT_TRUE(result) << "no answer";
        // The script writes one line per argument, so a single line means the whole address came
        // as one argument.
        EXPECT_EQ(written(), expected + "\n");
        EXPECT_FALSE(result->cancelled);
        EXPECT_TRUE(result->postId.empty());
        const std::string error = c.ok ? "" : "the browser could not be opened (xdg-open exited with status 1)";
        EXPECT_EQ(result->error, error);
        EXPECT_EQ(service.runningCount(), 0u) << "reaped";
    }
    // An opener that exits with status 1 is told in the result but not counted as an error of the
    // world.
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(DesktopShareTest, ABrowserThatCannotStartIsAnError) {
    settings(R"({"sharePageUrl": "https://social.test/sharer.php?u=", "shareBaseUrl": "https://fuselab.example/"})");
    PathFirst path(bin, false);  // an empty folder only: no xdg-open anywhere
    // The failure to start also has to come through the callback in a later frame, as share
    // checks.
    auto result = share("https://fuselab.example/index.php/bombshare3");
    ASSERT_TRUE(result);
    EXPECT_NE(result->error.find("cannot start the browser (xdg-open)"), std::string::npos) << result->error;
}

TEST_F(DesktopShareTest, OnlyLinksOnTheShareBaseReachTheBrowser) {
    settings(R"({"sharePageUrl": "https://social.test/sharer.php?u=", "shareBaseUrl": "https://fuselab.example/"})");
    fakeOpener(0);
    PathFirst path(bin);
    struct Case { const char* link; const char* error; };
    const Case cases[] = {
        {"http://fuselab.example/index.php/bombshare1", "the link is refused: it is not an address on shareBaseUrl"},
        {"https://evil.example/index.php/bombshare1", "the link is refused: it is not an address on shareBaseUrl"},
        {"https://fuselab.example.evil.example/x", "the link is refused: it is not an address on shareBaseUrl"},
        {"https://fuselab.example@evil.example/", "the link is refused: it is not an address on shareBaseUrl"},
        {"https://fuselab.example", "the link is refused: it is not an address on shareBaseUrl"},
        {"https://fuselab.example/a b", "the link is refused: it holds the byte 0x20"},
        {"https://fuselab.example/\"$(id)\"", "the link is refused: it holds the character '\"'"},
        {"https://fuselab.example/@evil.example", "the link is refused: it holds the character '@'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        auto result = share(c.link);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->error, c.error);
        EXPECT_FALSE(fs::exists(args)) << "no browser started";
    }
    // A base address that is itself refused lets nothing out, whatever the link.
    setenv("FUSELAB_SETTING_shareBaseUrl", "http://fuselab.example/", 1);
    // The link begins with the new base, so only the check of the base itself can refuse it.
    auto result = share("http://fuselab.example/index.php/bombshare1");
    // Unset before the assertions, since a failed ASSERT leaves the test at once and the variable
    // would reach later tests.
    unsetenv("FUSELAB_SETTING_shareBaseUrl");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "the link is refused: shareBaseUrl is not usable");
    EXPECT_TRUE(log.contains("environment variable FUSELAB_SETTING_shareBaseUrl: shareBaseUrl is not a usable https "
                             "address (it does not start with https://)"));
    EXPECT_FALSE(fs::exists(args)) << "no browser started";
    EXPECT_EQ(service.runningCount(), 0u);
}

TEST_F(DesktopShareTest, SharingIsPossibleOnlyWithAUsablePage) {
    struct Case { const char* file; const char* env; bool can; };
    // The last two rows show that the environment wins over the file both ways: an unusable value
    // there spoils a good page, and a good one replaces an empty page.
    const Case cases[] = {
        {R"({"shareBaseUrl": "https://fuselab.example/"})", nullptr, false},
        {R"({"sharePageUrl": ""})", nullptr, false},
        {R"({"sharePageUrl": "http://social.test/s?u="})", nullptr, false},
        {R"({"sharePageUrl": "https://social.test/s?u="})", nullptr, true},
        {R"({"sharePageUrl": "https://social.test/s?u="})", "http://social.test/s?u=", false},
        {R"({"sharePageUrl": ""})", "https://env.test/s?u=", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " env " + (c.env ? c.env : "-"));
        settings(c.file);
        world.service<fl::Settings>().reload();
        // Set after the reload, so canShare has to take the variable into account without another
        // one.
        if (c.env) setenv("FUSELAB_SETTING_sharePageUrl", c.env, 1);
        EXPECT_EQ(service.canShare(), c.can);
        unsetenv("FUSELAB_SETTING_sharePageUrl");
    }
    EXPECT_EQ(world.errorCount(), 0) << "asking reports nothing; a share that is refused does";
}

TEST_F(DesktopShareTest, AHostilePageAddressStartsNothing) {
    fakeOpener(0);
    PathFirst path(bin);
    for (const char* page : {"http://social.test/s?u=", "file:///bin/sh?u=", "javascript:alert(1)//", "https://s.test/;id;u=",
                             "https://s.test/$(id)?u=", "https://s.test/\"'?u=", "https://s.test/ ?u=", "https://s.test/\n?u="}) {
        SCOPED_TRACE(page);
        setenv("FUSELAB_SETTING_sharePageUrl", page, 1);
        auto result = share("https://fuselab.example/index.php/bombshare4");
        unsetenv("FUSELAB_SETTING_sharePageUrl");
        ASSERT_TRUE(result);
        EXPECT_NE(result->error.find("environment variable FUSELAB_SETTING_sharePageUrl: sharePageUrl is not a usable https address ("),
                  std::string::npos)
            << result->error;
        // Matters for the last address, whose line break must not be carried into the message as
        // it is.
        EXPECT_EQ(result->error.find('\n'), std::string::npos) << "one line";
        EXPECT_FALSE(fs::exists(args)) << "no browser started";
    }
    EXPECT_EQ(service.runningCount(), 0u);
}

TEST_F(DesktopShareTest, TheEnvironmentCanSetThePage) {
    // The page is empty here and comes from the environment, while the base still comes from this
    // file.
    settings(R"({"sharePageUrl": "", "shareBaseUrl": "https://fuselab.example/"})");
    fakeOpener(0);
    PathFirst path(bin);
    setenv("FUSELAB_SETTING_sharePageUrl", "https://env.test/s?u=", 1);
    auto result = share("https://fuselab.example/index.php/bombshare1");
    unsetenv("FUSELAB_SETTING_sharePageUrl");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "");
    EXPECT_EQ(written(), "https://env.test/s?u=https%3A%2F%2Ffuselab.example%2Findex.php%2Fbombshare1\n");
}

} // namespace
