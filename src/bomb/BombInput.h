#pragma once
// The bomb rig's input half: the player's pointer becomes camera moves and tool actions on the bomb. A
// short press that barely moves is a tap: the part under the pointer (with a small search around it) gets
// the selected tool. A press that moves away is a drag and turns the camera pivot; the mouse wheel and a
// two-finger pinch zoom; when the camera rig bumps into something the turn stops and the view recoils.
//
// BombRig derives from it and registers these fields and operations as its own, so scene files and play
// scripts name them on BombRig. Within a frame: the rig's per-frame step runs InputFillter while the rig
// runs and navigate() every frame (zoom, drag settling, the recoil); drag turning is the after-frame
// step, also while the rig is stopped.

#include <optional>
#include <vector>

#include "audio/AudioManager.h"
#include "bomb/BombMenu.h"
#include "components/CollisionDetect.h"
#include "platform/Engine.h"

// The tools `ToolsMode` selects. The field stays a plain int, as scene files, the registry, the tool
// buttons and play scripts store and pass it; any other value selects no tool action and no panel.
enum class Tool : int { WireCutter = 0, Multimeter = 1, Jammer = 2, ScrewDriver = 3 };

class BombInput : public fl::Component, public CameraBumpListener {
public:
    // Selected tool, a Tool value (the menu writes it).
    int ToolsMode = static_cast<int>(Tool::WireCutter);
    // Segments under the first (negative) and second (positive) multimeter probes.
    fl::ObjectRef multicet_mesure_one;
    fl::ObjectRef multicet_mesure_two;
    // Probe highlight materials.
    fl::AssetPath SelectedWiresPositive;
    fl::AssetPath SelectedWiresNegative;
    // The pivot navigation turns.
    fl::ObjectRef CameraRotate;
    // The view camera: ray casts, field of view, post-processing volume.
    fl::Ref<fl::Camera> CameraObject;
    // Layers a tap's ray casts can hit.
    fl::LayerMask ColliderLayer;
    // Zoom limits and current zoom, degrees of field of view.
    float CameraFieldOfViewMin = 0.0f;
    float CameraFieldOfViewMax = 0.0f;
    float CameraFieldOfView = 0.0f;
    // Degrees of field of view per unit of wheel scroll.
    float CameraZoomMultiplyer = 0.0f;
    // Committed navigation angles (x yaw, y pitch, z 0).
    fl::Vec3 rot_cord_actual{0.0f};
    // Screen point where the current drag started.
    fl::Vec3 start_input_cord{0.0f};
    // Angles shown during the drag, not yet committed.
    fl::Vec3 not_applyed_cord{0.0f};
    // Last drag offset applied without collision; the recoil turns back along it.
    fl::Vec3 no_collusion_cords{0.0f};
    // The camera rig touches an obstacle (written by CollisionDetect, through cameraBumped).
    bool CollisionCutoff = false;
    // Recoil progress, 0..1 seconds.
    float un_collusion_timer = 0.0f;
    // No recoil under way.
    bool de_collusion_finished = false;
    // No two-finger zoom under way.
    bool scale_tuch_finished = false;
    // Drag dead zone, pixels.
    int navigatin_death_zone = 0;
    // Where the pointer went down, and its latest position while down.
    fl::Vec2 StartCord{0.0f};
    fl::Vec2 ActualCord{0.0f};
    // Pointer samples while down, one per frame.
    std::vector<fl::Vec2> Interaction_frames;
    // A press is watched as a possible tap.
    bool IsInput = false;
    // The current press belongs to a tool panel (set by the panels, cleared on release).
    bool IngnoreInput = false;
    // A drag is turning the bomb.
    bool prev_input = false;
    // The menu's canvas size, copied before use.
    float resolution_x = 0.0f;
    float resolution_y = 0.0f;

    // The selected tool; a value outside Tool (stored by a scene or the menu) matches none of them.
    Tool tool() const { return static_cast<Tool>(ToolsMode); }

    void InputFillter();
    void CorectInteract();
    // What a tap at screen point `p` acts on: the tap point's own hit when it is a valid target, else the
    // nearest valid one the search round it finds, else whatever the tap point hits (which the tools
    // then leave alone); nullptr when it hits nothing.
    fl::GameObject* tapTarget(fl::Vec2 p);
    std::optional<fl::RaycastHit> RayCaster(fl::Vec3 point);
    bool IsHitValid(fl::GameObject* obj) const;
    void InteractionLogig(fl::GameObject* obj);
    void ChangeWireMatActive(fl::GameObject* obj);
    void ChanegeWiresMatUnActive(fl::GameObject* obj);
    static float GetVectorsMagnitude(fl::Vec3 a, fl::Vec3 b);
    void RotCamera(fl::Vec3 c);
    void MouseScroowZoom();
    void TouchZoom();
    void DeColliderTimer();
    void DeCollusion(float t);

    void cameraBumped(bool touching) override { CollisionCutoff = touching; }

protected:
    // Drag turning.
    void lateUpdate() override;
    // Zoom, drag settling and the collision recoil; every frame, also while the rig is stopped.
    void navigate();

    // What the input half needs of the rig around it: the in-level menu (its canvas size scales the
    // turn), and a sound on the audio manager when there is one.
    virtual BombMenu* menu() const = 0;
    virtual void playSound(AudioManager::Sound sound) const = 0;

private:
    void setPivot(float yaw, float pitch);
    void applyFieldOfView();
    // The screen rectangles round a tap that a search ray must cross to reach something the tap acts on.
    void findTapTargets(fl::PhysicsWorld& physics, const fl::ScreenRays& rays, fl::Vec2 tap);

    // The tap search's scratch, kept so a tap allocates nothing once they have grown: every collider's
    // bounds, and the screen rectangles of those a tap could act on.
    std::vector<fl::ColliderBounds> tapBounds_;
    std::vector<fl::ScreenRect> tapTargets_;
};
