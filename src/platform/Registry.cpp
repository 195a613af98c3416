/*
 * Keeps the table of component classes and turns field values into text. Registry::add in the
 * header calls insert, which stores an entry holding just a name and a type, then fills in its
 * factory, fields and operations through a ClassBuilder. From then on the entry is found by name
 * or by C++ type, and its fields and operations by their own names. Lookups that match nothing
 * return nullptr, while a repeated registration ends the process.
 */
#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>

#include "platform/GameObject.h"
#include "platform/Log.h"

namespace fl {

const char* fieldTypeName(FieldType type) {
    switch (type) {
    case FieldType::Bool: return "bool";
    case FieldType::Int: return "int";
    case FieldType::Float: return "float";
    case FieldType::String: return "string";
    case FieldType::Vector3: return "vector of 3 numbers";
    case FieldType::ColorRGBA: return "colour of 3 or 4 numbers";
    case FieldType::Object: return "object reference";
    case FieldType::Component: return "component reference";
    case FieldType::Asset: return "asset path";
    case FieldType::LayerMask: return "layer mask";
    case FieldType::IntList: return "list of ints";
    case FieldType::FloatList: return "list of floats";
    case FieldType::StringList: return "list of strings";
    case FieldType::ObjectList: return "list of object references";
    case FieldType::ComponentList: return "list of component references";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new enumerator lacks a name here.
    return "?";
}

const char* argTypeName(ArgType type) {
    switch (type) {
    case ArgType::None: return "no argument";
    case ArgType::Bool: return "bool";
    case ArgType::Int: return "int";
    case ArgType::Float: return "float";
    case ArgType::String: return "string";
    }
    return "?";
}

namespace {
std::string refText(const GameObject* o) { return o ? o->path() : "null"; }

// Wraps each element in a Value and hands it back to valueText, so elements read as they would
// alone: the ints 1 and 2 give "[1, 2]", an empty list "[]". Strings are not quoted.
template <typename T>
std::string listText(const std::vector<T>& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += valueText(Value(list[i]));
    }
    return out + "]";
}
} // namespace

// Every alternative of Value needs an overload in the visitor. An unset value gives empty text,
// not "null".
std::string valueText(const Value& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return ""; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int i) const { return toText(i); }
        std::string operator()(float f) const { return toText(f); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Vec3& v) const {
            return "(" + toText(v.x) + ", " + toText(v.y) + ", " + toText(v.z) + ")";
        }
        std::string operator()(const Color& c) const {
            return "(" + toText(c.r) + ", " + toText(c.g) + ", " + toText(c.b) + ", " + toText(c.a) + ")";
        }
        std::string operator()(const ObjectRef& r) const { return refText(r.get()); }
        // Prints the path of the owning object, so two components on one object read the same.
        std::string operator()(const AnyRef& r) const {
            Component* c = r.get();
            return c ? refText(&c->gameObject()) : "null";
        }
        std::string operator()(const AssetPath& a) const { return a.path; }
        std::string operator()(const LayerMask& m) const { return toText(static_cast<long long>(m.bits)); }
        std::string operator()(const std::vector<int>& l) const { return listText(l); }
        std::string operator()(const std::vector<float>& l) const { return listText(l); }
        std::string operator()(const std::vector<std::string>& l) const { return listText(l); }
        std::string operator()(const std::vector<ObjectRef>& l) const { return listText(l); }
        std::string operator()(const std::vector<AnyRef>& l) const { return listText(l); }
    };
    return std::visit(Visitor{}, value);
}

// The pointer points into the fields vector, so adding another field may invalidate it. If a name
// occurs twice, the first wins.
const FieldInfo* ComponentClass::field(std::string_view fieldName) const {
    for (auto& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

const OperationInfo* ComponentClass::operation(std::string_view opName) const {
    for (auto& o : operations)
        if (o.name == opName) return &o;
    return nullptr;
}

// Built on the first call, so static registrations in different source files can run in any order.
Registry& Registry::global() {
    static Registry registry;
    return registry;
}

const ComponentClass* Registry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

// Matches the exact class only; a base class does not find its subclasses.
const ComponentClass* Registry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// Comes out sorted by name, whatever the registration order.
std::vector<const ComponentClass*> Registry::classes() const {
    std::vector<const ComponentClass*> out;
    for (auto& [name, cls] : byName_) out.push_back(cls.get());
    return out;
}

ComponentClass& Registry::insert(std::string name, std::type_index type) {
    if (byName_.count(name) || byType_.count(type)) {
        // Two classes under one name would make scene files ambiguous: a build mistake, not bad data.
        std::fprintf(stderr, "fuselab: component class %s registered twice\n", name.c_str());
        std::abort();
    }
    auto cls = std::make_unique<ComponentClass>();
    cls->name = name;
    cls->type = type;
    // Taken before cls is moved into byName_, which owns the entry. The object itself stays put on
    // the heap, so this reference and the raw pointer in byType_ remain valid.
    ComponentClass& ref = *cls;
    byType_.emplace(type, cls.get());
    byName_.emplace(std::move(name), std::move(cls));
    return ref;
}

} // namespace fl
