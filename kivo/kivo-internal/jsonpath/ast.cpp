#include "kivo-internal/jsonpath/ast.h"

#include "kivo-common/overloaded.h"

#include <array>
#include <charconv>
#include <sstream>

namespace kivo::jsonpath::ast {

Segment::Segment(Kind kind, Segment prev_segment, std::vector<Selector> sels)
    : kind(kind), prev(std::make_unique<Segment>(std::move(prev_segment))), selectors(std::move(sels)) {}

Segment::~Segment() {
    std::unique_ptr<Segment> p = std::move(prev);
    while (p) {
        std::unique_ptr<Segment> next = std::move(p->prev);
        p.reset();
        p = std::move(next);
    }
}

bool Segment::is_singular() const {
    for (const Segment* s = this; s->kind != Kind::Root; s = s->prev.get()) {
        if (s->kind != Kind::Child || s->selectors.size() != 1) {
            return false;
        }
        const auto& v = s->selectors.front().v;
        if (!std::holds_alternative<Selector::Name>(v) && !std::holds_alternative<Selector::Index>(v)) {
            return false;
        }
    }
    return true;
}

namespace {

// The chain from the first segment after Root to `last`.
std::vector<const Segment*> ast_chain(const Segment& last) {
    std::vector<const Segment*> chain;
    for (const Segment* s = &last; s->kind != Segment::Kind::Root; s = s->prev.get()) {
        chain.push_back(s);
    }
    return {chain.rbegin(), chain.rend()};
}

template <class T>
void ast_join(std::ostream& os, const std::vector<T>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            os << ", ";
        }
        os << items[i];
    }
}

// Shortest round-trip digits in positional notation: 1.0 prints 1, 1e-7
// prints 0.0000001, negative zero -0, infinities inf and -inf.
void ast_write_float(std::ostream& os, double value) {
    std::array<char, 400> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    if (ec != std::errc()) {
        os << value;
        return;
    }
    os.write(buf.data(), end - buf.data());
}

} // namespace

std::ostream& operator<<(std::ostream& os, ComparisonOperator op) {
    static constexpr std::array<const char*, 8> texts = {"==", "!=", ">=", ">", "<=", "<", "contains", "in"};
    return os << texts[static_cast<std::size_t>(op)];
}

std::ostream& operator<<(std::ostream& os, LogicalOperator op) {
    return os << (op == LogicalOperator::And ? "&&" : "||");
}

std::ostream& operator<<(std::ostream& os, const Selector& s) {
    std::visit(Overloaded{
                   [&](const Selector::Name& n) { os << '\'' << n.name << '\''; },
                   [&](const Selector::Index& i) { os << i.index; },
                   [&](const Selector::Slice& sl) {
                       if (sl.start) {
                           os << *sl.start;
                       }
                       os << ':';
                       if (sl.stop) {
                           os << *sl.stop;
                       }
                       os << ':' << sl.step.value_or(1);
                   },
                   [&](const Selector::Wildcard&) { os << '*'; },
                   [&](const Selector::Filter& f) { os << '?' << *f.expr; },
               },
               s.v);
    return os;
}

std::ostream& operator<<(std::ostream& os, const Segment& s) {
    for (const Segment* seg : ast_chain(s)) {
        os << (seg->kind == Segment::Kind::Descendant ? "..[" : "[");
        ast_join(os, seg->selectors);
        os << ']';
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const Query& q) {
    return os << '$' << q.segment;
}

std::ostream& operator<<(std::ostream& os, const FilterExpression& e) {
    using FE = FilterExpression;
    std::visit(Overloaded{
                   [&](const FE::True&) { os << "true"; },
                   [&](const FE::False&) { os << "false"; },
                   [&](const FE::Null&) { os << "null"; },
                   [&](const FE::Array& a) {
                       os << '[';
                       ast_join(os, a.items);
                       os << ']';
                   },
                   [&](const FE::String& s) { os << '\'' << s.value << '\''; },
                   [&](const FE::Int& i) { os << i.value; },
                   [&](const FE::Float& f) { ast_write_float(os, f.value); },
                   [&](const FE::Not& n) { os << '!' << *n.operand; },
                   [&](const FE::Logical& l) { os << '(' << *l.lhs << ' ' << l.op << ' ' << *l.rhs << ')'; },
                   [&](const FE::Comparison& c) { os << *c.lhs << ' ' << c.op << ' ' << *c.rhs; },
                   [&](const FE::RelQuery& q) { os << '@' << q.query.segment; },
                   [&](const FE::RootQuery& q) { os << '$' << q.query.segment; },
                   [&](const FE::Function& f) {
                       os << f.name << '(';
                       ast_join(os, f.args);
                       os << ')';
                   },
               },
               e.v);
    return os;
}

std::string to_string(const Query& q) {
    std::ostringstream os;
    os << q;
    return os.str();
}

std::string to_string(const FilterExpression& e) {
    std::ostringstream os;
    os << e;
    return os.str();
}

namespace {

void ast_debug(std::ostream& os, const FilterExpression& e);

void ast_debug(std::ostream& os, const Segment& s) {
    if (s.kind == Segment::Kind::Root) {
        os << "Root";
        return;
    }
    os << (s.kind == Segment::Kind::Child ? "Child(" : "Descendant(");
    ast_debug(os, *s.prev);
    os << ", [";
    for (std::size_t i = 0; i < s.selectors.size(); ++i) {
        os << (i > 0 ? ", " : "");
        std::visit(Overloaded{
                       [&](const Selector::Name& n) { os << "Name \"" << n.name << '"'; },
                       [&](const Selector::Index& ix) { os << "Index " << ix.index; },
                       [&](const Selector::Slice& sl) {
                           auto part = [&](const std::optional<std::int64_t>& p) {
                               if (p) {
                                   os << *p;
                               } else {
                                   os << '-';
                               }
                           };
                           os << "Slice(";
                           part(sl.start);
                           os << ", ";
                           part(sl.stop);
                           os << ", ";
                           part(sl.step);
                           os << ')';
                       },
                       [&](const Selector::Wildcard&) { os << "Wildcard"; },
                       [&](const Selector::Filter& f) {
                           os << "Filter(";
                           ast_debug(os, *f.expr);
                           os << ')';
                       },
                   },
                   s.selectors[i].v);
    }
    os << "])";
}

void ast_debug_list(std::ostream& os, const std::vector<FilterExpression>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        os << (i > 0 ? ", " : "");
        ast_debug(os, items[i]);
    }
}

void ast_debug(std::ostream& os, const FilterExpression& e) {
    using FE = FilterExpression;
    static constexpr std::array<const char*, 8> ops = {"Eq", "Ne", "Ge", "Gt", "Le", "Lt", "Contains", "In"};
    std::visit(Overloaded{
                   [&](const FE::True&) { os << "True"; },
                   [&](const FE::False&) { os << "False"; },
                   [&](const FE::Null&) { os << "Null"; },
                   [&](const FE::Array& a) {
                       os << "Array[";
                       ast_debug_list(os, a.items);
                       os << ']';
                   },
                   [&](const FE::String& s) { os << "String \"" << s.value << '"'; },
                   [&](const FE::Int& i) { os << "Int " << i.value; },
                   [&](const FE::Float& f) {
                       os << "Float ";
                       ast_write_float(os, f.value);
                   },
                   [&](const FE::Not& n) {
                       os << "Not(";
                       ast_debug(os, *n.operand);
                       os << ')';
                   },
                   [&](const FE::Logical& l) {
                       os << (l.op == LogicalOperator::And ? "And(" : "Or(");
                       ast_debug(os, *l.lhs);
                       os << ", ";
                       ast_debug(os, *l.rhs);
                       os << ')';
                   },
                   [&](const FE::Comparison& c) {
                       os << "Comparison(";
                       ast_debug(os, *c.lhs);
                       os << ", " << ops[static_cast<std::size_t>(c.op)] << ", ";
                       ast_debug(os, *c.rhs);
                       os << ')';
                   },
                   [&](const FE::RelQuery& q) {
                       os << "RelQuery(";
                       ast_debug(os, q.query.segment);
                       os << ')';
                   },
                   [&](const FE::RootQuery& q) {
                       os << "RootQuery(";
                       ast_debug(os, q.query.segment);
                       os << ')';
                   },
                   [&](const FE::Function& f) {
                       os << "Function " << f.name << '(';
                       ast_debug_list(os, f.args);
                       os << ')';
                   },
               },
               e.v);
}

} // namespace

std::string debug_string(const Query& q) {
    std::ostringstream os;
    ast_debug(os, q.segment);
    return os.str();
}

std::string debug_string(const FilterExpression& e) {
    std::ostringstream os;
    ast_debug(os, e);
    return os.str();
}

} // namespace kivo::jsonpath::ast
