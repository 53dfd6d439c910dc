#include "VornCore/Document/WritingRecordJSON.h"

#include "VornCore/Ink/StrokePayload.h"

#include <nlohmann/json.hpp>

namespace vorn::WritingRecordJSON {

using json = nlohmann::json;

namespace {

bool isArrayOfObjects(const json* v) {
    if (!v || !v->is_array())
        return false;
    for (const json& e : *v)
        if (!e.is_object())
            return false;
    return true;
}

const json* entry(const json* object, const std::string& key) {
    if (!object || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

const json* objectEntry(const json* object, const std::string& key) {
    const json* v = entry(object, key);
    return v && v->is_object() ? v : nullptr;
}

const json* strokeWithID(const json& strokes, const std::string& id) {
    for (const json& s : strokes) {
        const json* sid = entry(&s, "id");
        if (sid && sid->is_string() && sid->get_ref<const std::string&>() == id)
            return &s;
    }
    return nullptr;
}

json mergedPoint(std::size_t i, const json& q, const json& stored, const json& previous) {
    if (i >= stored.size() || i >= previous.size())
        return q;
    const json* t = entry(&q, "tMs");
    if (!t || !t->is_number())
        return q;
    const json* pt = entry(&previous[i], "tMs");
    const json* st = entry(&stored[i], "tMs");
    if (pt && pt->is_number() && st && st->is_number() && deepEqual(*pt, *t) && deepEqual(*st, *t))
        return merging(stored[i], &previous[i], q, StrokePointPayload::knownFields());
    return q;
}

json mergedStroke(const json& c, const json& stored, const json& previous) {
    const json* id = entry(&c, "id");
    if (!id || !id->is_string())
        return c;
    const json* s = strokeWithID(stored, id->get_ref<const std::string&>());
    if (!s)
        return c;
    const json* p = strokeWithID(previous, id->get_ref<const std::string&>());
    json m = merging(*s, p, c, StrokePayload::knownFields());

    if (const json* cc = objectEntry(&c, "color"); cc && objectEntry(s, "color"))
        m["color"] =
            merging(*objectEntry(s, "color"), objectEntry(p, "color"), *cc, RGBAPayload::knownFields());

    const json* cp = entry(&c, "points");
    const json* sp = entry(s, "points");
    const json* pp = entry(p, "points");
    if (isArrayOfObjects(cp) && isArrayOfObjects(sp) && p && isArrayOfObjects(pp)) {
        json points = json::array();
        for (std::size_t i = 0; i < cp->size(); ++i)
            points.push_back(mergedPoint(i, (*cp)[i], *sp, *pp));
        m["points"] = std::move(points);
    }
    return m;
}

json mergedInk(const json& stored, const json& previous, const json& current) {
    json out = json::array();
    for (const json& c : current)
        out.push_back(mergedStroke(c, stored, previous));
    return out;
}

} // namespace

bool deepEqual(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) {
        if (a.is_number_float() || b.is_number_float())
            return a.get<double>() == b.get<double>();
        if (a.is_number_unsigned() && b.is_number_unsigned())
            return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        if (a.is_number_unsigned() || b.is_number_unsigned()) {
            const json& u = a.is_number_unsigned() ? a : b;
            const json& s = a.is_number_unsigned() ? b : a;
            const auto sv = s.get<std::int64_t>();
            return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
        }
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !deepEqual(*it, *other))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!deepEqual(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

json merging(const json& stored, const json* previous, const json& current,
             const QSet<QString>& knownFields) {
    json result = stored.is_object() ? stored : json::object();
    if (previous && !previous->is_object())
        previous = nullptr;
    for (const QString& field : knownFields) {
        const std::string key = field.toStdString();
        const json* c = entry(&current, key);
        if (!c) {
            result.erase(key);
            continue;
        }
        const json* p = entry(previous, key);
        const json* s = entry(&stored, key);
        if (p && s && deepEqual(*p, *c))
            continue;
        if (key == "sourceInk" && isArrayOfObjects(c)) {
            const json empty = json::array();
            result[key] = mergedInk(isArrayOfObjects(s) ? *s : empty, isArrayOfObjects(p) ? *p : empty, *c);
            continue;
        }
        if ((key == "position" || key == "bounds") && s && s->is_object() && c->is_object()) {
            json m = *s;
            if (p && p->is_object()) {
                for (auto it = p->begin(); it != p->end(); ++it)
                    if (!c->contains(it.key()))
                        m.erase(it.key());
            }
            for (auto it = c->begin(); it != c->end(); ++it)
                m[it.key()] = *it;
            result[key] = std::move(m);
            continue;
        }
        result[key] = *c;
    }
    return result;
}

} // namespace vorn::WritingRecordJSON
