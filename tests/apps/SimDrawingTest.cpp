// The runner's --render reaches its drawing only through sim::Drawing: a runner built without one says
// so, and one with a drawing attaches every fresh world to it, hands it the frame time and the
// screenshots, and lets go of each world before it is destroyed.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/headless/HeadlessBackend.h"
#include "sim/Sim.h"
#include "support/RunnerHarness.h"

namespace {

namespace fs = std::filesystem;

// What the runner asked of its drawing, in order.
struct Calls {
    std::vector<std::string> log;
    fl::World* attached = nullptr;
};

class FakeDrawing final : public sim::Drawing {
public:
    explicit FakeDrawing(Calls& calls) : calls_(calls) {}
    ~FakeDrawing() override { calls_.log.push_back(calls_.attached ? "destroyed while attached" : "destroyed"); }

    fl::Backend& backend() override { return backend_; }
    bool attach(fl::World& world, std::string&) override {
        calls_.attached = &world;
        calls_.log.push_back("attach");
        return true;
    }
    void detach() override {
        calls_.attached = nullptr;
        calls_.log.push_back("detach");
    }
    void setFrameSeconds(float seconds) override {
        calls_.log.push_back("frame " + std::to_string(static_cast<int>(1.0f / seconds + 0.5f)));
        backend_.setFps(static_cast<int>(1.0f / seconds + 0.5f));
    }
    bool screenshot(const std::string& path, std::string&) override {
        calls_.log.push_back("screenshot " + path + (calls_.attached ? "" : " unattached"));
        return true;
    }

private:
    Calls& calls_;
    fl::HeadlessBackend backend_;
};

sim::Options options(const fltest::TempDir& scratch, const std::string& scriptText) {
    const fs::path script = scratch.path() / "drawn.play";
    std::ofstream(script) << scriptText;
    sim::Options o;
    o.content = FUSELAB_CONTENT_DIR;
    o.dataDir = scratch.path() / "data";
    o.scripts = {script.string()};
    o.render = true;
    return o;
}

TEST(SimDrawingTest, WithoutADrawingRenderFailsSayingWhy) {
    fl::LogCapture log{true};
    fltest::TempDir scratch;
    const sim::Options o = options(scratch, "start MainMenu\nframes 2\n");
    fltest::StreamCapture out(std::cout);
    EXPECT_EQ(sim::runScripts(o), sim::kExitBroken);
    EXPECT_TRUE(fltest::contains(out.text(), "--render: cannot draw offscreen: this runner was built without a backend that draws"))
        << out.text();
}

TEST(SimDrawingTest, TheDrawingGetsEveryWorldItsFrameTimeAndTheScreenshots) {
    fl::LogCapture log{true};
    fltest::TempDir scratch;
    sim::Options o = options(scratch, "fps 30\nstart MainMenu\nframes 2\nscreenshot menu.png\nexpect scene MainMenu\n");
    Calls calls;
    struct Opened { int width, height, fps; };
    std::vector<Opened> opened;
    o.width = 720;
    o.height = 1280;
    o.openDrawing = [&](fl::World& world, int width, int height, float frameSeconds, std::string&) {
        calls.attached = &world;
        opened.push_back({width, height, static_cast<int>(1.0f / frameSeconds + 0.5f)});
        return std::make_unique<FakeDrawing>(calls);
    };
    fltest::StreamCapture out(std::cout);
    EXPECT_EQ(sim::runScripts(o), sim::kExitPassed) << out.text();
    ASSERT_EQ(opened.size(), 1u) << "one drawing per script";
    EXPECT_EQ(opened[0].width, 720);
    EXPECT_EQ(opened[0].height, 1280);
    EXPECT_EQ(opened[0].fps, 60);
    // `start` makes a fresh world: the old one is let go first, the new one attached before it runs.
    const std::vector<std::string> expected = {
        "frame 30", "detach", "attach", "frame 30", "screenshot menu.png", "detach", "destroyed"};
    EXPECT_EQ(calls.log, expected) << out.text();
}

} // namespace
