#include "tools/ToolPanels.h"

#include <variant>

#include "bomb/BombRig.h"

namespace tools {

fl::ObjectRef findRigObject(fl::World& world, std::string_view fallbackName) {
    if (fl::GameObject* rig = world.find("LevelRig")) return fl::ObjectRef(rig);
    if (fl::GameObject* rig = world.find(fallbackName)) return fl::ObjectRef(rig);
    // A scene that names its bomb otherwise still has the rig the menu controls.
    fl::Component* menu = fl::componentOfClass(world.find("LevelMenu"), "InGameMenu");
    const fl::FieldInfo* field = menu ? menu->componentClass().field("GameControllerRig") : nullptr;
    if (!field || !field->get) return {};
    const fl::Value value = field->get(*menu);
    if (const auto* ref = std::get_if<fl::ObjectRef>(&value)) return *ref;
    return {};
}

fl::Ref<BombRig> rigOn(const fl::ObjectRef& object) {
    fl::GameObject* o = object.get();
    return fl::Ref<BombRig>(o ? o->getComponent<BombRig>() : nullptr);
}

} // namespace tools
