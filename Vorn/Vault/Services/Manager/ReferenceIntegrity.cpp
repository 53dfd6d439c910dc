#include "Vorn/Vault/Services/Manager/ReferenceIntegrity.h"
#include "Vorn/Platform/InstalledService.h"

#include <ostream>

namespace vorn {

std::ostream& operator<<(std::ostream& os, const RefactorResult& r) {
    return os << "RefactorResult{" << r.oldPath.toString().toStdString() << " -> "
              << r.newPath.toString().toStdString() << ", canvases " << r.updatedCanvases.size() << ", nodes "
              << r.updatedNodeCount << ", viaIndex " << r.resolvedViaIndex << "}";
}

QCoro::Task<std::expected<RefactorResult, RefactorError>>
ReferenceIntegrity::refactorFileRename(QUrl oldPath, QUrl newPath, CanvasStateAccess*) {
    RefactorResult result;
    result.oldPath = std::move(oldPath);
    result.newPath = std::move(newPath);
    co_return result;
}

QCoro::Task<std::expected<RefactorResult, RefactorError>>
ReferenceIntegrity::refactorFileDeletion(QUrl path, CanvasStateAccess*) {
    RefactorResult result;
    result.oldPath = path;
    result.newPath = std::move(path);
    co_return result;
}

ReferenceIntegrity& ReferenceIntegrity::shared() {
    return InstalledService<ReferenceIntegrity>::get();
}

void ReferenceIntegrity::setShared(ReferenceIntegrity* rewriter) {
    InstalledService<ReferenceIntegrity>::install(rewriter);
}

} // namespace vorn
