#pragma once
// A level scene of the game loaded from the real content folder, headless, with its rig and the parts the
// feel of an action is checked on: wire segments by wire id and segment ID, the sounds heard, frames.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "components/WireComponent.h"
#include "components/WireContainer.h"
#include "platform/Engine.h"
#include "support/HeardSounds.h"

namespace fltest {

class RealLevel {
public:
    static constexpr float kFrame = 1.0f / 60.0f;

    // Loads `scene`, storing `tier` as the graphics tier first when it is 1 to 4, and runs one frame.
    explicit RealLevel(const std::string& scene, int tier = 0) : world(fl::Content(FUSELAB_CONTENT_DIR)), heard(world) {
        fl::Log::setStdout(false);
        if (tier >= 1 && tier <= 4) world.prefs().setInt("GraphicTear", tier);
        loaded = world.loadSceneNow(scene);
        EXPECT_TRUE(loaded) << world.lastLoadError();
        world.step(kFrame);
        rig = world.findComponent<BombRig>();
        heard.mark();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s / kFrame))); }
    // Segment `id` (its ID, from 1) of the wire whose WireContainer id is `wire`; nullptr when there is none.
    fl::GameObject* segment(int wire, int id) const {
        if (!rig || !rig->BombWiresGroup) return nullptr;
        for (fl::GameObject* w : rig->BombWiresGroup->children()) {
            auto* container = w->getComponent<WireContainer>();
            if (!container || container->id != wire) continue;
            for (fl::GameObject* s : w->children())
                if (auto* c = s->getComponent<WireComponent>(); c && c->ID == id) return s;
        }
        return nullptr;
    }
    // A tap's tool action on `target` with tool `tool` selected, as the rig runs it after its ray cast.
    void use(int tool, fl::GameObject* target) {
        ASSERT_NE(rig, nullptr);
        ASSERT_NE(target, nullptr);
        rig->ToolsMode = tool;
        rig->InteractionLogig(target);
    }

    fl::LogCapture log{true};
    fl::World world;
    HeardSounds heard;
    BombRig* rig = nullptr;
    bool loaded = false;
};

} // namespace fltest
