#pragma once

// Choosing a Vault folder in the support plug-in's folder panel.
//
// The panel (class "VornVaultPanel", interface "VornVaultPanelPresenting")
// answers a folder URL and no text when the user chose a folder (already
// bookmarked and resolved back), no URL and a text when bookmarking the
// chosen folder failed, and neither when the user cancelled. Without the
// plug-in or the class the completion gets no URL and "Cannot open the Mac
// folder picker." at once.
//
// The panel instance lives in one process-wide slot until the next call
// replaces it. The completion runs exactly once, on the GUI thread.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace vorn {

using VaultFolderChoice = std::function<void(std::optional<QUrl> folder, std::optional<QString> errorText)>;

inline constexpr const char* folderPickerUnavailableMessage = "Cannot open the Mac folder picker.";

void chooseVaultFolder(bool create, bool inDocuments, const std::optional<QString>& suggestedName,
                       VaultFolderChoice completion);

} // namespace vorn
