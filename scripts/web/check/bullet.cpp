// Bullet on the web: a collision world with a box, a ray cast onto it, a contact test, in the precision
// the desktop build uses.
#include <btBulletCollisionCommon.h>
#include <cmath>
#include <cstdio>

namespace {
// Counts the points contactTest reports: Bullet calls addSingleResult once for each one, so points
// stays 0 when nothing touches.
struct CountContacts : btCollisionWorld::ContactResultCallback {
    int points = 0;
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        ++points;
        return 0;
    }
};
} // namespace

int main() {
    std::printf("Bullet %d, btScalar is %zu bytes\n", btGetVersion(), sizeof(btScalar));
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    // Keeps pointers to the three objects above, so it is declared after them and destroyed before
    // them.
    btCollisionWorld world(&dispatcher, &broadphase, &config);

    // Takes half extents: the box is 2 units wide and, centred at z = -5, spans z from -6 to -4.
    btBoxShape box(btVector3(1, 1, 1));
    btCollisionObject boxObject;
    boxObject.setCollisionShape(&box);
    boxObject.getWorldTransform().setOrigin(btVector3(0, 0, -5));
    world.addCollisionObject(&boxObject);

    btSphereShape ball(0.5);
    btCollisionObject ballObject;
    ballObject.setCollisionShape(&ball);
    // Set before the object is added, since adding computes its broadphase bounds from the
    // transform. The ball's lowest point is y = 1.2 - 0.5 = 0.7, below the box's top at y = 1 but
    // clear of the ray along y = 0.
    ballObject.getWorldTransform().setOrigin(btVector3(0, 1.2, -5));
    world.addCollisionObject(&ballObject);
    world.updateAabbs();

    // A ray from the origin straight down -z meets the box's near face at z = -4: fraction 0.4 of 10.
    const btVector3 from(0, 0, 0), to(0, 0, -10);
    btCollisionWorld::ClosestRayResultCallback ray(from, to);
    world.rayTest(from, to, ray);
    // The tolerance leaves room for rounding when btScalar is a float.
    if (!ray.hasHit() || ray.m_collisionObject != &boxObject || std::fabs(ray.m_closestHitFraction - 0.4) > 1e-5) {
        std::printf("FAIL ray test: hit %d fraction %f\n", ray.hasHit() ? 1 : 0,
                    static_cast<double>(ray.m_closestHitFraction));
        return 1;
    }
    std::printf("ray hit the box at fraction %.5f, point z %.5f, normal z %.1f\n",
                static_cast<double>(ray.m_closestHitFraction), static_cast<double>(ray.m_hitPointWorld.z()),
                static_cast<double>(ray.m_hitNormalWorld.z()));

    CountContacts contacts;
    // Runs its own narrow phase for the ball against the world, so no simulation step or collision
    // pass has to come first.
    world.contactTest(&ballObject, contacts);
    if (contacts.points == 0) {
        std::printf("FAIL contact test: the ball sinks 0.3 into the box, yet no contact\n");
        return 1;
    }
    std::printf("contact test: %d point(s)\n", contacts.points);
    // Both objects are declared after the world and so are destroyed before it; removing them
    // keeps its destructor from reaching dead objects.
    world.removeCollisionObject(&ballObject);
    world.removeCollisionObject(&boxObject);
    std::printf("OK\n");
    return 0;
}
