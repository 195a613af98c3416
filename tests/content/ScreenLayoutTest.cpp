// The game's screens on every window shape it is played in, wide and upright: the main menu with its
// settings and about panels, the bomb gallery, the loading screen, the bomb range, the level HUD with each tool panel
// out, the pause, win and lose views, and the training's lesson lines. On each, every control lies
// inside the screen, no two overlap (a control inside a panel is part of it), and every text fits its
// rectangle in a legible size.

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bomb/BombRig.h"
#include "level/InGameMenu.h"
#include "platform/Engine.h"
#include "progression/SceneChange.h"
#include "support/WindowShapes.h"

namespace {

using Shape = fltest::WindowShape;
constexpr const auto& kShapes = fltest::kWindowShapes;

// A screen of the game: a scene, and what to do once it runs to show the screen meant.
struct Screen {
    const char* name;
    const char* scene;
    std::function<void(fl::World&)> show;
};

InGameMenu& menuOf(fl::World& w) { return *w.find("LevelMenu")->getComponent<InGameMenu>(); }
void call(fl::World& w, const char* object, const char* cls, const char* op) {
    ASSERT_TRUE(fl::callOperation(w.find(object), cls, op)) << object << " " << cls << "." << op;
}

const std::vector<Screen>& screens() {
    static const std::vector<Screen> list = {
        {"main menu", "MainMenu", [](fl::World&) {}},
        {"settings", "MainMenu", [](fl::World& w) { call(w, "Menu", "buttonEvents", "OpenSettings"); }},
        {"about", "MainMenu", [](fl::World& w) { call(w, "Menu", "buttonEvents", "OpenAbout"); }},
        {"gallery", "BombGallery", [](fl::World&) {}},
        {"loading screen", "LoadingScreen", [](fl::World&) {}},
        {"bomb range", "BombRange", [](fl::World&) {}},
        {"level HUD, multimeter out", "Level_1", [](fl::World& w) { menuOf(w).ChangeTool(1); }},
        {"level HUD, jammer out", "Level_1", [](fl::World& w) { menuOf(w).ChangeTool(2); }},
        {"pause view, jammer out", "Level_1", [](fl::World& w) { menuOf(w).ChangeTool(2), menuOf(w).PauseGame(); }},
        {"win view, multimeter out", "Level_1", [](fl::World& w) { menuOf(w).ChangeTool(1), menuOf(w).ShowWinView(); }},
        {"lose view, jammer out", "Level_1",
         [](fl::World& w) {
             menuOf(w).ChangeTool(2);
             menuOf(w).ShowLooseView();
             menuOf(w).showLooseUI();
         }},
        {"lose view naming its longest cause", "Level_2",
         [](fl::World& w) {
             w.find("LevelRig")->getComponent<BombRig>()->explodeBecause(ExplodeCause::BandMissed);
             menuOf(w).showLooseUI();
         }},
        {"win view with the time left, multimeter out", "Level_1",
         [](fl::World& w) {
             menuOf(w).ChangeTool(1);
             w.find("LevelRig")->getComponent<BombRig>()->BombDefused();
         }},
        {"training, measuring table out", "Training",
         [](fl::World& w) {
             menuOf(w).ChangeTool(1);
             w.findPath("LevelMenu/MultiMeterCanvas/MultimeterPanel/MeasureTable")->setActive(true);
         }},
        {"training, paused", "Training", [](fl::World& w) { menuOf(w).PauseGame(); }},
    };
    return list;
}

// Sharing an edge is no overlap, also when float rounding of a scaled canvas leaves a hair between.
bool overlaps(const fl::Rect& a, const fl::Rect& b) {
    constexpr float e = 0.01f;
    return a.x + e < b.x + b.width && b.x + e < a.x + a.width && a.y + e < b.y + b.height && b.y + e < a.y + a.height;
}
std::string text(const fl::Rect& r) { return fmt::format("({}, {}, {} x {})", r.x, r.y, r.width, r.height); }

bool isDragged(const fl::GameObject& o) {
    for (size_t i = 0; i < o.componentCount(); ++i)
        if (dynamic_cast<const fl::DragHandler*>(o.component(i)) && o.component(i)->enabled()) return true;
    return false;
}

bool within(const fl::GameObject* o, const fl::GameObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// Pixels a text needs, from a generous average glyph width (0.6 em) and line height (1.2 em),
// wrapped at spaces the way the renderer wraps it; the widest single word as well.
struct TextNeed {
    float height = 0.0f, widestWord = 0.0f;
};
TextNeed need(const std::string& s, float em, float width) {
    TextNeed out;
    const float glyph = 0.6f * em;
    std::istringstream paragraphs(s);
    std::string paragraph;
    int lines = 0;
    while (std::getline(paragraphs, paragraph)) {
        ++lines;
        float pen = 0.0f;
        std::istringstream words(paragraph);
        std::string word;
        while (words >> word) {
            const float w = static_cast<float>(word.size()) * glyph;
            out.widestWord = std::max(out.widestWord, w);
            if (pen > 0.0f && pen + glyph + w > width) {
                ++lines;
                pen = w;
            } else {
                pen += (pen > 0.0f ? glyph : 0.0f) + w;
            }
        }
    }
    out.height = static_cast<float>(std::max(lines, 1)) * 1.2f * em;
    return out;
}

class ScreenLayoutTest : public ::testing::Test {
protected:
    void checkScreen(fl::Vec2 size) {
        std::vector<fl::UIItem> items;
        fl::collectUI(world, items);
        struct Item {
            const fl::GameObject* object;
            fl::Rect rect;
        };
        std::vector<Item> shown;
        for (const fl::UIItem& item : items) {
            const fl::GameObject& o = *item.object;
            const auto* rt = o.getComponent<fl::RectTransform>();
            const auto* label = o.getComponent<fl::Text>();
            const bool control = o.getComponent<fl::Button>() || o.getComponent<fl::Slider>() || label || isDragged(o);
            if (!rt || !control || o.getComponent<fl::Canvas>()) continue;
            const fl::Rect r = rt->rect();
            shown.push_back({&o, r});
            SCOPED_TRACE(o.path());
            EXPECT_GE(r.x, -0.01f) << text(r);
            EXPECT_GE(r.y, -0.01f) << text(r);
            EXPECT_LE(r.x + r.width, size.x + 0.01f) << text(r);
            EXPECT_LE(r.y + r.height, size.y + 0.01f) << text(r);
            if (label) checkText(*label, *item.canvas, r);
        }
        EXPECT_FALSE(shown.empty());
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const Item &a = shown[i], &b = shown[j];
                if (within(a.object, b.object) || within(b.object, a.object)) continue;
                EXPECT_FALSE(overlaps(a.rect, b.rect)) << a.object->path() << " " << text(a.rect) << " and "
                                                       << b.object->path() << " " << text(b.rect);
            }
    }

    // The text, or every line a timeline will put into it, fits; and nothing is drawn smaller than 16 px.
    void checkText(const fl::Text& label, const fl::Canvas& canvas, const fl::Rect& r) {
        const float em = static_cast<float>(label.fontSize) * canvas.scale();
        std::vector<std::string> texts{label.text()};
        if (label.gameObject().path() == "LevelMenu/Subtitles/Line") texts = lessonLines();
        for (const std::string& s : texts) {
            if (s.empty()) continue;
            SCOPED_TRACE(s);
            EXPECT_GE(em, 16.0f) << "too small to read";
            const TextNeed n = need(s, em, r.width);
            EXPECT_LE(n.widestWord, r.width + 0.5f) << "a word wider than " << text(r);
            EXPECT_LE(n.height, r.height + 0.5f) << "taller than " << text(r);
        }
    }

    // Every line the training's lesson shows under the bomb.
    static std::vector<std::string> lessonLines() {
        std::ifstream file(std::string(FUSELAB_CONTENT_DIR) + "/timelines/training.json");
        const nlohmann::json timeline = nlohmann::json::parse(file);
        std::vector<std::string> out;
        for (const auto& track : timeline["tracks"])
            if (track.value("binding", "") == "LevelMenu/Subtitles/Line")
                for (const auto& marker : track["markers"]) out.push_back(marker.value("value", ""));
        EXPECT_GT(out.size(), 10u);
        return out;
    }

    fl::LogCapture log{true};
    fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
};

TEST_F(ScreenLayoutTest, EveryScreenFitsEveryShapeWithoutOverlaps) {
    for (const Screen& screen : screens()) {
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(std::string(screen.name) + " on " + shape.name);
            // The loading screen opened as a load would open it, with the next scene still to come.
            progression::sceneToLoad(world) = "";
            world.inputFeed().setScreenSize(shape.size);
            ASSERT_TRUE(world.loadSceneNow(screen.scene)) << world.lastLoadError();
            // The main menu shows its canvas half a second after its background video starts.
            for (int i = 0; i < 45; ++i) world.step(1.0f / 60.0f);
            screen.show(world);
            world.step(1.0f / 60.0f);
            checkScreen(shape.size);
            EXPECT_EQ(world.errorCount(), 0);
        }
    }
}

} // namespace
