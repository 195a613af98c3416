// The game killed while it saves: a child process runs the main menu and moves its volume sliders
// through the real input path, and raises progress with the game's own defusal, next-level and play
// rules, announcing each write before it makes it. The test SIGKILLs it at random moments, then reads
// the store: every key must hold its last confirmed value or the value being written, nothing else.
//
// FUSELAB_CRASH_ROUNDS=N sets the kills of this test and of the store's own kill test; by default the
// two make 1000 together (300 there, 700 here; 100 here in the sanitizer build).

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/DataDir.h"
#include "platform/Engine.h"
#include "platform/headless/HeadlessBackend.h"
#include "progression/Progression.h"
#include "sim/Controls.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultKills = 100;
#else
constexpr int kDefaultKills = 700;
#endif

// A stored value as the protocol writes it: "int 7" or "float <bits in hex>".
std::string valueText(const fl::Preferences::Value& v) {
    if (const int* i = std::get_if<int>(&v)) return fmt::format("int {}", *i);
    return fmt::format("float {:08x}", std::bit_cast<std::uint32_t>(std::get<float>(v)));
}

void say(int fd, const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(3);
        done += static_cast<size_t>(n);
    }
}

// The child: never returns; the parent kills it.
[[noreturn]] void runGame(const fs::path& file, int out) {
    fl::Log::setStdout(false);
    fl::Preferences prefs(file);
    fl::World world(fl::Content(FUSELAB_CONTENT_DIR), &prefs);
    fl::HeadlessBackend backend(60);
    auto frame = [&] { world.step(backend.frameSeconds(world)); };
    if (!world.loadSceneNow("MainMenu")) ::_exit(4);
    for (int i = 0; i < 40; ++i) frame();
    auto& ui = world.service<fl::UIEvents>();
    auto tap = [&](fl::Vec2 p) {
        world.inputFeed().pointerPress(p);
        frame();
        world.inputFeed().pointerRelease(p);
        frame();
    };
    auto open = ui.buttonPoint("OpenSettings");
    if (!open) ::_exit(5);
    tap(*open);
    for (int i = 0; i < 5; ++i) frame();

    // What the store holds now (the first start writes its defaults), then the writes one by one.
    for (const auto& [key, value] : prefs.values()) say(out, "state " + key + " " + valueText(value));
    say(out, "ready");
    std::mt19937 rng(static_cast<unsigned>(::getpid()));
    for (long long n = 0;; ++n) {
        switch (n % 4) {
        case 0:
        case 1: {
            const char* op = n % 4 == 0 ? "MusicSliderValueChanged" : "SFXSliderValueChanged";
            const char* key = n % 4 == 0 ? progression::kMusicVolume : progression::kSfxVolume;
            fl::Slider* slider = sim::findSlider(world, op);
            if (!slider) ::_exit(6);
            const float wanted = static_cast<float>(std::uniform_int_distribution<int>(0, 64)(rng)) / 64.0f;
            auto p = sim::sliderPoint(world, op, wanted);
            if (!p) ::_exit(7);
            const float value = slider->valueAtScreenX(p->x);
            if (value != slider->value()) say(out, std::string("will ") + key + " " + valueText(value));
            tap(*p);
            break;
        }
        case 2: {
            const int current = prefs.getInt(progression::kCurrentLevel);
            if (current < progression::kLastLevel && current >= prefs.getInt(progression::kLastUnlockedLevel))
                say(out, std::string("will ") + progression::kLastUnlockedLevel + " " + valueText(current + 1));
            progression::defusalRule(prefs);
            break;
        }
        case 3: {
            const int current = prefs.getInt(progression::kCurrentLevel);
            const int last = prefs.getInt(progression::kLastUnlockedLevel);
            if (current < progression::kLastLevel) {
                say(out, std::string("will ") + progression::kCurrentLevel + " " + valueText(current + 1));
                progression::nextLevelRule(prefs);
            } else if (prefs.getInt(progression::kTraining) == 0) {
                // Play leads to the training until it has been entered; entering it stores this.
                say(out, std::string("will ") + progression::kTraining + " " + valueText(1));
                prefs.setInt(progression::kTraining, 1);
            } else {
                const int next = last == progression::kLastLevel ? 1 : last;
                say(out, std::string("will ") + progression::kCurrentLevel + " " + valueText(next));
                progression::playRule(prefs);
            }
            break;
        }
        }
        say(out, "done");
    }
}

struct Announced {
    std::map<std::string, std::string> committed; // key -> value text
    std::optional<std::pair<std::string, std::string>> pending;
    bool ready = false;
    long long writes = 0;
};

// Reads the child's lines into the model of what must be on disk.
Announced replay(const std::string& text) {
    Announced a;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string verb, key, type, value;
        words >> verb;
        if (verb == "state") {
            words >> key >> type >> value;
            a.committed[key] = type + " " + value;
        } else if (verb == "ready") {
            a.ready = true;
        } else if (verb == "will") {
            words >> key >> type >> value;
            a.pending = {key, type + " " + value};
        } else if (verb == "done") {
            if (a.pending) {
                a.committed[a.pending->first] = a.pending->second;
                ++a.writes;
            }
            a.pending.reset();
        }
    }
    return a;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

bool waitForReady(int fd, std::string& text, int timeoutMs) {
    while (text.find("ready\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        text.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

TEST(CrashSave, KilledGameKeepsEveryKeyAtItsOldOrNewValue) {
    int kills = kDefaultKills;
    if (const char* env = std::getenv("FUSELAB_CRASH_ROUNDS")) kills = std::max(1, std::atoi(env));
    const fs::path dir = fs::path(testing::TempDir()) / fmt::format("fuselab-crashsave-{}", ::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / fl::kPreferencesFile;
    std::mt19937 rng(20261223);
    // Up to a few dozen writes per run: long enough to land anywhere in a save, short enough to be cheap.
    std::uniform_int_distribution<int> pauseUs(0, 15000);

    long long writes = 0;
    int midWrite = 0, midSave = 0; // kills during a game action; inside the store's own save
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE(fmt::format("kill {}", kill));
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        std::fflush(stdout);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            runGame(file, fds[1]);
        }
        ::close(fds[1]);
        std::string text;
        const bool ready = waitForReady(fds[0], text, 30000);
        if (ready) std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        text += readAll(fds[0]);
        ::close(fds[0]);
        ASSERT_TRUE(ready) << "the game never got ready; it said:\n" << text;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the game stopped on its own: " << status;

        const Announced a = replay(text);
        if (a.pending) ++midWrite;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++midSave;
        writes += a.writes;
        fl::LogCapture log(true);
        fl::Preferences prefs(file);
        ASSERT_TRUE(log.lines().empty()) << log.lines().front();
        for (const auto& [key, value] : prefs.values()) {
            const std::string got = valueText(value);
            auto it = a.committed.find(key);
            const bool old = it != a.committed.end() && it->second == got;
            const bool fresh = a.pending && a.pending->first == key && a.pending->second == got;
            ASSERT_TRUE(old || fresh) << key << " holds " << got << ", confirmed "
                                      << (it == a.committed.end() ? "nothing" : it->second) << ", being written "
                                      << (a.pending ? a.pending->first + " " + a.pending->second : "nothing");
        }
        for (const auto& [key, value] : a.committed) ASSERT_TRUE(prefs.hasKey(key)) << key << " was lost";
    }
    std::printf("[          ] %d kills: %lld confirmed writes, %d during a game action, %d inside a save\n", kills, writes,
                midWrite, midSave);
    fs::remove_all(dir);
    // Only meaningful if the kills landed among the writes, some inside a save (the sanitizer build's
    // slower start leaves fewer writes per run).
    if (kills >= 100) {
        EXPECT_GT(writes, kills / 10);
        EXPECT_GT(midWrite, 0);
        EXPECT_GT(midSave, 0);
    }
}

} // namespace
