/*
 * Passes a component's calls on to its owner object and that object's world, which holds the
 * delayed calls and routines, so world() and what builds on it need an owner already set.
 */
#include "platform/Component.h"

#include <utility>

#include "platform/World.h"

namespace fl {

Transform& Component::transform() const { return owner_->transform(); }
World& Component::world() const { return owner_->world(); }
void Component::setEnabled(bool enabled) {
    // Setting the same value again leaves the scene revision alone. Before an owner is set, the
    // flag is stored and no world is told.
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (owner_) owner_->world().bumpSceneRevision();
}
bool Component::isActiveAndEnabled() const { return !destroyed_ && enabled_ && owner_->activeInHierarchy(); }
void Component::invoke(std::string_view operation, float seconds) { world().invoke(*this, operation, seconds); }
void Component::cancelInvoke(std::string_view operation) { world().cancelInvoke(*this, operation); }
bool Component::isInvoking(std::string_view operation) const { return world().isInvoking(*this, operation); }
void Component::startRoutine(Routine routine) { world().startRoutine(*this, std::move(routine)); }
void Component::stopAllRoutines() { world().stopRoutines(*this); }

} // namespace fl
