#pragma once
// The play-script commands that act on a bomb the way a player does: finding its parts, tapping and
// holding them through the pointer, the rig's input filter and the camera's ray cast, turning the bomb
// with drags, pressing the tool and band controls, and the checks on the bomb and the level's menu.
// The runner reaches the game's classes only through the component registry; the numbers of the rig's
// navigation it must agree with come from bomb/Navigation.h.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Engine.h"

namespace sim {

// The script names something that is not there (or writes it wrongly): the run stops with status 2.
struct BombScriptError {
    std::string message;
};

// What a bomb check or a failed action reports.
struct BombCheck {
    bool ok = false;
    std::string expected;
    std::string saw;
};

// A bomb part as a script names it.
struct PartTarget {
    enum class Kind { Wire, Lid, Screw, Element, Object };
    Kind kind = Kind::Object;
    int id = 0;
    std::optional<int> sub;  // wire segment, or the screw's id
    std::string path;        // object PATH
    std::string text() const;
};

class BombDriver {
public:
    // `frame` runs one frame of the game; `wait` runs frames for that many seconds of game time.
    BombDriver(fl::World& world, std::function<void()> frame, std::function<void(double)> wait);

    // ---- reading what a script writes (no world needed)
    // Words [from, to) as a part target; throws BombScriptError when they are no target.
    static PartTarget parseTarget(const std::vector<std::string>& words, size_t from, size_t to);

    // ---- the controlled rig
    // `rig NAME`: the rig on that object from here on; throws when it carries none.
    void controlRig(fl::GameObject* object, const std::string& name);
    // The rig the commands act on; throws when there is none (or several, with none chosen).
    fl::Component& rig();
    // The same without throwing: nullptr, with the reason in `why` when given.
    fl::Component* findRig(std::string* why = nullptr);

    // ---- player actions (each fails with the returned check when it cannot be done)
    std::optional<BombCheck> tap(const PartTarget& target);
    std::optional<BombCheck> hold(const PartTarget& target, double seconds);
    std::optional<BombCheck> openLid(int lidId);
    std::optional<BombCheck> openLids();
    void turn(float yawDegrees, float pitchDegrees);
    // Presses the on-screen control bound to `operation` (with `argument`); throws when none can be pressed.
    void pressControl(const std::string& operation, const std::optional<std::string>& argument);

    // ---- checks
    BombCheck outcome(const std::string& want);
    BombCheck view(const std::string& want);
    BombCheck cut(int wireId, bool wantCut);
    BombCheck lid(int lidId, bool wantPresent);
    BombCheck led(int ledId, bool wantOn);

    // Remembers the lids the rig has, so `expect lid ID gone` can tell a removed lid from a wrong id.
    void noteLids();

    // Poses tried, as relative turns, when a target is hidden from the camera.
    static const std::vector<std::pair<float, float>>& searchTurns();

private:
    fl::GameObject* resolve(const PartTarget& target);
    std::vector<fl::GameObject*> groupChildren(const char* groupField);
    fl::GameObject* wireContainer(int id);
    fl::GameObject* lidObject(int id);
    // A screen pixel where the rig's tap ray hits `object` first, in the current pose.
    std::optional<fl::Vec2> visiblePoint(fl::GameObject& object);
    // visiblePoint, turning the bomb through the search poses when needed.
    std::optional<fl::Vec2> reach(fl::GameObject& object);
    void tapAt(fl::Vec2 p);
    bool freeOfUI(fl::Vec2 p);
    void turnOnce(fl::Vec2 move);

    fl::World& world_;
    std::function<void()> frame_;
    std::function<void(double)> wait_;
    fl::ObjectRef chosenRig_;
    std::set<int> knownLids_;
};

} // namespace sim
