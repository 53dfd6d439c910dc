#include "kivo-internal/event/jsonpath_subscription.h"

#include "kivo-common/overloaded.h"

#include <algorithm>

namespace kivo {

StepSelector StepSelector::from(const jsonpath::ast::Selector& selector) {
    using jsonpath::ast::Selector;
    return std::visit(Overloaded{
                          [](const Selector::Name& n) {
                              return StepSelector{Key{std::make_shared<const std::string>(n.name)}};
                          },
                          [](const Selector::Index& i) {
                              return i.index >= 0 ? StepSelector{Index{std::size_t(i.index)}}
                                                  : StepSelector{Any{}};
                          },
                          [](const auto&) { return StepSelector{Any{}}; },
                      },
                      selector.v);
}

PathElem PathElem::from(const event::Index& index) {
    if (const auto* k = index.as_key()) {
        return PathElem{Key{k->key.to_string()}};
    }
    if (const auto* s = index.as_seq()) {
        return PathElem{Index{s->pos}};
    }
    return PathElem{Node{}};
}

std::vector<JsonPathStep> JsonPathStep::from_query(const jsonpath::ast::Query& query) {
    using jsonpath::ast::Segment;
    std::vector<JsonPathStep> steps;
    for (const Segment* seg = &query.segment; seg->kind != Segment::Kind::Root; seg = seg->prev.get()) {
        JsonPathStep step;
        step.descendant = seg->kind == Segment::Kind::Descendant;
        for (const jsonpath::ast::Selector& sel : seg->selectors) {
            step.selectors.push_back(StepSelector::from(sel));
        }
        steps.push_back(std::move(step));
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

namespace {

bool jsonpath_selector_matches(const StepSelector& sel, const PathElem& elem) {
    if (std::holds_alternative<StepSelector::Any>(sel.v)) {
        return true;
    }
    if (const auto* key = std::get_if<StepSelector::Key>(&sel.v)) {
        const auto* k = std::get_if<PathElem::Key>(&elem.v);
        return k != nullptr && k->key == *key->key;
    }
    const auto& index = std::get<StepSelector::Index>(sel.v);
    const auto* i = std::get_if<PathElem::Index>(&elem.v);
    return i != nullptr && (!i->index || *i->index == index.index);
}

} // namespace

std::vector<std::size_t> JsonPathStep::run(const std::vector<JsonPathStep>& steps,
                                           const std::vector<PathElem>& path) {
    std::vector<std::size_t> states{0};
    std::vector<std::size_t> next;
    for (const PathElem& elem : path) {
        next.clear();
        for (const std::size_t s : states) {
            if (s == steps.size()) {
                next.push_back(s);
                continue;
            }
            const JsonPathStep& step = steps[s];
            if (step.descendant) {
                next.push_back(s);
            }
            if (std::any_of(step.selectors.begin(), step.selectors.end(),
                            [&](const StepSelector& sel) { return jsonpath_selector_matches(sel, elem); })) {
                next.push_back(s + 1);
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        if (next.empty()) {
            return {};
        }
        std::swap(states, next);
    }
    return states;
}

void JsonPathSubscription::on_event(const DiffEvent& event) const {
    const std::vector<JsonPathStep>& all = *steps;
    auto fire = [&] { (*callback)(); };
    for (const ContainerDiffEvent* d : event.events) {
        if (all.empty()) {
            return fire();
        }
        std::vector<PathElem> path;
        path.reserve(d->path.size() + 1);
        for (const auto& [id, index] : d->path) {
            path.push_back(PathElem::from(index));
        }
        const std::vector<std::size_t> states = JsonPathStep::run(all, path);
        if (!states.empty() && states.back() == all.size()) {
            return fire();
        }
        auto child_reaches = [&](PathElem child) {
            path.push_back(std::move(child));
            const bool reaches = !JsonPathStep::run(all, path).empty();
            path.pop_back();
            return reaches;
        };
        if (const auto* map = std::get_if<ResolvedMapDelta>(&d->diff.v)) {
            if (states.empty()) {
                continue;
            }
            const bool any_reached = std::any_of(states.begin(), states.end(), [&](std::size_t s) {
                return s >= 1 && std::any_of(all[s - 1].selectors.begin(), all[s - 1].selectors.end(),
                                             [](const StepSelector& sel) {
                                                 return std::holds_alternative<StepSelector::Any>(sel.v);
                                             });
            });
            for (const auto& [key, value] : map->updated) {
                if (any_reached || child_reaches(PathElem{PathElem::Key{key.to_string()}})) {
                    return fire();
                }
            }
            continue;
        }
        const bool is_text = std::holds_alternative<StyledTextDiff>(d->diff.v) ||
                             std::holds_alternative<TextDeltaRope>(d->diff.v);
        if (is_text) {
            continue;
        }
        if (child_reaches(PathElem{PathElem::Index{std::nullopt}})) {
            return fire();
        }
    }
}

} // namespace kivo
