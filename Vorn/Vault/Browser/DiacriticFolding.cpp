#include "Vorn/Vault/Browser/DiacriticFolding.h"

namespace vorn {

QString foldedForSearch(const QString& text) {
    // Plain ASCII needs no decomposition: fold its case and be done. This is
    // the common case for file names and keeps a search over many names cheap.
    bool ascii = true;
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toCaseFolded();
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        stripped.append(c);
    }
    return stripped.toCaseFolded();
}

} // namespace vorn
