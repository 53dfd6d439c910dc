#include "Vorn/Inspectors/NodeAppearancePickerState.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>

namespace vorn {

namespace {
QString appearanceRawText(NodeAppearance appearance) {
    const std::string_view raw = rawValue(appearance);
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}
} // namespace

std::vector<NodeAppearance> NodeAppearanceRecents::decode(const QString& stored) {
    std::vector<NodeAppearance> out;
    for (const QString& piece : stored.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (auto appearance = fromRawValue<NodeAppearance>(piece.toStdString()))
            out.push_back(*appearance);
    return out;
}

QString NodeAppearanceRecents::recording(const QString& stored, NodeAppearance choice) {
    std::vector<NodeAppearance> list = decode(stored);
    std::erase(list, choice);
    list.insert(list.begin(), choice);
    if (list.size() > limit)
        list.resize(limit);
    QStringList raw;
    for (NodeAppearance a : list)
        raw << appearanceRawText(a);
    return raw.join(QLatin1Char(','));
}

std::vector<NodeAppearance> NodeAppearanceRecents::load(const QSettings& settings) {
    return decode(settings.value(QLatin1String(key)).toString());
}

void NodeAppearanceRecents::record(QSettings& settings, NodeAppearance choice) {
    settings.setValue(QLatin1String(key), recording(settings.value(QLatin1String(key)).toString(), choice));
    settings.sync();
}

const std::vector<NodeAppearanceGroup>& nodeAppearanceGroups() {
    using A = NodeAppearance;
    static const std::vector<NodeAppearanceGroup> groups{
        {QStringLiteral("Shapes"), {A::card, A::decision, A::terminal}},
        {QStringLiteral("People"), {A::user, A::developer, A::client}},
        {QStringLiteral("Systems"),
         {A::service, A::api, A::database, A::server, A::queue, A::cache, A::cloud, A::storage, A::external,
          A::auth, A::loadBalancer}},
        {QStringLiteral("Product"), {A::mobileApp, A::component}},
    };
    return groups;
}

QString nodeAppearanceGlyph(NodeAppearance appearance) {
    if (auto symbol = symbolName(appearance))
        return *symbol;
    switch (appearance) {
    case NodeAppearance::terminal:
        return QStringLiteral("capsule");
    case NodeAppearance::decision:
        return QStringLiteral("diamond");
    default:
        return QStringLiteral("rectangle");
    }
}

NodeAppearancePickerState::NodeAppearancePickerState(NoteNode node,
                                                     std::function<void(NodeAppearance)> onApply,
                                                     std::function<void()> close, QSettings& settings)
    : node_(std::move(node)), onApply_(std::move(onApply)), close_(std::move(close)), settings_(settings),
      selected_(fromRawValue<NodeAppearance>(node_.appearanceRawValue.toStdString())
                    .value_or(NodeAppearance::card)) {}

QString NodeAppearancePickerState::normalizedQuery() const {
    return search_.trimmed().toLower();
}

std::vector<NodeAppearance> NodeAppearancePickerState::recents() const {
    return NodeAppearanceRecents::load(settings_);
}

std::vector<NodeAppearancePickerSection> NodeAppearancePickerState::sections() const {
    std::vector<NodeAppearancePickerSection> out;
    const QString query = normalizedQuery();
    if (query.isEmpty()) {
        if (auto recent = recents(); !recent.empty())
            out.push_back({QStringLiteral("Recents"), std::move(recent)});
        out.push_back({QStringLiteral("All"), {}});
    }
    for (const NodeAppearanceGroup& group : nodeAppearanceGroups()) {
        NodeAppearancePickerSection section{group.title, {}};
        for (NodeAppearance a : group.appearances)
            if (query.isEmpty() || displayName(a).toLower().contains(query))
                section.appearances.push_back(a);
        if (!section.appearances.empty())
            out.push_back(std::move(section));
    }
    return out;
}

void NodeAppearancePickerState::pick(NodeAppearance appearance) {
    selected_ = appearance;
    hasSelection_ = true;
}

void NodeAppearancePickerState::done() {
    if (hasSelection_ && appearanceRawText(selected_) != node_.appearanceRawValue && onApply_)
        onApply_(selected_);
    NodeAppearanceRecents::record(settings_, selected_);
    if (close_)
        close_();
}

void NodeAppearancePickerState::cancel() {
    if (close_)
        close_();
}

} // namespace vorn
