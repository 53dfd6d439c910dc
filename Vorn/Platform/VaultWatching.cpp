#include "Vorn/Platform/VaultWatching.h"

#include "Vorn/Platform/SupportBundle.h"

namespace vorn {

namespace {

// One instance of the plug-in's watcher class. The instance keeps `this` as
// its callback context until stop, so the instance is released first.
class BundleVaultWatcher final : public VaultWatching {
public:
    BundleVaultWatcher(const VornVaultWatching& cls, void* instance) : class_(cls), instance_(instance) {}
    ~BundleVaultWatcher() override { class_.base.destroy(instance_); }

    bool startWithRoot(const QUrl& root, ChangeHandler onChange, MoveHandler onMove) override {
        QString path = root.toLocalFile();
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        class_.stop(instance_);
        onChange_ = std::move(onChange);
        onMove_ = std::move(onMove);
        if (path.isEmpty())
            return false;
        return class_.startWithRoot(instance_, path.toUtf8().constData(), &BundleVaultWatcher::changed,
                                    &BundleVaultWatcher::moved, this);
    }

    void stop() override {
        class_.stop(instance_);
        onChange_ = nullptr;
        onMove_ = nullptr;
    }

    void setWatchFailureHandler(WatchFailureHandler onFailure) override {
        onFailure_ = std::move(onFailure);
        if (class_.setWatchFailureHandler)
            class_.setWatchFailureHandler(instance_, onFailure_ ? &BundleVaultWatcher::failed : nullptr,
                                          this);
    }

private:
    static void changed(void* context, const char* const* paths, size_t count) {
        auto* self = static_cast<BundleVaultWatcher*>(context);
        QStringList list;
        list.reserve(static_cast<qsizetype>(count));
        for (size_t i = 0; i < count; ++i)
            if (paths[i])
                list.append(QString::fromUtf8(paths[i]));
        // A copy: the handler may stop or release this watcher.
        if (ChangeHandler handler = self->onChange_)
            handler(list);
    }

    static void moved(void* context, const char* oldPath, const char* newPath) {
        auto* self = static_cast<BundleVaultWatcher*>(context);
        if (!oldPath || !newPath)
            return;
        if (MoveHandler handler = self->onMove_)
            handler(QString::fromUtf8(oldPath), QString::fromUtf8(newPath));
    }

    static void failed(void* context, const char* folderPath, const char* reason) {
        auto* self = static_cast<BundleVaultWatcher*>(context);
        if (WatchFailureHandler handler = self->onFailure_)
            handler(QString::fromUtf8(folderPath ? folderPath : ""), QString::fromUtf8(reason ? reason : ""));
    }

    const VornVaultWatching& class_;
    void* instance_;
    ChangeHandler onChange_;
    MoveHandler onMove_;
    WatchFailureHandler onFailure_;
};

} // namespace

std::unique_ptr<VaultWatching> loadVaultWatcher() {
    const VornSupportClass* cls = SupportBundle::findClass("VornVaultWatcher", "VornVaultWatching");
    if (!cls)
        return nullptr;
    const auto& watching = *reinterpret_cast<const VornVaultWatching*>(cls);
    if (!watching.startWithRoot || !watching.stop)
        return nullptr;
    void* instance = cls->create();
    if (!instance)
        return nullptr;
    return std::make_unique<BundleVaultWatcher>(watching, instance);
}

} // namespace vorn
