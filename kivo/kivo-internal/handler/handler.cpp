#include "kivo-internal/handler/handler.h"

#include "kivo-common/overloaded.h"
#include "kivo-internal/handler/attach_scope.h"
#include "kivo-internal/handler/handler_state.h"
#include "kivo-internal/value_or_handler.h"

#include <cstring>
#include <shared_mutex>

namespace kivo {

static_assert(HandlerTrait<Handler>);
static_assert(HandlerTrait<MapHandler>);
static_assert(HandlerTrait<ListHandler>);
static_assert(HandlerTrait<TextHandler>);
static_assert(HandlerTrait<MovableListHandler>);
static_assert(HandlerTrait<TreeHandler>);
static_assert(HandlerTrait<CounterHandler>);
static_assert(HandlerTrait<UnknownHandler>);

ContainerID detached_placeholder_id(ContainerType kind) {
    return ContainerID::new_normal(ID(std::numeric_limits<PeerID>::max(), 0), kind);
}

const char* detail::short_file(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// ---- BasicHandler ----------------------------------------------------------------

BasicHandler::BasicHandler(ContainerID id, ContainerIdx idx, std::shared_ptr<KivoDocInner> doc)
    : id_(std::move(id)), idx_(idx), doc_(std::move(doc)) {
    if (!doc_) {
        panic_missing("the document of an attached handler");
    }
}

BasicHandler BasicHandler::new_in(ContainerID id, const KivoDoc& doc) {
    const ContainerIdx idx = doc.arena().register_container(id);
    return BasicHandler(std::move(id), idx, doc.shared_inner());
}

KivoDoc BasicHandler::doc() const {
    return KivoDoc::from_inner(doc_);
}

KivoValue BasicHandler::get_value() const {
    auto state = doc_->state.lock();
    return (*state)->get_container_value(idx_);
}

KivoValue BasicHandler::get_deep_value() const {
    auto state = doc_->state.lock();
    return (*state)->get_container_deep_value(idx_);
}

KivoValue BasicHandler::get_deep_value_with_id() const {
    auto state = doc_->state.lock();
    return (*state)->get_container_deep_value_with_id(idx_, id_);
}

std::optional<Handler> BasicHandler::parent() const {
    const std::optional<ContainerIdx> parent = doc_->arena.get_parent(idx_);
    if (!parent) {
        return std::nullopt;
    }
    std::optional<ContainerID> id = doc_->arena.get_container_id(*parent);
    if (!id) {
        panic_missing("the container id of a registered parent");
    }
    if (id->container_type().is_unknown()) {
        panic("a parent container of unknown kind: " + id->to_string());
    }
    return Handler(create_handler(*this, std::move(*id)));
}

bool BasicHandler::is_deleted() const {
    auto state = doc_->state.lock();
    return (*state)->is_container_deleted(idx_);
}

void BasicHandler::with_state_raw(const std::function<void(State&)>& f) const {
    auto state = doc_->state.lock();
    f((*state)->state_mut(idx_));
}

std::expected<void, KivoError>
BasicHandler::with_txn_raw(const std::function<std::expected<void, KivoError>(Transaction&)>& f) const {
    const KivoDoc doc = this->doc();
    while (true) {
        {
            KivoDoc::TxnGuard slot = doc_->txn.lock();
            if (slot->has_value()) {
                return f(**slot);
            }
            if (!doc.can_edit()) {
                return std::unexpected(KivoError(KivoError::AutoCommitNotStarted{}));
            }
        }
        doc.start_auto_commit();
    }
}

// ---- Handler -------------------------------------------------------------------------

Handler create_handler(const BasicHandler& basic, ContainerID id) {
    BasicHandler made = BasicHandler::new_in(std::move(id), basic.doc());
    switch (made.id().container_type().kind()) {
    case ContainerType::Kind::Text:
        return TextHandler(std::move(made));
    case ContainerType::Kind::Map:
        return MapHandler(std::move(made));
    case ContainerType::Kind::List:
        return ListHandler(std::move(made));
    case ContainerType::Kind::MovableList:
        return MovableListHandler(std::move(made));
    case ContainerType::Kind::Tree:
        return TreeHandler(std::move(made));
    case ContainerType::Kind::Counter:
        return CounterHandler(std::move(made));
    case ContainerType::Kind::Unknown:
        return UnknownHandler(std::move(made));
    }
    panic_unreachable("container kind");
}

Handler Handler::new_attached(ContainerID id, const KivoDoc& doc) {
    const ContainerIdx idx = doc.arena().register_container(id);
    return create_handler(BasicHandler(id, idx, doc.shared_inner()), id);
}

Handler Handler::new_detached(ContainerType kind) {
    switch (kind.kind()) {
    case ContainerType::Kind::Text:
        return TextHandler::new_detached();
    case ContainerType::Kind::Map:
        return MapHandler::new_detached();
    case ContainerType::Kind::List:
        return ListHandler::new_detached();
    case ContainerType::Kind::MovableList:
        return MovableListHandler::new_detached();
    case ContainerType::Kind::Tree:
        return TreeHandler::new_detached();
    case ContainerType::Kind::Counter:
        return CounterHandler::new_detached();
    case ContainerType::Kind::Unknown:
        break;
    }
    panic("a detached handler of unknown kind cannot be made");
}

ContainerID Handler::id() const {
    return std::visit([](const auto& h) { return h.id(); }, v_);
}

ContainerType Handler::c_type() const {
    if (const auto* u = as_unknown()) {
        return u->id().container_type();
    }
    return ContainerType(static_cast<ContainerType::Kind>(v_.index()));
}

ContainerIdx Handler::container_idx() const {
    return std::visit([](const auto& h) { return h.container_idx(); }, v_);
}

bool Handler::is_attached() const {
    return std::visit([](const auto& h) { return h.is_attached(); }, v_);
}

bool Handler::is_deleted() const {
    return std::visit([](const auto& h) { return h.is_deleted(); }, v_);
}

const BasicHandler* Handler::basic() const {
    return std::visit([](const auto& h) { return h.basic(); }, v_);
}

std::expected<void, KivoError> Handler::clear() const {
    return std::visit([](const auto& h) { return h.clear(); }, v_);
}

std::expected<Handler, KivoError> Handler::attach(Transaction& txn, const BasicHandler& parent,
                                                  const ContainerID& id) const {
    // Copying a container of another document would bind the copy to that
    // document while the writes go to this one's transaction.
    if (const BasicHandler* source = basic(); source != nullptr && !source->same_doc(parent)) {
        return std::unexpected(other_document_error());
    }
    return std::visit(
        [&](const auto& h) -> std::expected<Handler, KivoError> {
            auto made = h.attach(txn, parent, id);
            if (!made) {
                return std::unexpected(std::move(made.error()));
            }
            return Handler(std::move(*made));
        },
        v_);
}

std::optional<Handler> Handler::get_attached() const {
    return std::visit(
        [](const auto& h) -> std::optional<Handler> {
            auto a = h.get_attached();
            if (!a) {
                return std::nullopt;
            }
            return Handler(std::move(*a));
        },
        v_);
}

KivoValue Handler::get_value() const {
    return std::visit([](const auto& h) { return h.get_value(); }, v_);
}

KivoValue Handler::get_deep_value() const {
    return std::visit([](const auto& h) { return h.get_deep_value(); }, v_);
}

std::optional<KivoDoc> Handler::doc() const {
    return std::visit([](const auto& h) { return h.doc(); }, v_);
}

bool Handler::operator==(const Handler& o) const {
    if (v_.index() != o.v_.index()) {
        return false;
    }
    return std::visit(
        [&](const auto& h) {
            using H = std::remove_cvref_t<decltype(h)>;
            return h.same_as(std::get<H>(o.v_));
        },
        v_);
}

std::ostream& operator<<(std::ostream& os, const Handler& h) {
    os << "Handler(" << h.c_type().to_string() << ", ";
    if (h.is_attached()) {
        os << h.id().to_string();
    } else {
        os << "detached";
    }
    return os << ")";
}

// ---- copying and attaching ----------------------------------------------------------------

namespace {

thread_local AttachScope* current_scope = nullptr;

} // namespace

AttachScope::AttachScope(const Transaction& txn, const ContainerID& target) {
    if (current_scope != nullptr) {
        return;
    }
    outermost_ = true;
    peer_ = txn.peer();
    floor_ = target.id() ? target.id()->counter : txn.next_counter();
    current_scope = this;
}

AttachScope::~AttachScope() {
    if (outermost_) {
        current_scope = nullptr;
    }
}

bool AttachScope::active() {
    return current_scope != nullptr;
}

bool AttachScope::made_by_this_insertion(const ContainerID& id) {
    const AttachScope* scope = current_scope;
    if (scope == nullptr || !id.id()) {
        return false;
    }
    return id.id()->peer == scope->peer_ && id.id()->counter >= scope->floor_;
}

bool AttachScope::enter(const void* handle) {
    AttachScope* scope = current_scope;
    if (scope == nullptr) {
        return true;
    }
    return scope->open_handles_.insert(handle).second;
}

void AttachScope::leave(const void* handle) {
    if (AttachScope* scope = current_scope) {
        scope->open_handles_.erase(handle);
    }
}

KivoError contains_itself_error() {
    return KivoError(KivoError::ArgErr{"A detached container cannot be inserted into itself"});
}

namespace {

// The detached children of a detached map, list or movable list, with the
// handle they live in; nothing for any other handler. `holds_container_value`
// is set when the content holds a plain Container value, which no attached
// container takes.
const void* detached_children(const Handler& h, std::vector<Handler>& out, bool& holds_container_value) {
    auto collect = [&](const auto& handle, const auto& items) {
        for (const auto& item : items) {
            const ValueOrHandler& v = item;
            if (const Handler* c = v.as_handler(); c && !c->is_attached()) {
                out.push_back(*c);
            } else if (const KivoValue* plain = v.as_value(); plain && plain->as_container() != nullptr) {
                holds_container_value = true;
            }
        }
        return static_cast<const void*>(handle.get());
    };
    if (const MapHandler* m = h.as_map(); m && !m->is_attached()) {
        const auto& handle = m->detached_handle();
        std::lock_guard lock(handle->mutex);
        std::vector<ValueOrHandler> values;
        for (const auto& [key, v] : handle->value) {
            values.push_back(v);
        }
        return collect(handle, values);
    }
    if (const ListHandler* l = h.as_list(); l && !l->is_attached()) {
        const auto& handle = l->detached_handle();
        std::lock_guard lock(handle->mutex);
        return collect(handle, handle->value);
    }
    if (const MovableListHandler* l = h.as_movable_list(); l && !l->is_attached()) {
        const auto& handle = l->detached_handle();
        std::lock_guard lock(handle->mutex);
        return collect(handle, handle->value);
    }
    return nullptr;
}

// A style of a detached text's content that `styles` gives no flag: the
// text's replay into the document would stop there.
std::optional<KivoError> detached_text_style_fault(const TextHandler& text, const StyleConfigMap& styles) {
    for (const TextDelta& step : text.get_delta()) {
        const std::optional<KivoMapValue::Map>* attributes = std::visit(
            [](const auto& s) -> const std::optional<KivoMapValue::Map>* {
                if constexpr (requires { s.attributes; }) {
                    return &s.attributes;
                } else {
                    return nullptr;
                }
            },
            step.v);
        if (attributes == nullptr || !*attributes) {
            continue;
        }
        for (const auto& [key, value] : **attributes) {
            if (!styles.get_style_flag(key)) {
                return KivoError(KivoError::StyleConfigMissing{InternalString(key)});
            }
        }
    }
    return std::nullopt;
}

// Walks a detached child's content before anything is recorded: writing it
// would fail half-way (after the parent's entry is set) on any of these.
// `styles` is the target document's style table, copied under its lock the
// first time a detached text needs it.
std::optional<KivoError> detached_content_fault(const Handler& h, const BasicHandler& parent,
                                                std::optional<StyleConfigMap>& styles,
                                                std::unordered_set<const void*>& path) {
    if (const TextHandler* text = h.as_text(); text != nullptr && !text->is_attached()) {
        if (!styles) {
            const Configure& config = parent.doc().config();
            std::shared_lock lock(*config.text_style_lock);
            styles = *config.text_style_config;
        }
        return detached_text_style_fault(*text, *styles);
    }
    std::vector<Handler> children;
    bool holds_container_value = false;
    const void* handle = detached_children(h, children, holds_container_value);
    if (handle == nullptr) {
        return std::nullopt;
    }
    if (!path.insert(handle).second) {
        return contains_itself_error();
    }
    if (holds_container_value) {
        return KivoError(KivoError::ArgErr{"Cannot insert a KivoValue::Container directly. To create child "
                                           "container, use insert_container"});
    }
    for (const Handler& c : children) {
        if (auto fault = detached_content_fault(c, parent, styles, path)) {
            return fault;
        }
    }
    path.erase(handle);
    return std::nullopt;
}

} // namespace

KivoError other_document_error() {
    return KivoError(KivoError::ArgErr{"A container of another document cannot be inserted into this one"});
}

std::expected<void, KivoError> check_insertable(const Handler& child, const BasicHandler& parent) {
    if (const BasicHandler* source = child.basic(); source != nullptr && !source->same_doc(parent)) {
        return std::unexpected(other_document_error());
    }
    if (AttachScope::active()) {
        return {};
    }
    std::optional<StyleConfigMap> styles;
    std::unordered_set<const void*> path;
    if (auto fault = detached_content_fault(child, parent, styles, path)) {
        return std::unexpected(std::move(*fault));
    }
    return {};
}

std::vector<std::pair<std::optional<std::string>, ValueOrHandler>>
attached_children_to_copy(const BasicHandler& source, const KivoValue& value) {
    std::vector<std::pair<std::optional<std::string>, ValueOrHandler>> out;
    auto convert = [&](const KivoValue& v) -> std::optional<ValueOrHandler> {
        if (const ContainerID* c = v.as_container()) {
            if (AttachScope::made_by_this_insertion(*c)) {
                return std::nullopt;
            }
            return ValueOrHandler(create_handler(source, *c));
        }
        return ValueOrHandler(v);
    };
    if (const auto* map = value.as_map()) {
        for (const auto& [key, v] : map->get()) {
            if (auto c = convert(v)) {
                out.emplace_back(key, std::move(*c));
            }
        }
    } else if (const auto* list = value.as_list()) {
        for (const KivoValue& v : list->get()) {
            if (auto c = convert(v)) {
                out.emplace_back(std::nullopt, std::move(*c));
            }
        }
    }
    return out;
}

} // namespace kivo
