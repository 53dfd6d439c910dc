#pragma once

// The folder panel of the Vault screens on Linux: the platform's directory
// chooser (starting in the user's Documents folder when asked). That chooser
// cannot propose a new folder's name, so when a new folder is wanted with a
// suggested name (downloading an account's Vault) a small dialog of ours
// asks for the name inside the chosen place and creates the folder.
//
// The suggested name comes from the account (a server's text): it is made a
// safe single folder name first (`safeFolderName`) and the typed name must
// pass LocalPathName::validate before anything is created, so neither can
// name a path outside the chosen place.
//
// The completion runs exactly once on the GUI thread: the folder, nothing on
// cancel, or an error text. GUI thread only.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace vorn {

using VaultFolderPanelCompletion =
    std::function<void(std::optional<QUrl> folder, std::optional<QString> errorText)>;

// A single folder name from any text: separators, colons and control
// characters become spaces, "." and ".." become "Vault", the result is
// trimmed, shortened below 256 UTF-8 bytes and never empty.
QString safeFolderName(const QString& suggested);

// Creates `name` inside `parent` after validating it; the new folder or the
// error's description. An existing folder of that name is refused.
[[nodiscard]] std::optional<QString> createNamedFolder(const QUrl& parent, const QString& name,
                                                       QUrl* created);

// The panel's title, its confirming button and its message: "Download “<name>”"
// for a suggested name, "Create a Vault" when creating, else "Locate Vault
// Folder" (no message).
struct VaultFolderPanelTexts {
    QString title;
    QString prompt;
    QString message;
    friend bool operator==(const VaultFolderPanelTexts&, const VaultFolderPanelTexts&) = default;
};
VaultFolderPanelTexts vaultFolderPanelTexts(bool create, const std::optional<QString>& suggestedName);

// Without a widget application the completion gets an error text at once.
void chooseVaultFolderPanel(bool create, bool inDocuments, const std::optional<QString>& suggestedName,
                            VaultFolderPanelCompletion completion, QWidget* parent = nullptr);

} // namespace vorn
