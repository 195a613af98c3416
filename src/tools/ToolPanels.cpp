#include "tools/ToolPanels.h"

#include "bomb/BombMenu.h"
#include "bomb/BombRig.h"

namespace tools {

fl::ObjectRef findRigObject(fl::World& world, std::string_view fallbackName) {
    if (fl::GameObject* rig = world.find("LevelRig")) return fl::ObjectRef(rig);
    if (fl::GameObject* rig = world.find(fallbackName)) return fl::ObjectRef(rig);
    // A scene that names its bomb otherwise still has the rig the menu controls.
    fl::GameObject* menuObject = world.find("LevelMenu");
    const BombMenu* menu = menuObject ? menuObject->getComponent<BombMenu>() : nullptr;
    return menu ? menu->controlledRigObject() : fl::ObjectRef();
}

fl::Ref<BombRig> rigOn(const fl::ObjectRef& object) {
    fl::GameObject* o = object.get();
    return fl::Ref<BombRig>(o ? o->getComponent<BombRig>() : nullptr);
}

} // namespace tools
