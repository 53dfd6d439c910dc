#include "kivo-ffi/value.h"

#include "kivo-common/overloaded.h"

namespace kivo::ffi {

ContainerID ContainerID::from(const kivo::ContainerID& id) {
    if (const auto* root = id.as_root()) {
        return Root{root->name.to_string(), root->container_type};
    }
    const auto* normal = id.as_normal();
    return Normal{normal->peer, normal->counter, normal->container_type};
}

kivo::ContainerID ContainerID::to_kivo() const {
    return std::visit(
        Overloaded{
            [](const Root& r) { return kivo::ContainerID::new_root(r.name, r.container_type); },
            [](const Normal& n) {
                return kivo::ContainerID(kivo::ContainerID::Normal{n.peer, n.counter, n.container_type});
            },
        },
        v);
}

ContainerType ContainerID::container_type() const {
    return std::visit([](const auto& c) { return c.container_type; }, v);
}

KivoValue KivoValue::from(const kivo::KivoValue& value) {
    return std::visit(Overloaded{
                          [](const kivo::Null&) { return KivoValue(); },
                          [](bool b) { return KivoValue(b); },
                          [](double d) { return KivoValue(d); },
                          [](std::int64_t i) { return KivoValue(i); },
                          [](const kivo::KivoBinaryValue& b) { return KivoValue(Binary(b.get())); },
                          [](const kivo::KivoStringValue& s) { return KivoValue(s.get()); },
                          [](const kivo::KivoListValue& l) {
                              List out;
                              out.reserve(l.size());
                              for (const kivo::KivoValue& e : l.get()) {
                                  out.push_back(from(e));
                              }
                              return KivoValue(std::move(out));
                          },
                          [](const kivo::KivoMapValue& m) {
                              Map out;
                              out.reserve(m.size());
                              for (const auto& [k, e] : m.get()) {
                                  out.emplace(k, from(e));
                              }
                              return KivoValue(std::move(out));
                          },
                          [](const kivo::ContainerID& id) { return KivoValue(ContainerID::from(id)); },
                      },
                      value.variant());
}

kivo::KivoValue KivoValue::to_kivo() const& {
    return KivoValue(*this).to_kivo();
}

kivo::KivoValue KivoValue::to_kivo() && {
    return std::visit(Overloaded{
                          [](Null&) { return kivo::KivoValue(); },
                          [](bool b) { return kivo::KivoValue(b); },
                          [](double d) { return kivo::KivoValue(d); },
                          [](std::int64_t i) { return kivo::KivoValue(i); },
                          [](Binary& b) { return kivo::KivoValue(kivo::KivoBinaryValue(std::move(b))); },
                          [](std::string& s) { return kivo::KivoValue(kivo::KivoStringValue(std::move(s))); },
                          [](List& l) {
                              std::vector<kivo::KivoValue> out;
                              out.reserve(l.size());
                              for (KivoValue& e : l) {
                                  out.push_back(std::move(e).to_kivo());
                              }
                              return kivo::KivoValue(kivo::KivoListValue(std::move(out)));
                          },
                          [](Map& m) {
                              kivo::KivoMapValue::Map out;
                              out.reserve(m.size());
                              for (auto& [k, e] : m) {
                                  out.emplace(k, std::move(e).to_kivo());
                              }
                              return kivo::KivoValue(kivo::KivoMapValue(std::move(out)));
                          },
                          [](ContainerID& id) { return kivo::KivoValue(id.to_kivo()); },
                      },
                      v);
}

Index Index::from(const kivo::event::Index& index) {
    if (const auto* key = index.as_key()) {
        return Key{key->key.to_string()};
    }
    if (const auto* seq = index.as_seq()) {
        return Seq{static_cast<std::uint32_t>(seq->pos)};
    }
    return Node{index.as_node()->node};
}

kivo::event::Index Index::to_kivo() const {
    return std::visit(
        Overloaded{
            [](const Key& k) { return kivo::event::Index(kivo::event::Index::Key{k.key}); },
            [](const Seq& s) { return kivo::event::Index(kivo::event::Index::Seq{std::size_t{s.index}}); },
            [](const Node& n) { return kivo::event::Index(kivo::event::Index::Node{n.target}); },
        },
        v);
}

std::vector<kivo::event::Index> to_kivo_path(const std::vector<Index>& path) {
    std::vector<kivo::event::Index> out;
    out.reserve(path.size());
    for (const Index& step : path) {
        out.push_back(step.to_kivo());
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const KivoValue& v) {
    return os << KivoValue(v).to_kivo().debug_string();
}

std::ostream& operator<<(std::ostream& os, const ContainerID& id) {
    return os << id.to_kivo().to_string();
}

} // namespace kivo::ffi
