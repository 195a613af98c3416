#pragma once
// Bullet's headers, for the engine's physics files only: game code never sees Bullet (its include path is
// private to the core library). Bullet's own code shadows, casts the C way and hides virtuals, which the
// project's warnings would reject.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#pragma GCC diagnostic pop
