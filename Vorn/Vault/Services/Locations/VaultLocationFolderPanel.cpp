#include "Vorn/Vault/Services/Locations/VaultLocationFolderPanel.h"

#include "Vorn/Platform/SupportBundle.h"

#include <memory>

namespace vorn {

namespace {

// One panel instance and the completion it was given; the next choice
// replaces both. The panel keeps `this` as its callback context.
struct PanelSlot {
    const VornVaultPanelPresenting* cls = nullptr;
    void* instance = nullptr;
    VaultFolderChoice completion;

    ~PanelSlot() {
        if (instance)
            cls->base.destroy(instance);
    }

    static void finished(void* context, const char* folderPath, const char* errorText) {
        auto* slot = static_cast<PanelSlot*>(context);
        // Exactly once, even if the panel answered twice.
        VaultFolderChoice completion = std::move(slot->completion);
        slot->completion = nullptr;
        if (!completion)
            return;
        std::optional<QUrl> folder;
        if (folderPath && *folderPath)
            folder = QUrl::fromLocalFile(QString::fromUtf8(folderPath));
        std::optional<QString> error;
        if (errorText)
            error = QString::fromUtf8(errorText);
        completion(std::move(folder), std::move(error));
    }
};

std::unique_ptr<PanelSlot>& currentPanel() {
    static std::unique_ptr<PanelSlot> slot;
    return slot;
}

} // namespace

void chooseVaultFolder(bool create, bool inDocuments, const std::optional<QString>& suggestedName,
                       VaultFolderChoice completion) {
    const VornSupportClass* cls = SupportBundle::findClass("VornVaultPanel", "VornVaultPanelPresenting");
    const auto* panel = reinterpret_cast<const VornVaultPanelPresenting*>(cls);
    void* instance = panel && panel->chooseFolderWithCreate ? cls->create() : nullptr;
    if (!instance) {
        completion(std::nullopt, QString::fromUtf8(folderPickerUnavailableMessage));
        return;
    }
    auto slot = std::make_unique<PanelSlot>();
    slot->cls = panel;
    slot->instance = instance;
    slot->completion = std::move(completion);
    PanelSlot* raw = slot.get();
    currentPanel() = std::move(slot);
    const QByteArray name = suggestedName ? suggestedName->toUtf8() : QByteArray();
    panel->chooseFolderWithCreate(instance, create, inDocuments, suggestedName ? name.constData() : nullptr,
                                  &PanelSlot::finished, raw);
}

} // namespace vorn
