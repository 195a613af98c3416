// A well-formed store can still hold a key as the wrong type (a hand edit, an older build). The volumes
// then fall back to their defaults instead of reading as 0 and silencing the game for good.

#include <gtest/gtest.h>

#include <variant>

#include "audio/AudioManager.h"
#include "platform/Engine.h"
#include "progression/Progression.h"

namespace {

TEST(WrongTypedStore, VolumesOfAnotherTypeTakeTheirDefaults) {
    struct Case {
        const char* name;
        bool musicAsInt, sfxAsInt;
        float music, sfx; // what the manager should apply
    };
    const Case cases[] = {
        {"both stored as floats", false, false, 0.25f, 0.75f},
        {"music stored as an int", true, false, 0.5f, 0.75f},
        {"effects stored as an int", false, true, 0.25f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fl::LogCapture log(true);
        fl::Preferences prefs;
        if (c.musicAsInt) prefs.setInt(progression::kMusicVolume, 1);
        else prefs.setFloat(progression::kMusicVolume, 0.25f);
        if (c.sfxAsInt) prefs.setInt(progression::kSfxVolume, 0);
        else prefs.setFloat(progression::kSfxVolume, 0.75f);
        fl::World world(fl::Content(FUSELAB_CONTENT_DIR), &prefs);
        ASSERT_TRUE(world.loadSceneNow(progression::kMainMenu)) << world.lastLoadError();
        for (int i = 0; i < 5; ++i) world.step(1.0f / 60.0f);

        const AudioManager* manager = world.findComponent<AudioManager>();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->musicVolume, c.music);
        EXPECT_EQ(manager->sfxVolume, c.sfx);
        // The default replaces the bad entry, so the next start reads a volume again.
        for (const char* key : {progression::kMusicVolume, progression::kSfxVolume})
            EXPECT_TRUE(std::holds_alternative<float>(prefs.values().at(key))) << key;
        EXPECT_EQ(log.contains("Setting default music volume:0.5"), c.musicAsInt);
        EXPECT_EQ(log.contains("Setting default sfx volume:0.5"), c.sfxAsInt);
        EXPECT_EQ(world.errorCount(), 0);
    }
}

} // namespace
