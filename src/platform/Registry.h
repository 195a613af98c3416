#pragma once
// The component registry: for every component class, its designer fields (name, type, default) and its
// public operations by name. The scene loader, delayed calls, UI bindings, timeline signals and the
// headless runner all reach components through it.
//
// One registration per class, in its .cpp file:
//
//     void BombRig::reflect(fl::ClassBuilder<BombRig>& c) {
//         c.field("BombId", &BombRig::BombId).field("BombTimer", &BombRig::BombTimer)
//          .op("BombDefused", &BombRig::BombDefused).op("ChangeTool", &BombRig::ChangeTool);
//     }
//     FL_REGISTER_COMPONENT(BombRig)

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/Math.h"
#include "platform/Ref.h"

namespace fl {

enum class FieldType {
    Bool, Int, Float, String, Vector3, ColorRGBA, Object, Component, Asset, LayerMask,
    IntList, FloatList, StringList, ObjectList, ComponentList,
};
const char* fieldTypeName(FieldType type);

// A field or argument value as the registry moves it around. ValueCodec.h reads one from JSON (scene
// files, timelines) or from text (play scripts, UI bindings).
using Value = std::variant<std::monostate, bool, int, float, std::string, Vec3, Color, ObjectRef, AnyRef, AssetPath,
                           LayerMask, std::vector<int>, std::vector<float>, std::vector<std::string>,
                           std::vector<ObjectRef>, std::vector<AnyRef>>;

// A value as text: numbers in the default decimal form, bools as true/false, vectors as "(x, y, z)",
// references as the object's path or "null".
std::string valueText(const Value& value);

struct FieldInfo {
    std::string name;
    FieldType type = FieldType::Int;
    Value defaultValue;
    // For Component and ComponentList fields: the class the referenced component must be (or derive from).
    std::type_index target = typeid(void);
    std::function<bool(const fl::Component*)> accepts;
    std::function<Value(const fl::Component&)> get;
    // Returns false when the value has the wrong type or a referenced component is of the wrong class.
    std::function<bool(fl::Component&, const Value&)> set;
};

enum class ArgType { None, Bool, Int, Float, String };
const char* argTypeName(ArgType type);

struct OperationInfo {
    std::string name;
    ArgType arg = ArgType::None;
    std::function<void(fl::Component&, const Value&)> call;
};

struct ComponentClass {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<fl::Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;

    const FieldInfo* field(std::string_view fieldName) const;
    const OperationInfo* operation(std::string_view opName) const;
};

class Registry {
public:
    static Registry& global();

    const ComponentClass* find(std::string_view name) const;
    const ComponentClass* find(std::type_index type) const;
    template <typename T>
    const ComponentClass* find() const { return find(std::type_index(typeid(T))); }
    std::vector<const ComponentClass*> classes() const;

    // Registers T under `name`; `reflect` declares its fields and operations. Returns true (for static init).
    template <typename T, typename Reflect>
    bool add(std::string name, Reflect reflect);

private:
    ComponentClass& insert(std::string name, std::type_index type);
    std::map<std::string, std::unique_ptr<ComponentClass>, std::less<>> byName_;
    std::map<std::type_index, ComponentClass*> byType_;
};

namespace detail {
template <typename F> struct FieldTraits;
template <> struct FieldTraits<bool> { static constexpr FieldType type = FieldType::Bool; };
template <> struct FieldTraits<int> { static constexpr FieldType type = FieldType::Int; };
template <> struct FieldTraits<float> { static constexpr FieldType type = FieldType::Float; };
template <> struct FieldTraits<std::string> { static constexpr FieldType type = FieldType::String; };
template <> struct FieldTraits<Vec3> { static constexpr FieldType type = FieldType::Vector3; };
template <> struct FieldTraits<Color> { static constexpr FieldType type = FieldType::ColorRGBA; };
template <> struct FieldTraits<ObjectRef> { static constexpr FieldType type = FieldType::Object; };
template <> struct FieldTraits<AssetPath> { static constexpr FieldType type = FieldType::Asset; };
template <> struct FieldTraits<LayerMask> { static constexpr FieldType type = FieldType::LayerMask; };
template <> struct FieldTraits<std::vector<int>> { static constexpr FieldType type = FieldType::IntList; };
template <> struct FieldTraits<std::vector<float>> { static constexpr FieldType type = FieldType::FloatList; };
template <> struct FieldTraits<std::vector<std::string>> { static constexpr FieldType type = FieldType::StringList; };
template <> struct FieldTraits<std::vector<ObjectRef>> { static constexpr FieldType type = FieldType::ObjectList; };

template <typename A> struct ArgTraits;
template <> struct ArgTraits<bool> { static constexpr ArgType type = ArgType::Bool; };
template <> struct ArgTraits<int> { static constexpr ArgType type = ArgType::Int; };
template <> struct ArgTraits<float> { static constexpr ArgType type = ArgType::Float; };
template <> struct ArgTraits<std::string> { static constexpr ArgType type = ArgType::String; };
template <> struct ArgTraits<const std::string&> { static constexpr ArgType type = ArgType::String; };
template <> struct ArgTraits<std::string_view> { static constexpr ArgType type = ArgType::String; };

template <typename T> struct IsRef : std::false_type {};
template <typename T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };
template <typename T> struct IsRefList : std::false_type {};
template <typename T> struct IsRefList<std::vector<Ref<T>>> : std::true_type { using Target = T; };
} // namespace detail

template <typename T>
class ClassBuilder {
public:
    explicit ClassBuilder(ComponentClass& cls) : cls_(cls) {}

    // A designer field backed by a data member; its default is the member's value in a new T.
    template <typename F>
    ClassBuilder& field(std::string name, F T::*member) {
        FieldInfo f;
        f.name = std::move(name);
        if constexpr (detail::IsRef<F>::value) {
            using Target = typename detail::IsRef<F>::Target;
            f.type = FieldType::Component;
            f.target = typeid(Target);
            f.accepts = [](const fl::Component* c) { return dynamic_cast<const Target*>(c) != nullptr; };
            f.defaultValue = AnyRef();
            f.get = [member](const fl::Component& c) -> Value { return (static_cast<const T&>(c).*member).any(); };
            f.set = [member](fl::Component& c, const Value& v) {
                auto* r = std::get_if<AnyRef>(&v);
                if (!r) return false;
                auto* target = r->get();
                if (target && !dynamic_cast<Target*>(target)) return false;
                static_cast<T&>(c).*member = target ? Ref<Target>(dynamic_cast<Target*>(target)) : Ref<Target>();
                return true;
            };
        } else if constexpr (detail::IsRefList<F>::value) {
            using Target = typename detail::IsRefList<F>::Target;
            f.type = FieldType::ComponentList;
            f.target = typeid(Target);
            f.accepts = [](const fl::Component* c) { return dynamic_cast<const Target*>(c) != nullptr; };
            f.defaultValue = std::vector<AnyRef>();
            f.get = [member](const fl::Component& c) -> Value {
                std::vector<AnyRef> out;
                for (auto& r : static_cast<const T&>(c).*member) out.push_back(r.any());
                return out;
            };
            f.set = [member](fl::Component& c, const Value& v) {
                auto* list = std::get_if<std::vector<AnyRef>>(&v);
                if (!list) return false;
                std::vector<Ref<Target>> out;
                for (auto& r : *list) {
                    auto* target = r.get();
                    if (target && !dynamic_cast<Target*>(target)) return false;
                    out.push_back(target ? Ref<Target>(dynamic_cast<Target*>(target)) : Ref<Target>());
                }
                static_cast<T&>(c).*member = std::move(out);
                return true;
            };
        } else {
            f.type = detail::FieldTraits<F>::type;
            f.defaultValue = Value(T().*member);
            f.get = [member](const fl::Component& c) -> Value { return Value(static_cast<const T&>(c).*member); };
            f.set = [member](fl::Component& c, const Value& v) {
                auto* x = std::get_if<F>(&v);
                if (!x) return false;
                static_cast<T&>(c).*member = *x;
                return true;
            };
        }
        cls_.fields.push_back(std::move(f));
        return *this;
    }

    // A designer field backed by a member of a struct member (`outer.*inner`), for classes that keep a
    // group of fields together; plain value types only.
    template <typename S, typename F>
    ClassBuilder& field(std::string name, S T::*outer, F S::*inner) {
        FieldInfo f;
        f.name = std::move(name);
        f.type = detail::FieldTraits<F>::type;
        f.defaultValue = Value(T().*outer.*inner);
        f.get = [outer, inner](const fl::Component& c) -> Value { return Value(static_cast<const T&>(c).*outer.*inner); };
        f.set = [outer, inner](fl::Component& c, const Value& v) {
            auto* x = std::get_if<F>(&v);
            if (!x) return false;
            static_cast<T&>(c).*outer.*inner = *x;
            return true;
        };
        cls_.fields.push_back(std::move(f));
        return *this;
    }

    // A public operation with no argument.
    template <typename R>
    ClassBuilder& op(std::string name, R (T::*fn)()) {
        cls_.operations.push_back({std::move(name), ArgType::None,
                                   [fn](fl::Component& c, const Value&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    // A public operation with one bool, int, float or string argument.
    template <typename R, typename A>
    ClassBuilder& op(std::string name, R (T::*fn)(A)) {
        using Plain = std::remove_cvref_t<A>;
        using Stored = std::conditional_t<std::is_same_v<Plain, std::string_view>, std::string, Plain>;
        cls_.operations.push_back({std::move(name), detail::ArgTraits<A>::type, [fn](fl::Component& c, const Value& v) {
                                       if (auto* x = std::get_if<Stored>(&v)) (static_cast<T&>(c).*fn)(*x);
                                   }});
        return *this;
    }

private:
    ComponentClass& cls_;
};

template <typename T, typename Reflect>
bool Registry::add(std::string name, Reflect reflect) {
    ComponentClass& cls = insert(std::move(name), typeid(T));
    cls.create = [] { return std::unique_ptr<fl::Component>(new T()); };
    ClassBuilder<T> builder(cls);
    reflect(builder);
    return true;
}

} // namespace fl

// Registers a component class that has `static void reflect(fl::ClassBuilder<Type>&)`, under its C++ name.
#define FL_REGISTER_COMPONENT(Type)                                                                                \
    [[maybe_unused]] static const bool flRegistered_##Type =                                                       \
        ::fl::Registry::global().add<Type>(#Type, [](::fl::ClassBuilder<Type>& c) { Type::reflect(c); })
