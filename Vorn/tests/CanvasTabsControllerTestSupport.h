#pragma once

// A tab controller over a Vault of fake canvases: identifiers resolve to
// "<folder>/v/<name>.json" while the canvas exists, `load` records the URL and
// reports the canvas (unless told otherwise), and may wait at a gate so that
// switches overlap. The guard answers as told and records what it was asked.

#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Canvas/Tabs/TutorialNavigationGuard.h"

#include "EventLoopTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>
#include <vector>

namespace vorn::testing {

class TabGate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

class RecordingTabGuard : public TutorialNavigationGuard {
public:
    bool answer = true;
    bool tutorialActive = false;
    std::optional<QUrl> protectedCanvas;
    std::vector<std::optional<QUrl>> asked;
    std::vector<std::string> calls;
    QCoro::Task<bool> allowsNavigation(std::optional<QUrl> target) override {
        asked.push_back(target);
        co_return answer;
    }
    bool isTutorialActive() const override { return tutorialActive; }
    std::optional<QUrl> protectedCanvasPath() const override { return protectedCanvas; }
    void skipTutorial() override { calls.push_back("skip"); }
    void cancelPendingNavigation() override { calls.push_back("cancelPending"); }
};

class TabsFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QSettings settings{dir.filePath("defaults.ini"), QSettings::IniFormat};
    QUuid vault = QUuid::createUuid();
    QHash<QUuid, QString> canvases; // the canvases that exist, by name
    bool ready = true;
    bool loadAnswer = true;
    bool loadReports = true;
    bool closeAnswer = true;
    TabGate* gate = nullptr; // loads wait for it while set
    std::vector<QUrl> loads;
    int closes = 0;
    std::vector<bool> switching; // isSwitching as it changed
    std::unique_ptr<CanvasTabsController> tabs;

    void SetUp() override {
        QDir(dir.path()).mkpath("v");
        tabs = makeTabs("mac");
    }

    std::unique_ptr<CanvasTabsController> makeTabs(const QString& deviceKey) {
        auto made = std::make_unique<CanvasTabsController>(settings, deviceKey);
        CanvasTabsController* t = made.get();
        made->canvasTitleReader = [](const QUrl&) { return std::optional<QString>(); };
        made->load = [this, t](QUrl url) -> QCoro::Task<bool> {
            loads.push_back(url);
            if (gate)
                co_await qCoro(gate, &TabGate::opened);
            if (loadAnswer && loadReports)
                if (const auto id = idOf(url))
                    t->canvasDidLoad(*id, false);
            co_return loadAnswer;
        };
        made->closeLast = [this]() -> QCoro::Task<bool> {
            ++closes;
            co_return closeAnswer;
        };
        QObject::connect(t, &CanvasTabsController::isSwitchingChanged,
                         [this](bool on) { switching.push_back(on); });
        return made;
    }

    // The canvas folder holds no files: only their names matter here.
    QString folderPath() const { return dir.filePath("v"); }
    QUrl urlOf(const QString& name) const { return QUrl::fromLocalFile(folderPath() + "/" + name + ".json"); }
    std::optional<QUuid> idOf(const QUrl& url) const {
        for (auto it = canvases.begin(); it != canvases.end(); ++it)
            if (urlOf(*it) == url)
                return it.key();
        return std::nullopt;
    }
    QUuid canvas(const QString& name) {
        const QUuid id = QUuid::createUuid();
        canvases.insert(id, name);
        return id;
    }
    void bind(CanvasTabsController& t) {
        t.bind(
            vault,
            [this](const QUuid& id) -> std::optional<QUrl> {
                if (!ready || !canvases.contains(id))
                    return std::nullopt;
                return urlOf(canvases.value(id));
            },
            [this] { return ready; });
    }
    // Tabs showing these canvases, the last one selected and loaded.
    std::vector<QUuid> openTabs(const std::vector<QString>& names) {
        bind(*tabs);
        std::vector<QUuid> ids;
        for (const QString& name : names) {
            ids.push_back(canvas(name));
            tabs->canvasDidLoad(ids.back(), true);
        }
        return ids;
    }
    QUuid tabAt(std::size_t index) const { return tabs->strip().tabs.at(index).id; }
    std::optional<QUuid> selectedCanvas() const {
        const CanvasTab* tab = tabs->strip().selectedTab();
        return tab ? std::optional(tab->canvasID()) : std::nullopt;
    }
    std::optional<CanvasTabStrip> stored(const CanvasTabsController& t) const {
        const QVariant value = settings.value(t.storageKey());
        if (!value.isValid())
            return std::nullopt;
        const QByteArray bytes = value.toByteArray();
        auto decoded = JSONDecoder(JSONDateStrategy::iso8601)
                           .decode<CanvasTabStrip>(std::string_view(bytes.constData(), bytes.size()));
        return decoded ? std::optional(*decoded) : std::nullopt;
    }
    std::vector<QString> loadedNames() const {
        std::vector<QString> names;
        for (const QUrl& url : loads)
            names.push_back(QFileInfo(url.toLocalFile()).completeBaseName());
        return names;
    }
};

} // namespace vorn::testing
