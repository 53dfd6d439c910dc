#include "VornCore/Canvas/Presentation/CanvasTabStrip.h"

#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <algorithm>
#include <ostream>

namespace vorn {

using namespace jsoncoding;

namespace {

CanvasTab newTab(const QUuid& canvasID) {
    return CanvasTab{QUuid::createUuid(), {canvasID}, 0};
}

} // namespace

const CanvasTab* CanvasTabStrip::selectedTab() const {
    const auto index = selectedIndex();
    return index ? &tabs[*index] : nullptr;
}

CanvasTab* CanvasTabStrip::mutableSelectedTab() {
    const auto index = selectedIndex();
    return index ? &tabs[*index] : nullptr;
}

std::optional<std::size_t> CanvasTabStrip::selectedIndex() const {
    if (!selectedTabID)
        return std::nullopt;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == *selectedTabID)
            return i;
    return std::nullopt;
}

QSet<QUuid> CanvasTabStrip::openCanvasIDs() const {
    QSet<QUuid> ids;
    for (const CanvasTab& tab : tabs)
        ids.insert(tab.canvasID());
    return ids;
}

void CanvasTabStrip::show(const QUuid& canvasID, bool inNewTab) {
    if (!inNewTab) {
        if (CanvasTab* tab = mutableSelectedTab()) {
            if (tab->canvasID() == canvasID)
                return;
            const auto keep = std::clamp<std::int64_t>(tab->historyIndex + 1, 0,
                                                       static_cast<std::int64_t>(tab->history.size()));
            tab->history.resize(static_cast<std::size_t>(keep));
            tab->history.push_back(canvasID);
            tab->historyIndex = static_cast<std::int64_t>(tab->history.size()) - 1;
            return;
        }
    }
    CanvasTab tab = newTab(canvasID);
    const auto index = selectedIndex();
    const std::size_t at = index ? *index + 1 : tabs.size();
    selectedTabID = tab.id;
    tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
}

void CanvasTabStrip::focus(const QUuid& canvasID) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].canvasID() == canvasID) {
            select(static_cast<std::int64_t>(i));
            return;
        }
    }
    show(canvasID, false);
}

bool CanvasTabStrip::select(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(tabs.size()))
        return false;
    selectedTabID = tabs[static_cast<std::size_t>(index)].id;
    return true;
}

void CanvasTabStrip::select(const QUuid& tabID) {
    for (const CanvasTab& tab : tabs) {
        if (tab.id == tabID) {
            selectedTabID = tabID;
            return;
        }
    }
}

void CanvasTabStrip::selectAdjacent(std::int64_t offset) {
    const auto index = selectedIndex();
    if (!index || tabs.empty())
        return;
    const auto count = static_cast<std::int64_t>(tabs.size());
    const std::int64_t next = ((static_cast<std::int64_t>(*index) + offset % count) % count + count) % count;
    select(next);
}

void CanvasTabStrip::close(const QUuid& tabID) {
    const auto it = std::find_if(tabs.begin(), tabs.end(), [&](const CanvasTab& t) { return t.id == tabID; });
    if (it == tabs.end())
        return;
    const bool wasSelected = selectedTabID && *selectedTabID == tabID;
    const auto index = static_cast<std::size_t>(it - tabs.begin());
    tabs.erase(it);
    if (!wasSelected)
        return;
    if (tabs.empty())
        selectedTabID.reset();
    else
        selectedTabID = tabs[std::min(index, tabs.size() - 1)].id;
}

void CanvasTabStrip::move(const QUuid& tabID, std::int64_t destination) {
    const auto it = std::find_if(tabs.begin(), tabs.end(), [&](const CanvasTab& t) { return t.id == tabID; });
    if (it == tabs.end())
        return;
    CanvasTab tab = std::move(*it);
    tabs.erase(it);
    const auto at = std::clamp<std::int64_t>(destination, 0, static_cast<std::int64_t>(tabs.size()));
    tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
}

std::optional<QUuid> CanvasTabStrip::step(std::int64_t by) {
    CanvasTab* tab = mutableSelectedTab();
    if (!tab)
        return std::nullopt;
    const std::int64_t next = tab->historyIndex + by;
    if (next < 0 || next >= static_cast<std::int64_t>(tab->history.size()))
        return std::nullopt;
    tab->historyIndex = next;
    return tab->canvasID();
}

std::optional<QUuid> CanvasTabStrip::goBack() {
    return step(-1);
}

std::optional<QUuid> CanvasTabStrip::goForward() {
    return step(+1);
}

void CanvasTabStrip::removeCanvas(const QUuid& canvasID) {
    const std::vector<QUuid> tabIDs = [&] {
        std::vector<QUuid> ids;
        for (const CanvasTab& t : tabs)
            ids.push_back(t.id);
        return ids;
    }();
    for (const QUuid& tabID : tabIDs) {
        auto it = std::find_if(tabs.begin(), tabs.end(), [&](const CanvasTab& t) { return t.id == tabID; });
        if (it == tabs.end())
            continue;
        CanvasTab& tab = *it;
        std::vector<QUuid> history;
        std::size_t before = 0;              // new length when the walk reaches the shown entry
        std::optional<std::int64_t> shownAt; // where the shown entry went, when it survived
        for (std::size_t i = 0; i < tab.history.size(); ++i) {
            const QUuid& entry = tab.history[i];
            const auto old = static_cast<std::int64_t>(i);
            if (old <= tab.historyIndex)
                before = history.size();
            if (entry == canvasID)
                continue;
            if (history.empty() || history.back() != entry)
                history.push_back(entry);
            if (old == tab.historyIndex)
                shownAt = static_cast<std::int64_t>(history.size()) - 1;
        }
        if (history.empty()) {
            close(tabID);
            continue;
        }
        const auto count = static_cast<std::int64_t>(history.size());
        tab.historyIndex = shownAt ? *shownAt : std::min(static_cast<std::int64_t>(before), count - 1);
        tab.history = std::move(history);
    }
}

void JSONCoder<CanvasTabStrip>::encode(const CanvasTabStrip& s, const JSONEncoder& e, nlohmann::json& out) {
    ObjectWriter w(out, e);
    w.set("tabs", s.tabs);
    w.setIfPresent("selectedTabID", s.selectedTabID);
}

std::expected<CanvasTabStrip, JSONError> JSONCoder<CanvasTabStrip>::decode(const nlohmann::json& v,
                                                                           const JSONDecoder& d) {
    VORN_TRY(auto r, ObjectReader::open(v, d, "CanvasTabStrip"));
    CanvasTabStrip s;
    VORN_TRY(s.tabs, r.required<std::vector<CanvasTab>>("tabs"));
    VORN_TRY(s.selectedTabID, r.optional<QUuid>("selectedTabID"));
    return s;
}

std::ostream& operator<<(std::ostream& os, const CanvasTabStrip& strip) {
    auto text = JSONCodingService().compactEncoder().encode(strip);
    return os << (text ? *text : text.error().message());
}

} // namespace vorn
