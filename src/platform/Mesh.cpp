/*
 * Makes triangle meshes from shape parameters or glTF files and hands them to MeshFilter.
 * Cylinder, sphere and capsule describe a profile for lathe(); box, plane and tube place their own
 * vertices. For a model, loadGltf() lets tinygltf parse the bytes, walks the node tree with
 * GltfReader::addNode(), and calls finish() last, since indices and materials reach the mesh only
 * there. MeshFilter::mesh() runs build() when its fields differ from those last built, and build()
 * asks a process-wide cache of weak references first. Recently used models are also held strongly,
 * within a byte budget.
 */
#include "platform/Mesh.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wextra"
// The library's build has the default options (stb images, nlohmann json); the header must match it.
#include <tiny_gltf.h>
#pragma GCC diagnostic pop

#include "platform/GameObject.h"
#include "platform/Image.h"
#include "platform/World.h"

namespace fl {

void MeshData::computeBounds() {
    // With no vertices the bounds collapse to the origin, since front() of an empty list is
    // undefined.
    if (positions.empty()) {
        boundsMin = boundsMax = Vec3(0.0f);
        return;
    }
    boundsMin = boundsMax = positions.front();
    for (const Vec3& p : positions) {
        boundsMin = glm::min(boundsMin, p);
        boundsMax = glm::max(boundsMax, p);
    }
}

namespace {

constexpr float kPi = 3.14159265358979f;

// Three segments are the fewest that enclose an area. build() clamps before it makes a cache key,
// so requests for 256 and 1000 segments share one mesh.
int clampSegments(int segments) { return std::clamp(segments, 3, 256); }

// Indices are 32-bit and the cast drops higher bits, so a count passed here must fit.
uint32_t u32(size_t n) { return static_cast<uint32_t>(n); }

// A surface of revolution about +y. Each profile row is a ring radius, a height and the profile's
// outward normal in the (radial, y) plane; rows go from the top down. Repeating a row with another
// normal makes a hard edge; bands of zero area (poles, repeated rows) get no triangles.
struct ProfileRow {
    float radius;
    float y;
    Vec2 normal;  // (radial, y)
};

// Sweeps the profile around the y axis: one ring of vertices per row, then two triangles per
// segment between neighbouring rows. Needs at least one row, as the total length is read from the
// last one.
std::shared_ptr<MeshData> lathe(const std::vector<ProfileRow>& rows, int segmentsIn) {
    const int segments = clampSegments(segmentsIn);
    auto mesh = std::make_shared<MeshData>();
    const size_t columns = static_cast<size_t>(segments) + 1;  // the seam is doubled for the UVs
    // Distance travelled along the profile up to each row, which becomes v. A cylinder of radius 1
    // and height 2 has rows at 0, 1, 1, 3, 3 and 4, so v runs 1, 0.75, 0.75, 0.25, 0.25, 0 from
    // top to bottom.
    std::vector<float> along(rows.size(), 0.0f);
    for (size_t j = 1; j < rows.size(); ++j)
        along[j] = along[j - 1] + glm::length(Vec2(rows[j].radius - rows[j - 1].radius, rows[j].y - rows[j - 1].y));
    // A profile shrunk to a point has no length; dividing by 1 instead keeps its UVs finite.
    const float total = along.back() > 0.0f ? along.back() : 1.0f;
    float extent = 0.0f;
    for (const auto& r : rows) extent = std::max({extent, std::abs(r.radius), std::abs(r.y)});

    mesh->positions.reserve(rows.size() * columns);
    for (size_t j = 0; j < rows.size(); ++j) {
        // With 16 segments a ring has 17 vertices: the first and the last share a place but carry
        // u = 0 and u = 1, so the texture closes without running backwards in the last segment.
        for (size_t i = 0; i < columns; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
            // Angle runs clockwise seen from above, so rows listed top-down wind counter-clockwise outside.
            const Vec3 radial(std::cos(a), 0.0f, -std::sin(a));
            mesh->positions.push_back(radial * rows[j].radius + Vec3(0.0f, rows[j].y, 0.0f));
            mesh->normals.push_back(glm::normalize(radial * rows[j].normal.x + Vec3(0.0f, rows[j].normal.y, 0.0f)));
            mesh->uvs.emplace_back(static_cast<float>(i) / static_cast<float>(segments), 1.0f - along[j] / total);
        }
    }
    // The threshold follows the square of the shape's size, so a tiny shape keeps its triangles:
    // an extent of 0.001 gives 1e-14.
    const float minArea = 1e-8f * extent * extent;
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
        const Vec3& pa = mesh->positions[a];
        // The cross product's length is twice the area. With "<=" a shape of no extent, whose
        // threshold is 0, loses all its triangles too.
        if (glm::length(glm::cross(mesh->positions[b] - pa, mesh->positions[c] - pa)) <= minArea) return;
        mesh->indices.insert(mesh->indices.end(), {a, b, c});
    };
    for (size_t j = 0; j + 1 < rows.size(); ++j) {
        for (size_t i = 0; i < static_cast<size_t>(segments); ++i) {
            const uint32_t u0 = u32(j * columns + i), u1 = u0 + 1;
            const uint32_t l0 = u32((j + 1) * columns + i), l1 = l0 + 1;
            // At angle 0 the ring runs towards -z and the upper row lies towards +y; their cross
            // product is +x, which points outwards. Swapping two corners here would turn every
            // lathed shape inside out.
            tri(l0, l1, u1);
            tri(l0, u1, u0);
        }
    }
    mesh->computeBounds();
    return mesh;
}

// (sin, cos) of a profile angle, with the poles and the equator exact, so pole rows have no area at all.
Vec2 onCircle(float theta) {
    // In floats the sine of pi is not quite 0, which would leave a tiny ring at the pole. Snapping
    // gives exactly (0, -1) there and (1, 0) at the equator.
    Vec2 n(std::sin(theta), std::cos(theta));
    if (std::abs(n.x) < 1e-6f) n = Vec2(0.0f, n.y > 0.0f ? 1.0f : -1.0f);
    if (std::abs(n.y) < 1e-6f) n = Vec2(n.x > 0.0f ? 1.0f : -1.0f, 0.0f);
    return n;
}

std::string lower(std::string s) {
    // tolower() is undefined for negative values, which a plain char can hold, hence the cast
    // through unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// ---------------------------------------------------------------- primitives

std::shared_ptr<MeshData> makeBox(Vec3 size) {
    auto mesh = std::make_shared<MeshData>();
    // The absolute value lets a negative size give the same box as a positive one, instead of one
    // turned inside out.
    const Vec3 h = glm::abs(size) * 0.5f;
    // Each face: outward normal n and in-face axes u, v with u x v = n, so corners in u,v order wind
    // counter-clockwise seen from outside.
    struct Face { Vec3 n, u, v; };
    const Face faces[] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    for (const Face& f : faces) {
        const uint32_t base = u32(mesh->positions.size());
        // The dot product with the absolute axis picks the half size along that axis. For size (2,
        // 4, 6), h is (1, 2, 3): the +x face has its centre at (1, 0, 0), du = (0, 0, -3) and dv =
        // (0, 2, 0).
        const Vec3 centre = f.n * glm::dot(glm::abs(f.n), h);
        const Vec3 du = f.u * glm::dot(glm::abs(f.u), h);
        const Vec3 dv = f.v * glm::dot(glm::abs(f.v), h);
        const Vec2 corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // Each face gets four vertices of its own, 24 in all, because a corner shared between
        // faces could hold only one normal and the edges would shade as if rounded.
        for (const Vec2& c : corners) {
            mesh->positions.push_back(centre + du * c.x + dv * c.y);
            mesh->normals.push_back(f.n);
            // Maps a corner's -1..1 to 0..1, so each face shows the whole texture once, whatever
            // the box's proportions.
            mesh->uvs.push_back(c * 0.5f + 0.5f);
        }
        mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    mesh->computeBounds();
    return mesh;
}

std::shared_ptr<MeshData> makeCylinder(float radius, float height, int segments) {
    const float t = height * 0.5f;
    // Both rims are listed twice, once with the cap's normal and once with the side's. The poles
    // at radius 0 close the caps, and the half of each quad that has no area there is dropped by
    // lathe().
    return lathe({{0.0f, t, {0, 1}}, {radius, t, {0, 1}}, {radius, t, {1, 0}},
                  {radius, -t, {1, 0}}, {radius, -t, {0, -1}}, {0.0f, -t, {0, -1}}},
                 segments);
}

std::shared_ptr<MeshData> makeSphere(float radius, int segments) {
    // Half as many rings as segments, because the profile covers half a turn: 16 segments give 8
    // bands and 9 rows. At least two are needed, or both rows would be poles and nothing would lie
    // between them.
    const int rings = std::max(2, clampSegments(segments) / 2);
    std::vector<ProfileRow> rows;
    for (int j = 0; j <= rings; ++j) {
        const float theta = kPi * static_cast<float>(j) / static_cast<float>(rings);
        // On a sphere about the origin the outward normal is also the direction to the point, so n
        // serves for both.
        const Vec2 n = onCircle(theta);
        rows.push_back({radius * n.x, radius * n.y, n});
    }
    return lathe(rows, segments);
}

std::shared_ptr<MeshData> makeCapsule(float radius, float height, int segments) {
    // Each cap covers a quarter turn. With 3 segments the division gives 0, so at least one band
    // is kept.
    const int quarter = std::max(1, clampSegments(segments) / 4);
    // The height includes both caps: radius 0.5 and height 2 leave 0.5 from the centre to where
    // each cap begins, and the top pole lies at 1. A height below twice the radius gives 0, and
    // the shape is a sphere.
    const float half = std::max(0.0f, height * 0.5f - radius);
    std::vector<ProfileRow> rows;
    for (int j = 0; j <= quarter; ++j) {
        const float theta = 0.5f * kPi * static_cast<float>(j) / static_cast<float>(quarter);
        const Vec2 n = onCircle(theta);
        rows.push_back({radius * n.x, half + radius * n.y, n});
    }
    // Starts at the equator again, where the upper cap ended. The band between those two equator
    // rows is the straight side; when half is 0 it has no area and lathe() drops it.
    for (int j = 0; j <= quarter; ++j) {
        const float theta = 0.5f * kPi * (1.0f + static_cast<float>(j) / static_cast<float>(quarter));
        const Vec2 n = onCircle(theta);
        rows.push_back({radius * n.x, -half + radius * n.y, n});
    }
    return lathe(rows, segments);
}

std::shared_ptr<MeshData> makePlane(Vec2 size) {
    auto mesh = std::make_shared<MeshData>();
    const Vec2 h = glm::abs(size) * 0.5f;
    // Corners run so that the face looks up +y: the first edge goes towards +x and the next
    // towards -z. Only this side has triangles.
    mesh->positions = {{-h.x, 0, h.y}, {h.x, 0, h.y}, {h.x, 0, -h.y}, {-h.x, 0, -h.y}};
    mesh->normals.assign(4, Vec3(0, 1, 0));
    mesh->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->indices = {0, 1, 2, 0, 2, 3};
    mesh->computeBounds();
    return mesh;
}

// Sweeps a ring along the path: drops repeated points, turns a frame from point to point, places
// one ring per point, joins neighbouring rings and closes both ends. Fewer than two distinct
// points give a mesh without indices, which build() reports.
std::shared_ptr<MeshData> makeTube(const std::vector<Vec3>& pointsIn, float radius, int segmentsIn) {
    auto mesh = std::make_shared<MeshData>();
    const int segments = clampSegments(segmentsIn);
    const size_t columns = static_cast<size_t>(segments) + 1;

    float extent = std::abs(radius);
    for (const Vec3& p : pointsIn) extent = std::max({extent, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    // The distance under which two points count as one grows with the coordinates, as float
    // rounding does: a path reaching 10 units from the origin merges points closer than 1e-5. The
    // inner floor keeps it above 0.
    const float epsilon = 1e-6f * std::max(extent, 1e-6f);
    std::vector<Vec3> points;
    // Compared with the last point kept, since a segment of no length has no direction to
    // normalise. A path may still come back to an earlier point, as only neighbours are merged.
    for (const Vec3& p : pointsIn)
        if (points.empty() || glm::length(p - points.back()) > epsilon) points.push_back(p);
    if (points.size() < 2) return mesh;

    const size_t n = points.size();
    std::vector<Vec3> dirs(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) dirs[k] = glm::normalize(points[k + 1] - points[k]);

    // Frames carried along the path without twisting (parallel transport).
    const Vec3 d0 = dirs[0];
    // Any direction across the first segment will do to start. Crossing with y fails for a
    // vertical segment, so within about 26 degrees of vertical x is used instead.
    Vec3 normal = std::abs(d0.y) < 0.9f ? glm::normalize(glm::cross(d0, Vec3(0, 1, 0)))
                                        : glm::normalize(glm::cross(d0, Vec3(1, 0, 0)));
    float travelled = 0.0f;
    std::vector<float> ringV(n);
    for (size_t k = 0; k < n; ++k) {
        // The ends have one segment only, so in and out are equal there and the ring stands square
        // to it.
        const Vec3 in = k > 0 ? dirs[k - 1] : dirs[0];
        const Vec3 out = k + 1 < n ? dirs[k] : dirs[n - 2];
        Vec3 tangent = in + out;
        // A full turn back has no bisector: use the outgoing direction, unmitred.
        tangent = glm::length(tangent) > 1e-4f ? glm::normalize(tangent) : out;
        // Removes the part of the previous normal that points along the new tangent. Starting from
        // the last ring's normal, not from a fixed axis, is what stops the texture spiralling
        // around bends.
        normal = normal - tangent * glm::dot(normal, tangent);
        // If the old normal lay along the new tangent, nothing is left to normalise, so a fresh
        // one is chosen as for the first segment.
        if (glm::length(normal) < 1e-6f) normal = std::abs(tangent.y) < 0.9f ? glm::cross(tangent, Vec3(0, 1, 0)) : glm::cross(tangent, Vec3(1, 0, 0));
        normal = glm::normalize(normal);
        const Vec3 binormal = glm::cross(tangent, normal);
        // Mitre: stretch the ring along the bend so each segment keeps its radius.
        const float cosHalf = std::clamp(glm::dot(tangent, out), 0.25f, 1.0f);
        Vec3 bend = out - in;
        const bool bent = glm::length(bend) > 1e-5f && cosHalf < 0.99999f;
        // For unit directions the bend is already square to the tangent; the projection removes
        // what rounding leaves, so the stretch stays in the ring's plane.
        if (bent) bend = glm::normalize(bend - tangent * glm::dot(bend, tangent));
        // The running length becomes v and is not divided by the total: segments of 2 and 3 units
        // give rings at v = 0, 2 and 5, so a longer tube repeats its texture instead of stretching
        // it.
        if (k > 0) travelled += glm::length(points[k] - points[k - 1]);
        ringV[k] = travelled;
        for (size_t i = 0; i < columns; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
            const Vec3 o = normal * std::cos(a) + binormal * std::sin(a);
            Vec3 offset = o;
            // Only the part of the offset along the bend grows, from d to d / cosHalf. At a right
            // angle cosHalf is about 0.707, so a vertex on the outer corner moves from 1 to about
            // 1.414 radii, and one beside the bend stays at 1.
            if (bent) offset += bend * (glm::dot(o, bend) * (1.0f / cosHalf - 1.0f));
            mesh->positions.push_back(points[k] + offset * radius);
            // The normal stays the unstretched direction, because each segment is still a round
            // tube of the given radius on either side of the mitre.
            mesh->normals.push_back(o);
            mesh->uvs.emplace_back(static_cast<float>(i) / static_cast<float>(segments), travelled);
        }
    }
    for (size_t k = 0; k + 1 < n; ++k) {
        for (size_t i = 0; i < static_cast<size_t>(segments); ++i) {
            const uint32_t a0 = u32(k * columns + i), a1 = a0 + 1;
            const uint32_t b0 = u32((k + 1) * columns + i), b1 = b0 + 1;
            // The way round the ring crossed with the way along the tube points outwards, so both
            // triangles face out. The order depends on binormal being tangent x normal.
            mesh->indices.insert(mesh->indices.end(), {a0, a1, b1, a0, b1, b0});
        }
    }
    // Caps: their own vertices, so the rim keeps a hard edge. They show the sleeve cut through: each
    // wedge takes the sleeve's UVs at its rim, its centre point those of the wedge's middle, so stripes
    // along the tube carry on across the end instead of a stretched picture of the whole texture.
    auto cap = [&](size_t ring, Vec3 facing, bool start) {
        const Vec3 centre = points[ring];
        const float v = ringV[ring];
        for (size_t i = 0; i < static_cast<size_t>(segments); ++i) {
            const uint32_t first = u32(mesh->positions.size());
            const float u0 = static_cast<float>(i) / static_cast<float>(segments);
            const float u1 = static_cast<float>(i + 1) / static_cast<float>(segments);
            // The braces copy the rim points before the insert begins, so growing the same vector
            // cannot disturb them.
            mesh->positions.insert(mesh->positions.end(), {centre, mesh->positions[ring * columns + i], mesh->positions[ring * columns + i + 1]});
            mesh->normals.insert(mesh->normals.end(), {facing, facing, facing});
            mesh->uvs.insert(mesh->uvs.end(), {Vec2((u0 + u1) * 0.5f, v), Vec2(u0, v), Vec2(u1, v)});
            // Both caps go round the ring the same way but face opposite directions, so the start
            // cap swaps its last two corners.
            if (start) mesh->indices.insert(mesh->indices.end(), {first, first + 2, first + 1});
            else mesh->indices.insert(mesh->indices.end(), {first, first + 1, first + 2});
        }
    };
    // The caps must follow the sleeve: cap() finds the rim at ring * columns + i, which holds only
    // while the sleeve's vertices stand first in the list.
    cap(0, -dirs.front(), true);
    cap(n - 1, dirs.back(), false);
    mesh->computeBounds();
    return mesh;
}

// ---------------------------------------------------------------- glTF

namespace {

// Bytes per component, or 0 for a type not listed here, which view() turns into an error before it
// is used as a size.
size_t componentSize(int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

// The unit vector along `v`, or `fallback` where it has no direction (zero, or not finite).
Vec3 unitOr(const glm::dvec3& v, Vec3 fallback) {
    const double length = glm::length(v);
    if (!(length > 0.0) || !std::isfinite(length)) return fallback;
    return Vec3(v / length);
}

// Collects a parsed model into one MeshData. addNode() is called for each root and places vertices
// at once, while triangles wait in runs by material until finish() moves them over. The limits,
// the visited nodes and the decoded images are counted across the whole model, so one reader
// serves one model. A method that fails stores its reason in error_ and returns false, which
// callers pass straight up, leaving the output half filled and fit only to be dropped.
class GltfReader {
public:
    GltfReader(const tinygltf::Model& model, std::string& error) : model_(model), error_(error) {}

    // The bytes of accessor `index`, checked against its buffer: element `i` is at data + i * stride.
    bool view(int index, int wantType, const char* what, const unsigned char*& data, size_t& stride,
              size_t& count, int& componentType, bool& normalized) {
        // Each index is tested before it is used, from accessor to buffer view to buffer, because
        // the file may hold any number in these places.
        if (index < 0 || static_cast<size_t>(index) >= model_.accessors.size())
            return fail(fmt::format("{}: accessor {} does not exist", what, index));
        const tinygltf::Accessor& a = model_.accessors[static_cast<size_t>(index)];
        if (a.sparse.isSparse) return fail(fmt::format("{}: sparse accessor {} is not supported", what, index));
        if (a.type != wantType) return fail(fmt::format("{}: accessor {} has the wrong element type", what, index));
        const size_t comp = componentSize(a.componentType);
        if (comp == 0) return fail(fmt::format("{}: accessor {} has an unknown component type", what, index));
        if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= model_.bufferViews.size())
            return fail(fmt::format("{}: accessor {} has no buffer view", what, index));
        const tinygltf::BufferView& v = model_.bufferViews[static_cast<size_t>(a.bufferView)];
        if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= model_.buffers.size())
            return fail(fmt::format("{}: buffer view {} names no buffer", what, a.bufferView));
        const tinygltf::Buffer& b = model_.buffers[static_cast<size_t>(v.buffer)];
        const size_t elem = comp * static_cast<size_t>(tinygltf::GetNumComponentsInType(static_cast<uint32_t>(wantType)));
        // A stride of 0 in the file means the elements are packed one after another, so the
        // element's own size is used.
        stride = v.byteStride ? v.byteStride : elem;
        count = a.count;
        // Offsets and counts are whatever the file says, up to 2^64: compared without sums that could wrap.
        if (v.byteOffset > b.data.size() || v.byteLength > b.data.size() - v.byteOffset)
            return fail(fmt::format("{}: buffer view {} runs past the end of its buffer", what, a.bufferView));
        // The last element needs only its own bytes, not a full stride. With 36 bytes, offset 0
        // and 12-byte elements, (36 - 0 - 12) / 12 = 2, so a count of 3 passes and 4 fails. The
        // earlier tests keep the subtractions from wrapping, and stride cannot be 0 here, as it is
        // at least elem.
        if (count > 0 && (stride < elem || a.byteOffset > v.byteLength || elem > v.byteLength - a.byteOffset ||
                          count - 1 > (v.byteLength - a.byteOffset - elem) / stride))
            return fail(fmt::format("{}: accessor {} runs past the end of its buffer view", what, index));
        data = b.data.data() + v.byteOffset + a.byteOffset;
        componentType = a.componentType;
        normalized = a.normalized;
        return true;
    }

    // Reads an accessor into a flat list, n floats per element, so out holds count * n values. n
    // must be the number of components of wantType, since view() checked the range for that type.
    bool floats(int index, int wantType, int n, const char* what, std::vector<float>& out) {
        const unsigned char* data = nullptr;
        size_t stride = 0, count = 0;
        int type = 0;
        bool normalized = false;
        if (!view(index, wantType, what, data, stride, count, type, normalized)) return false;
        out.resize(count * static_cast<size_t>(n));
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* e = data + i * stride;
            for (int c = 0; c < n; ++c) {
                float value = 0.0f;
                const size_t k = static_cast<size_t>(c);
                switch (type) {
                // Copied byte by byte, because a file's offsets need not suit a float's alignment.
                case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&value, e + 4 * k, 4); break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    if (!normalized) return fail(fmt::format("{}: integer values must be normalized", what));
                    // Normalised bytes spread 0..255 over 0..1, so 255 becomes exactly 1; shorts
                    // do the same with 65535.
                    value = static_cast<float>(e[k]) / 255.0f;
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    if (!normalized) return fail(fmt::format("{}: integer values must be normalized", what));
                    uint16_t s = 0;
                    std::memcpy(&s, e + 2 * k, 2);
                    value = static_cast<float>(s) / 65535.0f;
                    break;
                }
                default: return fail(fmt::format("{}: unsupported component type", what));
                }
                // Stopping NaN and infinity here means later code needs to watch only for overflow
                // from its own arithmetic.
                if (!std::isfinite(value)) return fail(fmt::format("{}: value is not a finite number", what));
                out[i * static_cast<size_t>(n) + k] = value;
            }
        }
        return true;
    }

    // Widens each allowed index type to 32 bits. The values are not checked here, as the vertex
    // count is not known; addMesh() compares them with it before they are used.
    bool indices(int index, std::vector<uint32_t>& out) {
        const unsigned char* data = nullptr;
        size_t stride = 0, count = 0;
        int type = 0;
        bool normalized = false;
        if (!view(index, TINYGLTF_TYPE_SCALAR, "indices", data, stride, count, type, normalized)) return false;
        out.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* e = data + i * stride;
            switch (type) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i] = e[0]; break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t s = 0;
                std::memcpy(&s, e, 2);
                out[i] = s;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: std::memcpy(&out[i], e, 4); break;
            default: return fail("indices: must be unsigned bytes, shorts or ints");
            }
        }
        return true;
    }

    // Appends every triangle primitive of mesh `index`, placed by `m`.
    bool addMesh(int index, const Mat4& m, MeshData& out, bool& anyUvs) {
        if (index < 0 || static_cast<size_t>(index) >= model_.meshes.size())
            return fail(fmt::format("node names mesh {}, which does not exist", index));
        const glm::mat3 linear(m);
        // The inverse transpose keeps normals square to surfaces under uneven scaling. A node
        // scaled flat has no inverse, and unitOr() replaces the results that are not finite.
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(linear));
        // A negative determinant means an odd number of mirrored axes; two mirrored axes are just
        // a rotation and need no correction.
        const bool mirrored = glm::determinant(linear) < 0.0f;
        for (const tinygltf::Primitive& prim : model_.meshes[static_cast<size_t>(index)].primitives) {
            // tinygltf gives a negative mode when the file names none, and glTF's default is
            // triangles.
            const int mode = prim.mode < 0 ? TINYGLTF_MODE_TRIANGLES : prim.mode;
            if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN)
                continue;  // points and lines have no surface
            auto pos = prim.attributes.find("POSITION");
            if (pos == prim.attributes.end()) return fail(fmt::format("mesh {}: a primitive has no POSITION", index));
            std::vector<float> p, nrm, uv;
            if (!floats(pos->second, TINYGLTF_TYPE_VEC3, 3, "POSITION", p)) return false;
            const size_t vertices = p.size() / 3;
            // Nodes may share a mesh and meshes an accessor: a small file can place one big buffer
            // many times over.
            if (vertices > kMaxModelVertices - out.positions.size())
                return fail(fmt::format("mesh {}: the model places more than {} vertices", index, kMaxModelVertices));
            if (auto it = prim.attributes.find("NORMAL"); it != prim.attributes.end()) {
                if (!floats(it->second, TINYGLTF_TYPE_VEC3, 3, "NORMAL", nrm)) return false;
                if (nrm.size() != p.size()) return fail("NORMAL: count differs from POSITION");
            }
            if (auto it = prim.attributes.find("TEXCOORD_0"); it != prim.attributes.end()) {
                if (!floats(it->second, TINYGLTF_TYPE_VEC2, 2, "TEXCOORD_0", uv)) return false;
                if (uv.size() / 2 != vertices) return fail("TEXCOORD_0: count differs from POSITION");
            }
            std::vector<uint32_t> idx;
            // A primitive without indices uses its vertices in order, so it gets the list 0, 1, 2
            // and so on, and the code below has one case to handle.
            if (prim.indices >= 0) {
                if (!indices(prim.indices, idx)) return false;
            } else {
                idx.resize(vertices);
                for (size_t i = 0; i < vertices; ++i) idx[i] = u32(i);
            }
            // Checked before the first use, because the normals below index positions and acc with
            // these numbers.
            for (uint32_t i : idx)
                if (i >= vertices) return fail(fmt::format("indices: index {} is past the {} vertices", i, vertices));

            std::vector<uint32_t> tris;
            if (mode == TINYGLTF_MODE_TRIANGLES) {
                // One or two indices left over at the end make no triangle and are dropped: 8
                // indices give 2 triangles.
                tris.assign(idx.begin(), idx.end() - static_cast<std::ptrdiff_t>(idx.size() % 3));
            } else {
                // Each index from the third on adds one triangle. In a strip every other one is
                // reversed to keep the facing: indices 0, 1, 2, 3 give (0, 1, 2) and (2, 1, 3). A
                // fan over the same indices gives (0, 1, 2) and (0, 2, 3).
                for (size_t i = 2; i < idx.size(); ++i) {
                    if (mode == TINYGLTF_MODE_TRIANGLE_FAN) tris.insert(tris.end(), {idx[0], idx[i - 1], idx[i]});
                    else if (i % 2 == 0) tris.insert(tris.end(), {idx[i - 2], idx[i - 1], idx[i]});
                    else tris.insert(tris.end(), {idx[i - 1], idx[i - 2], idx[i]});
                }
            }

            // The primitive's indices count from its own first vertex; adding base turns them into
            // indices of the whole mesh. It must be taken before the positions are added.
            const uint32_t base = u32(out.positions.size());
            for (size_t i = 0; i < vertices; ++i) {
                const Vec3 placed(m * Vec4(p[3 * i], p[3 * i + 1], p[3 * i + 2], 1.0f));
                // Finite coordinates and a finite matrix can still multiply to infinity, so the
                // result is tested as well as the input.
                if (!std::isfinite(placed.x) || !std::isfinite(placed.y) || !std::isfinite(placed.z))
                    return fail(fmt::format("mesh {}: POSITION: vertex {} placed by its node is past the range of a float", index, i));
                out.positions.push_back(placed);
            }
            // Directions in double: the squares and cross products of coordinates a float holds overflow a
            // float, and an infinite length would turn the normal into NaN.
            if (!nrm.empty()) {
                const glm::dmat3 toWorld(normalMatrix);
                for (size_t i = 0; i < vertices; ++i)
                    out.normals.push_back(unitOr(toWorld * glm::dvec3(nrm[3 * i], nrm[3 * i + 1], nrm[3 * i + 2]), Vec3(0, 1, 0)));
            } else {
                // No normals in the file: smooth ones from the faces, weighted by area.
                std::vector<glm::dvec3> acc(vertices, glm::dvec3(0.0));
                for (size_t t = 0; t + 2 < tris.size(); t += 3) {
                    const glm::dvec3 a(out.positions[base + tris[t]]);
                    glm::dvec3 f = glm::cross(glm::dvec3(out.positions[base + tris[t + 1]]) - a, glm::dvec3(out.positions[base + tris[t + 2]]) - a);
                    // The positions are already placed, so mirroring has reversed the corner order
                    // and with it the cross product. Normals from the file need no such turn, as
                    // the normal matrix handles mirroring.
                    if (mirrored) f = -f;
                    // The cross product is not normalised first: its length is twice the
                    // triangle's area, which gives large faces more say in the shared normal.
                    for (int c = 0; c < 3; ++c) acc[tris[t + static_cast<size_t>(c)]] += f;
                }
                for (const glm::dvec3& n : acc) out.normals.push_back(unitOr(n, Vec3(0, 1, 0)));
            }
            if (!uv.empty()) {
                // UVs stay empty until a primitive brings some; then the vertices before it get
                // zeros. 100 vertices without UVs followed by 50 with them give 100 zeros and 50
                // pairs, so the list matches the positions again.
                if (!anyUvs) out.uvs.assign(base, Vec2(0.0f));
                anyUvs = true;
                for (size_t i = 0; i < vertices; ++i) out.uvs.emplace_back(uv[2 * i], uv[2 * i + 1]);
            } else if (anyUvs) {
                out.uvs.resize(out.positions.size(), Vec2(0.0f));
            }
            // Triangles wait in their material's run, so parts sharing a material become one draw.
            if (tris.size() / 3 > kMaxModelTriangles - triangles_)
                return fail(fmt::format("mesh {}: the model has more than {} triangles", index, kMaxModelTriangles));
            triangles_ += tris.size() / 3;
            // The reference points into runs_ and would be lost if another run were added, so it
            // is fetched anew for each primitive.
            std::vector<uint32_t>& run = runFor(prim.material);
            // A mirroring transform turns the faces inside out; swap two corners to keep them outward.
            for (size_t t = 0; t + 2 < tris.size(); t += 3) {
                if (mirrored) run.insert(run.end(), {base + tris[t], base + tris[t + 2], base + tris[t + 1]});
                else run.insert(run.end(), {base + tris[t], base + tris[t + 1], base + tris[t + 2]});
            }
        }
        return true;
    }

    // Places node `index` and its subtree: works out its transform, adds its mesh, then visits its
    // children with that transform as their parent. depth counts from 0 at a root.
    bool addNode(int index, const Mat4& parent, int depth, MeshData& out, bool& anyUvs) {
        if (index < 0 || static_cast<size_t>(index) >= model_.nodes.size())
            return fail(fmt::format("node {} does not exist", index));
        // Limits the recursion, so that a very long chain of nodes gives an error rather than
        // exhausting the stack.
        if (depth > 64) return fail("nodes nest too deep (a cycle?)");
        // The nodes form trees: a node met again is the child of two nodes (or of itself), and walking
        // on would place its subtree once per path to it, exponentially many times in a short file.
        visited_.resize(model_.nodes.size(), false);
        if (visited_[static_cast<size_t>(index)])
            return fail(fmt::format("node {} is reached twice: it is the child of more than one node, or of itself", index));
        visited_[static_cast<size_t>(index)] = true;
        const tinygltf::Node& node = model_.nodes[static_cast<size_t>(index)];
        Mat4 local(1.0f);
        // A full matrix takes the place of translation, rotation and scale. The file lists it
        // column by column, which is also how glm indexes it, so c * 4 + r needs no transpose.
        if (node.matrix.size() == 16) {
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) local[c][r] = static_cast<float>(node.matrix[static_cast<size_t>(c * 4 + r)]);
        } else {
            if (node.translation.size() == 3)
                local = glm::translate(local, Vec3(static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                                                   static_cast<float>(node.translation[2])));
            // glTF stores a quaternion as x, y, z, w while this constructor takes w first, so
            // element 3 leads. Each step multiplies on the right, so a point is scaled first, then
            // rotated, then moved.
            if (node.rotation.size() == 4)
                local *= glm::mat4_cast(glm::normalize(Quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                                                            static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]))));
            if (node.scale.size() == 3)
                local = glm::scale(local, Vec3(static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]),
                                               static_cast<float>(node.scale[2])));
        }
        const Mat4 world = parent * local;
        if (node.mesh >= 0 && !addMesh(node.mesh, world, out, anyUvs)) return false;
        for (int child : node.children)
            if (!addNode(child, world, depth + 1, out, anyUvs)) return false;
        return true;
    }

    // Moves the collected runs into `out`: its indices run by run, in the order the materials first
    // appeared, and with materials in the file one sub-mesh and one material per run.
    bool finish(MeshData& out) {
        bool anyMaterial = false;
        // A model that uses no material of its own gets no sub-meshes at all. As soon as one run
        // has a material, the run without one gets glTF's default, so each index belongs to some
        // sub-mesh.
        for (const Run& r : runs_) anyMaterial = anyMaterial || r.material >= 0;
        for (Run& r : runs_) {
            if (anyMaterial && !r.triangles.empty()) {
                // The start is the size of the index list before this run is appended below. Runs
                // of 36 and 12 indices give sub-meshes (0, 36) and (36, 12).
                SubMesh sub{u32(out.indices.size()), u32(r.triangles.size())};
                sub.boundsMin = sub.boundsMax = out.positions[r.triangles.front()];
                for (uint32_t i : r.triangles) {
                    sub.boundsMin = glm::min(sub.boundsMin, out.positions[i]);
                    sub.boundsMax = glm::max(sub.boundsMax, out.positions[i]);
                }
                std::shared_ptr<Material> m;
                if (!material(r.material, m)) return false;
                // Pushed together, only after the material succeeded, so sub-mesh i and material i
                // belong to each other.
                out.subMeshes.push_back(sub);
                out.materials.push_back(std::move(m));
            }
            out.indices.insert(out.indices.end(), r.triangles.begin(), r.triangles.end());
        }
        runs_.clear();
        return true;
    }

private:
    // The triangles of one material, as indices into the whole mesh; -1 stands for no material.
    struct Run {
        int material = -1;
        std::vector<uint32_t> triangles;
    };
    std::vector<uint32_t>& runFor(int materialIndex) {
        // A material number the file does not define is treated like none, so material() can index
        // the list without another test.
        const int key = materialIndex >= 0 && static_cast<size_t>(materialIndex) < model_.materials.size() ? materialIndex : -1;
        // A plain search keeps the runs in the order they were first met, which becomes the
        // drawing order of the sub-meshes.
        for (Run& r : runs_)
            if (r.material == key) return r.triangles;
        runs_.push_back({key, {}});
        return runs_.back().triangles;
    }

    // Material `index` of the file as the engine's material (glTF's default material for -1).
    bool material(int index, std::shared_ptr<Material>& out) {
        auto m = std::make_shared<Material>();
        if (index < 0) {
            m->setName(name_ + "#default");
            m->setMetallic(1.0f);
            m->setSmoothness(0.0f);
            out = std::move(m);
            return true;
        }
        const tinygltf::Material& g = model_.materials[static_cast<size_t>(index)];
        m->setName(fmt::format("{}#{}", name_, g.name.empty() ? std::to_string(index) : g.name));
        const auto& pbr = g.pbrMetallicRoughness;
        // Takes the fallback when the list is short or the number is not finite, so a missing
        // baseColorFactor gives opaque white and a missing emissiveFactor black.
        const auto factor = [](const std::vector<double>& v, size_t i, double fallback) {
            return static_cast<float>(i < v.size() && std::isfinite(v[i]) ? v[i] : fallback);
        };
        m->setColor(Color(factor(pbr.baseColorFactor, 0, 1), factor(pbr.baseColorFactor, 1, 1),
                          factor(pbr.baseColorFactor, 2, 1), factor(pbr.baseColorFactor, 3, 1)));
        m->setMetallic(std::clamp(static_cast<float>(pbr.metallicFactor), 0.0f, 1.0f));
        // Smoothness is the complement of roughness: 0.3 becomes 0.7.
        m->setSmoothness(1.0f - std::clamp(static_cast<float>(pbr.roughnessFactor), 0.0f, 1.0f));
        float strength = 1.0f;
        // A plain emissive factor ends at 1, and this extension scales it beyond: a factor of 0.5
        // with a strength of 4 gives 2.
        if (auto ext = g.extensions.find("KHR_materials_emissive_strength"); ext != g.extensions.end() &&
            ext->second.Has("emissiveStrength") && ext->second.Get("emissiveStrength").IsNumber())
            strength = static_cast<float>(ext->second.Get("emissiveStrength").GetNumberAsDouble());
        const Color emission(factor(g.emissiveFactor, 0, 0) * strength, factor(g.emissiveFactor, 1, 0) * strength,
                             factor(g.emissiveFactor, 2, 0) * strength, 1.0f);
        // The keyword goes on only for a model that really emits, as appliedEmission() is black
        // without it.
        if (emission.r > 0.0f || emission.g > 0.0f || emission.b > 0.0f) {
            m->setEmission(emission);
            m->enableKeyword(kEmissionKeyword);
        }
        m->setTransparent(g.alphaMode == "BLEND");
        if (pbr.baseColorTexture.index >= 0) {
            std::shared_ptr<const TextureImage> pixels;
            if (!image(pbr.baseColorTexture.index, pixels)) return false;
            m->setImage(std::move(pixels));
        }
        out = std::move(m);
        return true;
    }

    // The pixels of texture `textureIndex`, decoded once per image, in `out`: nullptr (the surface
    // untextured) for a texture that names no image or whose image file beside the model is missing. An
    // image whose bytes lie outside its buffer or cannot be decoded fails the model.
    bool image(int textureIndex, std::shared_ptr<const TextureImage>& out) {
        out = nullptr;
        if (textureIndex < 0 || static_cast<size_t>(textureIndex) >= model_.textures.size()) return true;
        const int source = model_.textures[static_cast<size_t>(textureIndex)].source;
        if (source < 0 || static_cast<size_t>(source) >= model_.images.size()) return true;
        // Keyed by image rather than texture, so two textures over one image share its pixels. A
        // stored nullptr counts as found as well.
        if (auto found = images_.find(source); found != images_.end()) {
            out = found->second;
            return true;
        }
        const tinygltf::Image& g = model_.images[static_cast<size_t>(source)];
        const unsigned char* bytes = nullptr;
        size_t size = 0;
        if (g.bufferView >= 0) {
            const auto view = static_cast<size_t>(g.bufferView);
            if (view >= model_.bufferViews.size())
                return fail(fmt::format("images[{}]: buffer view {} does not exist", source, g.bufferView));
            const tinygltf::BufferView& v = model_.bufferViews[view];
            if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= model_.buffers.size())
                return fail(fmt::format("images[{}]: buffer view {} names no buffer", source, g.bufferView));
            const std::vector<unsigned char>& data = model_.buffers[static_cast<size_t>(v.buffer)].data;
            if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset)
                return fail(fmt::format("images[{}]: buffer view {} runs past the end of its buffer", source, g.bufferView));
            bytes = data.data() + v.byteOffset;
            size = v.byteLength;
        } else if (g.as_is) {
            bytes = g.image.data();
            size = g.image.size();
        }
        std::shared_ptr<TextureImage> decoded;
        if (bytes) {
            std::string why;
            decoded = decodeImage(bytes, size, why);
            if (!decoded) return fail(fmt::format("images[{}] {}", source, why));
        }
        // Stored even when it is nullptr, so an image without bytes is worked out once. A failed
        // decode never gets here, as it ends the load.
        images_[source] = decoded;
        out = decoded;
        return true;
    }

    bool fail(std::string text) {
        error_ = std::move(text);
        return false;
    }
    const tinygltf::Model& model_;
    std::string& error_;
    std::string name_;
    std::vector<Run> runs_;
    std::unordered_map<int, std::shared_ptr<const TextureImage>> images_;
    std::vector<bool> visited_;  // by node
    // Triangles in all runs together, held against the model's limit.
    size_t triangles_ = 0;

public:
    // Names the materials ("FILE#MATERIAL") in errors and on screen.
    void setName(std::string name) { name_ = std::move(name); }
};

// Loader messages can span several lines and end in a newline; this makes them fit at the end of a
// one-line error.
std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

} // namespace

namespace {

// tinygltf opens the files a model names through these, so a model cannot reach outside the content
// folder (a buffer uri of "../../etc/passwd") or hang on a pipe.
struct ModelFiles {
    std::filesystem::path root;  // absolute, normalised
    std::string refused;         // why the last file was refused, for the error
};

bool insideRoot(const ModelFiles& files, const std::string& name, std::string& why) {
    // By the path as written, as every other asset kind is checked: a content folder made of links (the
    // tests' copies) is still one folder.
    std::error_code ec;
    const std::filesystem::path at = std::filesystem::absolute(name, ec).lexically_normal();
    if (ec) {
        why = name + ": cannot be read";
        return false;
    }
    // Relative to the root, a path outside it starts with "..": with root /content,
    // /content/models/../../x normalises to /x and comes out as ../x. An empty result means the
    // two have no common root.
    const auto rel = at.lexically_relative(files.root);
    if (rel.empty() || *rel.begin() == "..") {
        why = name + ": asset path must stay inside the content folder";
        return false;
    }
    // Only regular files count, as opening a pipe could block and a directory has no bytes to
    // read.
    if (!std::filesystem::is_regular_file(at, ec)) {
        why = name + ": not a regular file";
        return false;
    }
    return true;
}

bool modelFileExists(const std::string& name, void* user) {
    auto& files = *static_cast<ModelFiles*>(user);
    std::string why;
    if (!insideRoot(files, name, why)) {
        // tinygltf tries the model's folder first, then others: the first reason is the one that matters.
        if (files.refused.empty()) files.refused = why;
        return false;
    }
    // A file found after failed tries makes their reasons pointless, and loadGltf() would
    // otherwise show one for an unrelated error.
    files.refused.clear();
    return true;
}

// Returns the name unchanged, so the path checked is the path opened and "~" has no special
// meaning.
std::string expandModelPath(const std::string& name, void*) { return name; }

bool readModelFile(std::vector<unsigned char>* out, std::string* err, const std::string& name, void* user) {
    auto& files = *static_cast<ModelFiles*>(user);
    std::string why;
    // Checked again here, so that reading does not depend on the loader having asked whether the
    // file exists.
    if (!insideRoot(files, name, why)) {
        if (err) *err += why + "\n";
        files.refused = why;
        return false;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        if (err) *err += name + ": cannot be opened\n";
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Loading needs no writing, so this slot of the callback table refuses every request.
bool writeNoModelFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// tinygltf hands every image to this as it reads the file; nothing is decoded yet. An image in a buffer
// view arrives as the view's range unchecked against its buffer, so its bytes are left alone until the
// reader has checked them, and images no material uses are never decoded at all. An image named by a uri
// arrives in a buffer of its own and is kept as it is.
bool keepImageForLater(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                       int size, void*) {
    if (image->bufferView < 0 && bytes && size > 0) {
        image->image.assign(bytes, bytes + size);
        image->as_is = true;
    }
    // Returning false would make tinygltf fail the whole model, so an image without bytes passes
    // here and is dealt with by GltfReader::image().
    return true;
}

} // namespace

std::shared_ptr<MeshData> loadGltf(const std::string& file, std::string& error, const std::filesystem::path& root) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return nullptr;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end sets other flags; bad() is set only when reading itself failed, so a partly
    // read file is not passed on as complete.
    if (in.bad()) {
        error = "cannot be read";
        return nullptr;
    }
    return loadGltf(bytes.data(), bytes.size(), file, error, root);
}

std::shared_ptr<MeshData> loadGltf(const unsigned char* bytes, size_t size, const std::string& file, std::string& error,
                                   const std::filesystem::path& root) {
    // The binary form starts with these four letters; anything else is taken as JSON text. The
    // size is tested first, so a shorter input is not read past its end.
    const bool binary = size >= 4 && std::memcmp(bytes, "glTF", 4) == 0;
    // tinygltf takes the length as an unsigned int, so a larger size would be cut down by the cast
    // below.
    if (size > std::numeric_limits<unsigned int>::max()) {
        error = "is larger than 4 GiB";
        return nullptr;
    }
    const std::string folder = std::filesystem::path(file).parent_path().string();

    ModelFiles files;
    {
        std::error_code ec;
        // Without a root given, a model may name files in its own folder and below it.
        files.root = std::filesystem::absolute(root.empty() ? std::filesystem::path(folder) : root, ec).lexically_normal();
    }
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&modelFileExists, &expandModelPath, &readModelFile, &writeNoModelFile, &files});
    loader.SetImageLoader(&keepImageForLater, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    const auto length = static_cast<unsigned int>(size);
    const bool ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes, length, folder)
                           : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes), length, folder);
    if (!ok) {
        // A refusal from the file callbacks says exactly which file and why, so it goes before the
        // loader's own message.
        error = files.refused.empty() ? "not a readable glTF 2.0 file: " + trimmed(err.empty() ? warn : err) : files.refused;
        return nullptr;
    }

    std::vector<int> roots;
    if (!model.scenes.empty()) {
        // A missing or unknown default scene falls back to the first one.
        const size_t scene = model.defaultScene >= 0 && static_cast<size_t>(model.defaultScene) < model.scenes.size()
                                 ? static_cast<size_t>(model.defaultScene) : 0;
        roots = model.scenes[scene].nodes;
    } else {
        // No scene: every node that is no other node's child.
        std::vector<bool> isChild(model.nodes.size(), false);
        for (const auto& n : model.nodes)
            for (int c : n.children)
                if (c >= 0 && static_cast<size_t>(c) < isChild.size()) isChild[static_cast<size_t>(c)] = true;
        for (size_t i = 0; i < model.nodes.size(); ++i)
            if (!isChild[i]) roots.push_back(static_cast<int>(i));
    }

    auto mesh = std::make_shared<MeshData>();
    GltfReader reader(model, error);
    reader.setName(std::filesystem::path(file).filename().string());
    bool anyUvs = false;
    for (int r : roots)
        if (!reader.addNode(r, Mat4(1.0f), 0, *mesh, anyUvs)) return nullptr;
    // Must come before the test for empty indices, as the triangles move from the runs into the
    // mesh only here.
    if (!reader.finish(*mesh)) return nullptr;
    if (mesh->indices.empty()) {
        error = "no triangles in the default scene";
        return nullptr;
    }
    mesh->computeBounds();
    return mesh;
}

// ---------------------------------------------------------------- MeshFilter

namespace {

// Meshes are shared by what they were made from, so equal primitives and one model file are built once.
std::unordered_map<std::string, std::weak_ptr<const MeshData>>& meshCache() {
    static std::unordered_map<std::string, std::weak_ptr<const MeshData>> cache;
    return cache;
}

// Gives nullptr both for an unknown key and for a mesh whose last holder has let go, and the
// caller builds it in either case.
std::shared_ptr<const MeshData> cached(const std::string& key) {
    auto& cache = meshCache();
    auto it = cache.find(key);
    return it == cache.end() ? nullptr : it->second.lock();
}

void remember(const std::string& key, const std::shared_ptr<const MeshData>& mesh) {
    auto& cache = meshCache();
    // Entries of dead meshes are cleared only once the table has passed 256, to spare a full walk
    // on each insert. Live entries stay, so the table can grow beyond that.
    if (cache.size() > 256) std::erase_if(cache, [](const auto& e) { return e.second.expired(); });
    cache[key] = mesh;
}

// Counts the arrays and the decoded pixels, which usually weigh most. An image shared by two
// materials counts twice, so the estimate leans high.
size_t approximateBytes(const MeshData& mesh) {
    size_t bytes = mesh.positions.size() * sizeof(Vec3) + mesh.normals.size() * sizeof(Vec3) +
                   mesh.uvs.size() * sizeof(Vec2) + mesh.indices.size() * sizeof(uint32_t);
    for (const std::shared_ptr<Material>& m : mesh.materials)
        if (m && m->image()) bytes += m->image()->rgba.size();
    return bytes;
}

// Model files stay loaded for a while after the last object using them goes: the levels are built from
// one kit, and the scene between two levels (the loading screen) uses none of it, so without this every
// level would read and decode the same models and textures again. Most recently used first, up to a
// budget that holds the whole kit.
constexpr size_t kRecentModelBytes = size_t{48} << 20;

void keepRecent(const std::shared_ptr<const MeshData>& mesh) {
    static std::vector<std::shared_ptr<const MeshData>> recent;
    // Removing the mesh before putting it in front moves a known one up instead of listing it, and
    // counting it, twice.
    std::erase(recent, mesh);
    recent.insert(recent.begin(), mesh);
    size_t total = 0;
    for (size_t i = 0; i < recent.size(); ++i) {
        total += approximateBytes(*recent[i]);
        // Cuts the list at the first mesh that exceeds the budget: with 30, 15 and 10 MiB the sum
        // reaches 55 at the third, so two stay. The test on i keeps the newest even when it alone
        // is over budget.
        if (total > kRecentModelBytes && i > 0) {
            recent.resize(i);
            break;
        }
    }
}

} // namespace

namespace {
// Raised whenever any filter's mesh is built or set, so a reader can compare one number instead of
// visiting each filter.
uint64_t g_anyRevision = 0;
}

uint64_t MeshFilter::anyRevision() { return g_anyRevision; }

// These are the same seven fields that sourceChanged() compares. A new one that affects the mesh
// must also go into Source, the comparison and the cache key in build(), or a change to it would
// keep showing an old mesh.
void MeshFilter::reflect(ClassBuilder<MeshFilter>& c) {
    c.field("shape", &MeshFilter::shape)
        .field("model", &MeshFilter::model)
        .field("size", &MeshFilter::size)
        .field("radius", &MeshFilter::radius)
        .field("height", &MeshFilter::height)
        .field("segments", &MeshFilter::segments)
        .field("path", &MeshFilter::path);
}
FL_REGISTER_COMPONENT(MeshFilter);

bool MeshFilter::sourceChanged() const {
    return source_.shape != shape || source_.model != model.path || source_.size != size || source_.radius != radius ||
           source_.height != height || source_.segments != segments || source_.path != path;
}

std::shared_ptr<const MeshData> MeshFilter::mesh() {
    // Built on demand, so several field changes between two calls cost one build. A mesh set from
    // code is never replaced by this, whatever the fields say.
    if (!custom_ && (!built_ || sourceChanged())) build();
    return mesh_;
}

// A mesh given here overrides the fields. nullptr gives control back to them: built_ becomes
// false, so the next mesh() builds from the fields even if none has changed.
void MeshFilter::setMesh(std::shared_ptr<const MeshData> mesh) {
    ++revision_;
    ++g_anyRevision;
    custom_ = mesh != nullptr;
    mesh_ = std::move(mesh);
    built_ = custom_;
    failed_ = false;
}

void MeshFilter::build() {
    ++revision_;
    ++g_anyRevision;
    source_ = Source{shape, model.path, size, radius, height, segments, path};
    // Set before anything can fail, so a filter with a bad source reports it once and not on each
    // call to mesh(). It tries again when a field changes or setMesh(nullptr) is called.
    built_ = true;
    failed_ = false;
    mesh_.reset();
    auto fail = [&](const std::string& text) {
        failed_ = true;
        world().reportError(text);
    };
    const std::string where = fmt::format("object \"{}\"", gameObject().path());

    // A model goes before the shape: when both are given, the shape is not looked at.
    if (!model.empty()) {
        const std::filesystem::path file = world().content().asset(model.path);
        std::error_code ec;
        const auto stamp = std::filesystem::last_write_time(file, ec);
        const auto bytes = ec ? 0 : std::filesystem::file_size(file, ec);
        // Time and size are part of the key, so a file saved again gets a new entry and is read
        // afresh by the next filter that builds from it.
        const std::string key = fmt::format("model|{}|{}|{}", file.string(), stamp.time_since_epoch().count(), bytes);
        // Without a time stamp the key could not tell two states of the file apart, so the cache
        // is skipped here and again after loading. The load still runs and gives the real reason
        // if the file is missing.
        if (!ec) mesh_ = cached(key);
        if (mesh_) {
            // A hit also moves the model to the front, so one in steady use is not the first to
            // fall out of the budget.
            keepRecent(mesh_);
            return;
        }
        std::string error;
        std::shared_ptr<const MeshData> loaded = loadGltf(file.string(), error, world().content().root());
        if (!loaded) {
            fail(fmt::format("{}: {}: MeshFilter.model: {}", file.string(), where, error));
            return;
        }
        if (!ec) {
            remember(key, loaded);
            keepRecent(loaded);
        }
        mesh_ = std::move(loaded);
        return;
    }
    if (shape.empty()) return;  // no mesh, and nothing wrong with that

    const std::string kind = lower(shape);
    const int seg = clampSegments(segments);
    const bool round = kind == "cylinder" || kind == "sphere" || kind == "capsule" || kind == "tube";
    // Written as "not above 0" so that NaN is refused as well.
    if (round && !(radius > 0.0f)) {
        fail(fmt::format("{}: MeshFilter.radius: a {} needs a radius above 0, got {}", where, kind, radius));
        return;
    }
    std::string key;
    std::function<std::shared_ptr<MeshData>()> make;
    if (kind == "box") {
        // The default format prints a float with enough digits to read back the same value, so two
        // different sizes never share a key.
        key = fmt::format("box|{}|{}|{}", size.x, size.y, size.z);
        // The mesh is described first and made only if the cache has none. The references held by
        // these functions stay good, because make() is called before build() returns.
        make = [&] { return makeBox(size); };
    } else if (kind == "cylinder") {
        key = fmt::format("cylinder|{}|{}|{}", radius, height, seg);
        make = [&] { return makeCylinder(radius, height, seg); };
    } else if (kind == "sphere") {
        key = fmt::format("sphere|{}|{}", radius, seg);
        make = [&] { return makeSphere(radius, seg); };
    } else if (kind == "capsule") {
        key = fmt::format("capsule|{}|{}|{}", radius, height, seg);
        make = [&] { return makeCapsule(radius, height, seg); };
    } else if (kind == "plane") {
        // A plane lies flat, so it takes its width and depth from x and z; y is left out of the
        // key too, and planes that differ only in y share one mesh.
        key = fmt::format("plane|{}|{}", size.x, size.z);
        make = [&] { return makePlane(Vec2(size.x, size.z)); };
    } else if (kind == "tube") {
        if (path.size() % 3 != 0) {
            fail(fmt::format("{}: MeshFilter.path: {} numbers is no list of points (3 numbers each)", where, path.size()));
            return;
        }
        std::vector<Vec3> points;
        // Three numbers make one point, so 6 numbers give 2 points. An empty path passes the test
        // above and fails further down for having no triangles.
        for (size_t i = 0; i + 2 < path.size(); i += 3) points.emplace_back(path[i], path[i + 1], path[i + 2]);
        key = fmt::format("tube|{}|{}|{}", radius, seg, fmt::join(path, ","));
        make = [points = std::move(points), this, seg] { return makeTube(points, radius, seg); };
    } else {
        fail(fmt::format("{}: MeshFilter.shape: unknown shape \"{}\" (box, cylinder, sphere, capsule, plane, tube)", where, shape));
        return;
    }
    if ((mesh_ = cached(key))) return;
    std::shared_ptr<MeshData> made = make();
    // makeTube() returns no indices when fewer than two points differ. Testing before remember()
    // keeps that empty mesh out of the cache, where another filter would take it for a good one.
    if (made->indices.empty()) {
        fail(fmt::format("{}: MeshFilter.path: a tube needs at least two distinct points", where));
        return;
    }
    remember(key, made);
    mesh_ = std::move(made);
}

} // namespace fl
