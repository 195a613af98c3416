/*
 * Connects the video player on its own object to the scene's main camera, starts preparing it, and
 * afterwards enables or disables it with the application's focus.
 */
#include "presentation/GetCamera.h"

void GetCamera::reflect(fl::ClassBuilder<GetCamera>& c) { c.field("vp", &GetCamera::vp); }
FL_REGISTER_COMPONENT(GetCamera);

void GetCamera::start() {
    vp = gameObject().getComponent<fl::VideoPlayer>();
    fl::VideoPlayer* player = vp.get();
    if (!player) {
        world().reportError(fl::describe(*this) + ": vp: no video player on its own object");
        return;
    }
    player->targetCamera = fl::Camera::main(world());
    player->prepare();
}

void GetCamera::onApplicationFocus(bool focused) {
    if (fl::VideoPlayer* player = vp.get()) player->setEnabled(focused);
}
