#pragma once

// Table-driven property access shared by the controls: each control declares one array of
// entries (id, kind, put, get) over its model; current-element properties select the element
// of a family (a std::vector in the model) that the following element writes address.

#include "instruments/propertyvalue.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace instruments::detail {

template <typename Model> struct PropertyEntry
{
    int id;
    ValueKind kind;
    void (*put)(Model &, const PropertyValue &); // null: read-only
    PropertyValue (*get)(const Model &); // null: write-only
};

template <typename M> struct MemberOf;
template <typename C, typename T> struct MemberOf<T C::*>
{
    using Class = C;
    using Type = T;
};
template <auto Member> using ClassOf = typename MemberOf<decltype(Member)>::Class;
template <auto Member> using TypeOf = typename MemberOf<decltype(Member)>::Type;

template <typename T> T convertTo(const PropertyValue &v);
template <> inline double convertTo<double>(const PropertyValue &v)
{
    return toDouble(v);
}
template <> inline bool convertTo<bool>(const PropertyValue &v)
{
    return toBool(v);
}
template <> inline std::int16_t convertTo<std::int16_t>(const PropertyValue &v)
{
    return toShort(v);
}
template <> inline std::int32_t convertTo<std::int32_t>(const PropertyValue &v)
{
    return toInt(v);
}
template <> inline std::uint32_t convertTo<std::uint32_t>(const PropertyValue &v)
{
    return static_cast<std::uint32_t>(toInt(v));
}
template <> inline QString convertTo<QString>(const PropertyValue &v)
{
    return toText(v);
}
template <> inline QImage convertTo<QImage>(const PropertyValue &v)
{
    return toPicture(v);
}

template <typename T> PropertyValue convertFrom(const T &v, ValueKind kind)
{
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QImage>) {
        return PropertyValue(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return boolValue(v);
    } else {
        switch (kind) {
        case ValueKind::Short:
            return shortValue(static_cast<int>(v));
        case ValueKind::Int:
            return intValue(static_cast<std::int32_t>(v));
        default:
            return doubleValue(static_cast<double>(v));
        }
    }
}

template <typename Vec> auto &elementAt(Vec &vec, int index)
{
    if (index < 0 || index >= static_cast<int>(vec.size()))
        throw PropertyError("current element " + std::to_string(index) + " does not exist");
    return vec[static_cast<std::size_t>(index)];
}

// A plain field of the model.
template <auto Field> void putField(ClassOf<Field> &m, const PropertyValue &v)
{
    m.*Field = convertTo<TypeOf<Field>>(v);
}
template <auto Field, ValueKind K> PropertyValue getField(const ClassOf<Field> &m)
{
    return convertFrom(m.*Field, K);
}
template <auto Field, ValueKind K> constexpr PropertyEntry<ClassOf<Field>> field(int id)
{
    return { id, K, &putField<Field>, &getField<Field, K> };
}

// A field of the current element of a family.
template <auto Vec, auto Cur, auto Field> void putElement(ClassOf<Vec> &m, const PropertyValue &v)
{
    auto converted = convertTo<TypeOf<Field>>(v);
    elementAt(m.*Vec, m.*Cur).*Field = std::move(converted);
}
template <auto Vec, auto Cur, auto Field, ValueKind K>
PropertyValue getElement(const ClassOf<Vec> &m)
{
    return convertFrom(elementAt(m.*Vec, m.*Cur).*Field, K);
}
template <auto Vec, auto Cur, auto Field, ValueKind K>
constexpr PropertyEntry<ClassOf<Vec>> element(int id)
{
    return { id, K, &putElement<Vec, Cur, Field>, &getElement<Vec, Cur, Field, K> };
}

// The current-element index of a family; only existing elements can be selected.
template <auto Vec, auto Cur> void putIndex(ClassOf<Vec> &m, const PropertyValue &v)
{
    const int index = toShort(v);
    elementAt(m.*Vec, index);
    m.*Cur = index;
}
template <auto Vec, auto Cur> PropertyValue getIndex(const ClassOf<Vec> &m)
{
    return shortValue(m.*Cur);
}
template <auto Vec, auto Cur> constexpr PropertyEntry<ClassOf<Vec>> index(int id)
{
    return { id, ValueKind::Short, &putIndex<Vec, Cur>, &getIndex<Vec, Cur> };
}

template <auto Vec> PropertyValue getCount(const ClassOf<Vec> &m)
{
    return shortValue(static_cast<int>((m.*Vec).size()));
}
template <auto Vec> constexpr PropertyEntry<ClassOf<Vec>> count(int id)
{
    return { id, ValueKind::Short, nullptr, &getCount<Vec> };
}

template <typename Model>
const PropertyEntry<Model> &findEntry(std::span<const PropertyEntry<Model>> table, int id)
{
    const auto it
        = std::find_if(table.begin(), table.end(), [id](const auto &e) { return e.id == id; });
    if (it == table.end())
        throw PropertyError("unknown property " + std::to_string(id));
    return *it;
}

// Two readings of one property hold the same value. A picture loaded again from the same file is
// the same picture: comparing its pixels costs far less than drawing it scaled again.
inline bool sameValue(const PropertyValue &a, const PropertyValue &b)
{
    if (a.index() != b.index())
        return false;
    if (const auto *picture = std::get_if<QImage>(&a)) {
        const QImage &other = std::get<QImage>(b);
        return picture->cacheKey() == other.cacheKey() || *picture == other;
    }
    return a == b;
}

// Writes the property; true when its value changed (or cannot be read back to tell), so the
// caller repaints only when the look may differ.
template <typename Model>
bool putFromTable(
    std::span<const PropertyEntry<Model>> table, Model &m, int id, const PropertyValue &v)
{
    const auto &entry = findEntry(table, id);
    if (!entry.put)
        throw PropertyError("property " + std::to_string(id) + " is read-only");
    if (!entry.get) {
        entry.put(m, v);
        return true;
    }
    const PropertyValue before = entry.get(m);
    entry.put(m, v);
    return !sameValue(before, entry.get(m));
}

template <typename Model>
PropertyValue getFromTable(std::span<const PropertyEntry<Model>> table, const Model &m, int id)
{
    const auto &entry = findEntry(table, id);
    if (!entry.get)
        throw PropertyError("property " + std::to_string(id) + " cannot be read");
    return entry.get(m);
}

} // namespace instruments::detail
