#pragma once
// Static batching: a bomb's casing, terminal blocks, boards and other dressing are dozens of small models
// that never move and are never touched. A StaticBatch on their common parent merges, when it starts, the
// meshes of every descendant that only draws (an object whose components are just a MeshFilter and a
// MeshRenderer) into one mesh per material, so they cost one draw each instead of one per part. The
// merged meshes hang under the batch's object as "StaticBatch_N" children, in its local space, so the
// whole group may still be moved or turned; the parts' own renderers are switched off, and their objects
// stay (found by name as before). Parts added later are not merged.
//
//     { "name": "Dressing", "components": [{ "type": "StaticBatch" }], "children": [ ...kit models... ] }

#include "platform/Component.h"
#include "platform/Registry.h"

namespace fl {

class StaticBatch : public Component {
public:
    static void reflect(ClassBuilder<StaticBatch>& c);

    // How many parts were merged, and into how many meshes (after the start step).
    int mergedParts() const { return mergedParts_; }
    int batches() const { return batches_; }

protected:
    void start() override;

private:
    int mergedParts_ = 0;
    int batches_ = 0;
};

} // namespace fl
