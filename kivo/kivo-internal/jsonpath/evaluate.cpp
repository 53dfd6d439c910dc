#include "kivo-internal/jsonpath/evaluate.h"

#include "kivo-common/overloaded.h"
#include "kivo-internal/jsonpath/parser.h"
#include "kivo-internal/path_value_access.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <variant>

namespace kivo::jsonpath {

namespace {

using ast::ComparisonOperator;
using ast::Segment;
using ast::Selector;
using FE = ast::FilterExpression;
using Nodes = std::vector<ValueOrHandler>;

// What a filter expression evaluates to: a truth, one value, or nodes.
using FilterValue = std::variant<bool, KivoValue, Nodes>;

constexpr double kEvalEpsilon = 2.220446049250313e-16;

// The root of the segment evaluation in progress, with an identity for the
// root-query cache.
struct EvalRoot {
    const PathValue& value;
    std::uint64_t generation;
};

KivoValue eval_value_of(const ValueOrHandler& node) {
    if (const KivoValue* v = node.as_value()) {
        return *v;
    }
    return node.as_handler()->get_value();
}

bool eval_truth(const FilterValue& f) {
    return std::visit(Overloaded{
                          [](bool b) { return b; },
                          [](const Nodes& n) { return !n.empty(); },
                          [](const KivoValue& v) {
                              switch (v.kind()) {
                              case KivoValue::Kind::Bool:
                                  return *v.as_bool();
                              case KivoValue::Kind::Double:
                                  return *v.as_double() != 0 && !std::isnan(*v.as_double());
                              case KivoValue::Kind::I64:
                                  return *v.as_i64() != 0;
                              case KivoValue::Kind::String:
                                  return v.as_string()->size() > 0;
                              case KivoValue::Kind::List:
                                  return !v.as_list()->empty();
                              case KivoValue::Kind::Map:
                                  return !v.as_map()->empty();
                              default:
                                  return false;
                              }
                          },
                      },
                      f);
}

std::optional<double> eval_number(const KivoValue& v) {
    if (const double* d = v.as_double()) {
        return *d;
    }
    if (const std::int64_t* i = v.as_i64()) {
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

bool eval_compare_values(const KivoValue& x, ComparisonOperator op, const KivoValue& y);

// The four orderings over one kind; equality is the caller's.
template <class T>
bool eval_order(const T& a, ComparisonOperator op, const T& b) {
    switch (op) {
    case ComparisonOperator::Lt:
        return a < b;
    case ComparisonOperator::Le:
        return a <= b;
    case ComparisonOperator::Gt:
        return a > b;
    case ComparisonOperator::Ge:
        return a >= b;
    default:
        return false;
    }
}

bool eval_equal(const KivoValue& x, const KivoValue& y) {
    return eval_compare_values(x, ComparisonOperator::Eq, y);
}

bool eval_compare_values(const KivoValue& x, ComparisonOperator op, const KivoValue& y) {
    using Op = ComparisonOperator;
    using K = KivoValue::Kind;
    if (op == Op::In) {
        const KivoListValue* list = y.as_list();
        if (list == nullptr) {
            return false;
        }
        return std::any_of(list->get().begin(), list->get().end(),
                           [&](const KivoValue& e) { return eval_equal(x, e); });
    }
    const K kx = x.kind();
    const K ky = y.kind();
    if (kx == K::Null && ky == K::Null) {
        return op == Op::Eq;
    }
    if (kx == K::Bool && ky == K::Bool) {
        return op == Op::Eq ? *x.as_bool() == *y.as_bool() : op == Op::Ne && *x.as_bool() != *y.as_bool();
    }
    if (kx == K::I64 && ky == K::I64) {
        const std::int64_t a = *x.as_i64();
        const std::int64_t b = *y.as_i64();
        return op == Op::Eq ? a == b : op == Op::Ne ? a != b : eval_order(a, op, b);
    }
    const auto nx = eval_number(x);
    const auto ny = eval_number(y);
    if (nx && ny) {
        const double a = *nx;
        const double b = *ny;
        if (op == Op::Eq || op == Op::Ne) {
            const double diff = std::fabs(a - b);
            return op == Op::Eq ? diff < kEvalEpsilon : diff >= kEvalEpsilon;
        }
        return eval_order(a, op, b);
    }
    if (kx == K::String && ky == K::String) {
        const std::string_view a = x.as_string()->as_str();
        const std::string_view b = y.as_string()->as_str();
        switch (op) {
        case Op::Eq:
            return a == b;
        case Op::Ne:
            return a != b;
        case Op::Contains:
            return a.find(b) != std::string_view::npos;
        default:
            return eval_order(a, op, b);
        }
    }
    return false;
}

KivoValue eval_as_value(const FilterValue& f) {
    if (const bool* b = std::get_if<bool>(&f)) {
        return KivoValue(*b);
    }
    return std::get<KivoValue>(f);
}

bool eval_compare(const FilterValue& left, ComparisonOperator op, const FilterValue& right) {
    const Nodes* ln = std::get_if<Nodes>(&left);
    const Nodes* rn = std::get_if<Nodes>(&right);
    if (ln != nullptr && rn != nullptr) {
        for (const ValueOrHandler& a : *ln) {
            const KivoValue va = eval_value_of(a);
            for (const ValueOrHandler& b : *rn) {
                if (eval_compare_values(va, op, eval_value_of(b))) {
                    return true;
                }
            }
        }
        return false;
    }
    if (ln != nullptr) {
        const KivoValue y = eval_as_value(right);
        return std::any_of(ln->begin(), ln->end(), [&](const ValueOrHandler& a) {
            return eval_compare_values(eval_value_of(a), op, y);
        });
    }
    if (rn != nullptr) {
        const KivoValue x = eval_as_value(left);
        return std::any_of(rn->begin(), rn->end(), [&](const ValueOrHandler& b) {
            return eval_compare_values(x, op, eval_value_of(b));
        });
    }
    const KivoValue* lv = std::get_if<KivoValue>(&left);
    const KivoValue* rv = std::get_if<KivoValue>(&right);
    if (lv != nullptr && rv != nullptr) {
        return eval_compare_values(*lv, op, *rv);
    }
    return false; // a truth against a value: no comparison applies
}

class Evaluator {
public:
    [[nodiscard]] const std::optional<JsonPathError>& error() const { return error_; }

    void segment(EvalRoot root, const Segment& last, Nodes& out) {
        std::vector<const Segment*> chain;
        for (const Segment* s = &last; s->kind != Segment::Kind::Root; s = s->prev.get()) {
            chain.push_back(s);
        }
        std::reverse(chain.begin(), chain.end());
        if (chain.empty()) {
            out.push_back(root.value.clone_this());
            return;
        }
        Nodes current;
        for (std::size_t i = 0; i < chain.size() && !error_; ++i) {
            const bool last_segment = i + 1 == chain.size();
            Nodes next;
            Nodes& dest = last_segment ? out : next;
            const Segment& seg = *chain[i];
            const bool descendant = seg.kind == Segment::Kind::Descendant;
            if (i == 0) {
                apply(root, root.value, seg.selectors, descendant, dest);
            } else {
                for (const ValueOrHandler& node : current) {
                    apply(root, ValueOrHandlerPath(node), seg.selectors, descendant, dest);
                }
            }
            if (!last_segment) {
                current = std::move(next);
            }
        }
    }

private:
    void apply(EvalRoot root, const PathValue& start, const std::vector<Selector>& sels, bool descendant,
               Nodes& out) {
        if (!descendant) {
            selectors(root, start, sels, out);
            return;
        }
        descend(root, start, sels, out, 0);
    }

    // Pre-order: the node's own matches, then each child with everything
    // below it, before the next sibling.
    void descend(EvalRoot root, const PathValue& node, const std::vector<Selector>& sels, Nodes& out,
                 std::size_t depth) {
        selectors(root, node, sels, out);
        if (depth >= kMaxDescendantDepth || error_) {
            return;
        }
        node.for_each_for_path([&](ValueOrHandler child) {
            // A plain scalar has no children: no selector can match in it.
            if (const KivoValue* v = child.as_value(); v != nullptr && !v->is_list() && !v->is_map()) {
                return false;
            }
            descend(root, ValueOrHandlerPath(child), sels, out, depth + 1);
            return error_.has_value();
        });
    }

    void selectors(EvalRoot root, const PathValue& current, const std::vector<Selector>& sels, Nodes& out) {
        for (const Selector& sel : sels) {
            if (error_) {
                return;
            }
            std::visit(Overloaded{
                           [&](const Selector::Name& n) {
                               if (auto v = current.get_by_key(n.name)) {
                                   out.push_back(std::move(*v));
                               }
                           },
                           [&](const Selector::Index& ix) {
                               std::int64_t i = ix.index;
                               if (i < 0) {
                                   i += static_cast<std::int64_t>(current.length_for_path());
                                   if (i < 0) {
                                       return;
                                   }
                               }
                               if (auto v = current.get_by_index(i)) {
                                   out.push_back(std::move(*v));
                               }
                           },
                           [&](const Selector::Slice& sl) { slice(current, sl, out); },
                           [&](const Selector::Wildcard&) {
                               out.reserve(out.size() + current.length_for_path());
                               current.for_each_for_path([&](ValueOrHandler child) {
                                   out.push_back(std::move(child));
                                   return false;
                               });
                           },
                           [&](const Selector::Filter& f) {
                               current.for_each_for_path([&](ValueOrHandler child) {
                                   if (eval_truth(filter(root, ValueOrHandlerPath(child), *f.expr))) {
                                       out.push_back(std::move(child));
                                   }
                                   return error_.has_value();
                               });
                           },
                       },
                       sel.v);
        }
    }

    static void slice(const PathValue& current, const Selector::Slice& sl, Nodes& out) {
        const auto len = static_cast<std::int64_t>(current.length_for_path());
        const std::int64_t step = sl.step.value_or(1);
        if (step == 0) {
            return;
        }
        const bool backwards = sl.step.has_value() && step < 0;
        std::int64_t start = sl.start.value_or(backwards ? len - 1 : 0);
        std::int64_t stop = sl.stop.value_or(backwards ? -len - 1 : len);
        if (start < 0) {
            start += len;
        }
        if (stop < 0) {
            stop += len;
        }
        const std::int64_t lower = std::clamp<std::int64_t>(start, 0, len);
        const std::int64_t bound = std::clamp<std::int64_t>(stop, -1, len);
        if (step > 0) {
            if (std::max<std::int64_t>(start, 0) < bound) {
                out.reserve(out.size() + static_cast<std::size_t>((bound - lower) / step + 1));
                for (std::int64_t pos = lower; pos < bound; pos += step) {
                    if (auto v = current.get_by_index(pos)) {
                        out.push_back(std::move(*v));
                    }
                }
            }
        } else if (std::max<std::int64_t>(stop, -1) < lower) {
            out.reserve(out.size() + static_cast<std::size_t>((lower - bound) / -step + 1));
            for (std::int64_t pos = lower; pos > bound; pos += step) {
                if (auto v = current.get_by_index(pos)) {
                    out.push_back(std::move(*v));
                }
            }
        }
    }

    FilterValue filter(EvalRoot root, const PathValue& current, const FE& e) {
        if (error_) {
            return false;
        }
        return std::visit(
            Overloaded{
                [](const FE::True&) -> FilterValue { return true; },
                [](const FE::False&) -> FilterValue { return false; },
                [](const FE::Null&) -> FilterValue { return KivoValue(); },
                [](const FE::String& s) -> FilterValue { return KivoValue(s.value); },
                [](const FE::Int& i) -> FilterValue { return KivoValue(i.value); },
                [](const FE::Float& f) -> FilterValue { return KivoValue(f.value); },
                [&](const FE::Array& a) -> FilterValue {
                    KivoListValue::Vec items;
                    for (const FE& item : a.items) {
                        FilterValue v = filter(root, current, item);
                        if (std::holds_alternative<Nodes>(v)) {
                            return KivoValue();
                        }
                        items.push_back(eval_as_value(v));
                    }
                    return KivoValue(KivoListValue(std::move(items)));
                },
                [&](const FE::Not& n) -> FilterValue {
                    return !eval_truth(filter(root, current, *n.operand));
                },
                [&](const FE::Logical& l) -> FilterValue {
                    const bool left = eval_truth(filter(root, current, *l.lhs));
                    if (l.op == ast::LogicalOperator::And ? !left : left) {
                        return left;
                    }
                    return eval_truth(filter(root, current, *l.rhs));
                },
                [&](const FE::Comparison& c) -> FilterValue {
                    const FilterValue left = filter(root, current, *c.lhs);
                    const FilterValue right = filter(root, current, *c.rhs);
                    return eval_compare(left, c.op, right);
                },
                [&](const FE::RelQuery& q) -> FilterValue {
                    Nodes out;
                    const std::uint64_t gen = ++generations_;
                    segment(EvalRoot{current, gen}, q.query.segment, out);
                    root_cache_.erase(root_cache_.lower_bound({gen, nullptr}), root_cache_.end());
                    return out;
                },
                [&](const FE::RootQuery& q) -> FilterValue {
                    const auto key = std::make_pair(root.generation, static_cast<const void*>(&q));
                    if (auto it = root_cache_.find(key); it != root_cache_.end()) {
                        return it->second;
                    }
                    Nodes out;
                    segment(root, q.query.segment, out);
                    root_cache_.emplace(key, out);
                    return out;
                },
                [&](const FE::Function& f) -> FilterValue { return function(root, current, f); },
            },
            e.v);
    }

    FilterValue function(EvalRoot root, const PathValue& current, const FE::Function& f) {
        if (f.name == "count") {
            FilterValue a = filter(root, current, f.args.front());
            const Nodes* n = std::get_if<Nodes>(&a);
            return KivoValue(static_cast<std::int64_t>(n != nullptr ? n->size() : 0));
        }
        if (f.name == "value") {
            return single_value(filter(root, current, f.args.front()));
        }
        if (f.name == "length") {
            FilterValue a = filter(root, current, f.args.front());
            if (std::holds_alternative<bool>(a)) {
                return KivoValue(std::int64_t(0));
            }
            const KivoValue v = std::holds_alternative<Nodes>(a) ? single_value(a) : std::get<KivoValue>(a);
            switch (v.kind()) {
            case KivoValue::Kind::String:
                return KivoValue(static_cast<std::int64_t>(v.as_string()->size()));
            case KivoValue::Kind::List:
                return KivoValue(static_cast<std::int64_t>(v.as_list()->size()));
            case KivoValue::Kind::Map:
                return KivoValue(static_cast<std::int64_t>(v.as_map()->size()));
            default:
                return KivoValue(std::int64_t(0));
            }
        }
        // match() and search() pass the parser but are not evaluated.
        error_ = JsonPathError{JsonPathError::Kind::EvaluationError,
                               "function " + f.name + "() cannot be evaluated"};
        return false;
    }

    static KivoValue single_value(const FilterValue& a) {
        const Nodes* n = std::get_if<Nodes>(&a);
        if (n == nullptr || n->size() != 1) {
            return KivoValue();
        }
        return eval_value_of(n->front());
    }

    std::optional<JsonPathError> error_;
    std::uint64_t generations_ = 0;
    std::map<std::pair<std::uint64_t, const void*>, Nodes> root_cache_;
};

} // namespace

std::expected<std::vector<ValueOrHandler>, JsonPathError> evaluate_jsonpath(const PathValue& root,
                                                                            std::string_view path) {
    auto query = JSONPathParser().parse(path);
    if (!query) {
        return std::unexpected(JsonPathError{JsonPathError::Kind::InvalidJsonPath, query.error().message});
    }
    Evaluator ev;
    Nodes out;
    ev.segment(EvalRoot{root, 0}, query->segment, out);
    if (ev.error()) {
        return std::unexpected(*ev.error());
    }
    return out;
}

} // namespace kivo::jsonpath
