#include "Vorn/Platform/VaultFolderPanel.h"

#include "VornCore/Vault/LocalPathName.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QStandardPaths>

namespace vorn {

QString safeFolderName(const QString& suggested) {
    QString name;
    name.reserve(suggested.size());
    for (const QChar c : suggested)
        name.append(c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\') ||
                            c.category() == QChar::Other_Control
                        ? QLatin1Char(' ')
                        : c);
    name = name.trimmed();
    while (name.toUtf8().size() >= 256)
        name.chop(1);
    name = name.trimmed();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QStringLiteral("Vault");
    return name;
}

std::optional<QString> createNamedFolder(const QUrl& parent, const QString& name, QUrl* created) {
    if (auto valid = LocalPathName::validate(name); !valid)
        return valid.error().errorDescription();
    const QString path = QDir(parent.toLocalFile()).filePath(name.trimmed());
    if (QFileInfo::exists(path))
        return QStringLiteral("A folder named “%1” already exists there.").arg(name.trimmed());
    if (!QDir().mkdir(path))
        return QStringLiteral("The folder “%1” could not be created.").arg(name.trimmed());
    if (created)
        *created = QUrl::fromLocalFile(path);
    return std::nullopt;
}

VaultFolderPanelTexts vaultFolderPanelTexts(bool create, const std::optional<QString>& suggestedName) {
    const QString name = suggestedName ? suggestedName->trimmed() : QString();
    if (!name.isEmpty())
        return {QStringLiteral("Download “") + name + QStringLiteral("”"), QStringLiteral("Download Here"),
                QStringLiteral("Choose an empty folder for “") + name +
                    QStringLiteral("” on this Mac, or make one with New Folder.")};
    if (create)
        return {QStringLiteral("Create a Vault"), QStringLiteral("Choose"),
                QStringLiteral("Choose the folder for your Vault, or make one with New Folder.")};
    return {QStringLiteral("Locate Vault Folder"), QStringLiteral("Open"), QString()};
}

void chooseVaultFolderPanel(bool create, bool inDocuments, const std::optional<QString>& suggestedName,
                            VaultFolderPanelCompletion completion, QWidget* parent) {
    // Without a widget application no panel can be shown: say so, so the
    // caller's "choosing" state ends and its buttons work again.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        completion(std::nullopt, QStringLiteral("The folder panel could not be shown."));
        return;
    }
    const QString start =
        inDocuments ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : QDir::homePath();
    const VaultFolderPanelTexts texts = vaultFolderPanelTexts(create, suggestedName);
    QFileDialog dialog(parent, texts.title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, texts.prompt);
    if (!texts.message.isEmpty())
        dialog.setToolTip(texts.message);
    const QString picked = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                               ? dialog.selectedFiles().constFirst()
                               : QString();
    if (picked.isEmpty()) {
        completion(std::nullopt, std::nullopt);
        return;
    }
    if (!create || !suggestedName) {
        completion(QUrl::fromLocalFile(picked), std::nullopt);
        return;
    }
    bool accepted = false;
    const QString name =
        QInputDialog::getText(parent, QStringLiteral("New Folder"), QStringLiteral("Folder name"),
                              QLineEdit::Normal, safeFolderName(*suggestedName), &accepted);
    if (!accepted) {
        completion(std::nullopt, std::nullopt);
        return;
    }
    QUrl folder;
    if (auto error = createNamedFolder(QUrl::fromLocalFile(picked), name, &folder)) {
        completion(std::nullopt, *error);
        return;
    }
    completion(folder, std::nullopt);
}

} // namespace vorn
