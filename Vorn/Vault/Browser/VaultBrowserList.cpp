#include "Vorn/Vault/Browser/VaultBrowserList.h"

#include "Vorn/Vault/Browser/VaultBrowserFields.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Browser/CanvasFilter.h"
#include "Vorn/Vault/Browser/VaultBrowserRowsView.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Screens/VaultChromeTheme.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/views/VornDialog.h"
#include "Vorn/views/VornInlineField.h"
#include "Vorn/views/VornModal.h"
#include "VornCore/Vault/PathUtils.h"

#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vorn {

namespace {

QString sectionWord(VaultSection tab) {
    return tab == VaultSection::files ? QStringLiteral("Notes") : QStringLiteral("Canvases");
}

QString itemWord(VaultSection tab) {
    return tab == VaultSection::files ? QStringLiteral("Note") : QStringLiteral("Canvas");
}

QString creationWord(std::optional<FileType> kind, VaultSection tab) {
    if (!kind)
        return itemWord(tab);
    return fileTypeWord(*kind);
}

QStringList pathComponents(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QToolButton* headerButton(QWidget* parent, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(44, 44);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

VaultBrowserList::VaultBrowserList(VaultSection tab, VaultBrowserViewModel& viewModel,
                                   VaultCoordinator& coordinator, CanvasState& canvasState,
                                   ThemeManager& theme, CanvasFilter& filter, QWidget* parent)
    : QWidget(parent), tab_(tab), viewModel_(viewModel), coordinator_(coordinator), canvasState_(canvasState),
      themeManager_(theme), filter_(filter), loader_(viewModel.vaultManager(), tab) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    auto* searchIcon = new QLabel(this);
    searchIcon->setObjectName(QStringLiteral("searchIcon"));
    searchIcon->setFixedSize(18, 18);
    header->addWidget(searchIcon);
    searchField_ = new QLineEdit(this);
    searchField_->setFrame(false);
    searchField_->setPlaceholderText(searchPlaceholder());
    searchField_->setText(state().search());
    header->addWidget(searchField_, 1);
    clearButton_ = headerButton(this, QStringLiteral("Clear search"));
    clearButton_->setFixedSize(24, 24);
    header->addWidget(clearButton_);
    newButton_ = headerButton(this, QStringLiteral("New ") + itemWord(tab_));
    header->addWidget(newButton_);
    optionsButton_ = headerButton(this, QStringLiteral("List options"));
    optionsButton_->setPopupMode(QToolButton::InstantPopup);
    // The symbol alone says it opens a menu; no arrow beside it.
    optionsButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    header->addWidget(optionsButton_);
    column->addLayout(header);

    optionsMenu_ = new QMenu(this);
    QMenu* sortMenu = optionsMenu_->addMenu(QStringLiteral("Sort by"));
    auto* sortGroup = new QActionGroup(sortMenu);
    for (const auto& [title, option] :
         {std::pair{QStringLiteral("Recently Modified"), SortOption::dateModified},
          std::pair{QStringLiteral("Name"), SortOption::name},
          std::pair{QStringLiteral("Date Created"), SortOption::dateCreated}}) {
        QAction* action = sortMenu->addAction(title);
        action->setCheckable(true);
        action->setChecked(state().sort() == option);
        sortGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, option] { state().setSort(option); });
    }
    QMenu* orderMenu = optionsMenu_->addMenu(QStringLiteral("Order"));
    auto* orderGroup = new QActionGroup(orderMenu);
    for (const auto& [title, ascending] :
         {std::pair{QStringLiteral("Ascending"), true}, std::pair{QStringLiteral("Descending"), false}}) {
        QAction* action = orderMenu->addAction(title);
        action->setCheckable(true);
        action->setChecked(state().ascending() == ascending);
        orderGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, ascending] { state().setAscending(ascending); });
    }
    QAction* onlyOnCanvas = optionsMenu_->addAction(QStringLiteral("Only items on this Canvas"));
    onlyOnCanvas->setCheckable(true);
    onlyOnCanvas->setChecked(state().onlyOnCanvas());
    connect(onlyOnCanvas, &QAction::toggled, this, [this](bool on) { state().setOnlyOnCanvas(on); });
    optionsMenu_->addSeparator();
    QAction* newFolder = optionsMenu_->addAction(QStringLiteral("New Folder"));
    newFolder->setObjectName(QStringLiteral("newFolder"));
    connect(newFolder, &QAction::triggered, this, [this] { beginCreation(FileType::folder, sectionRoot()); });
    QAction* refreshAction = optionsMenu_->addAction(QStringLiteral("Refresh"));
    refreshAction->setObjectName(QStringLiteral("refresh"));
    connect(refreshAction, &QAction::triggered, this, [this] {
        auto task = refresh();
        (void)task;
    });
    optionsButton_->setMenu(optionsMenu_);

    loadErrorLabel_ = new QLabel(this);
    loadErrorLabel_->setWordWrap(true);
    loadErrorLabel_->hide();
    column->addWidget(loadErrorLabel_);
    retryButton_ = new QPushButton(QStringLiteral("Retry"), this);
    retryButton_->hide();
    column->addWidget(retryButton_, 0, Qt::AlignLeft);

    creationRow_ = new QWidget(this);
    auto* creationColumn = new QVBoxLayout(creationRow_);
    creationColumn->setContentsMargins(0, 0, 0, 0);
    creationColumn->setSpacing(4);
    creationCaption_ = new QLabel(creationRow_);
    creationColumn->addWidget(creationCaption_);
    auto* creationLine = new QHBoxLayout;
    auto* field = new EscapeCancellingField(creationRow_);
    field->setPlaceholderText(QStringLiteral("Name"));
    field->onEscape = [this] { cancelCreation(); };
    creationField_ = field;
    applyVornInlineField(*creationField_, themeManager_);
    creationLine->addWidget(creationField_, 1);
    creationCancel_ = headerButton(creationRow_, QStringLiteral("Cancel creation"));
    creationCancel_->setFixedSize(28, 28);
    creationLine->addWidget(creationCancel_);
    creationColumn->addLayout(creationLine);
    creationRow_->hide();
    column->addWidget(creationRow_);

    rows_ = new VaultBrowserRowsView(*this);
    column->addWidget(rows_, 1);

    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        revealed_.reset();
        state().setSearch(text);
    });
    connect(clearButton_, &QToolButton::clicked, this, [this] { searchField_->clear(); });
    connect(newButton_, &QToolButton::clicked, this, [this] {
        beginCreation(tab_ == VaultSection::files ? FileType::note : FileType::canvas, sectionRoot());
    });
    connect(retryButton_, &QPushButton::clicked, this, [this] { startLoad(); });
    connect(creationField_, &QLineEdit::returnPressed, this, [this] {
        auto task = commitCreation();
        (void)task;
    });
    connect(creationCancel_, &QToolButton::clicked, this, &VaultBrowserList::cancelCreation);

    connect(&state(), &VaultSectionBrowsingState::changed, this, &VaultBrowserList::rebuildRows);
    connect(&loader_, &VaultSectionLoader::entriesChanged, this, &VaultBrowserList::rebuildRows);
    connect(&viewModel_, &VaultBrowserViewModel::objectWillChange, this, [this] {
        loader_.scheduleReload();
        newButton_->setEnabled(!viewModel_.isOperationInProgress());
        syncErrorDialog();
    });
    VaultManager& vault = viewModel_.vaultManager();
    connect(&vault, &VaultManager::vaultPathChanged, this, [this] {
        if (sectionRoot() == lastRoot_)
            return;
        lastRoot_ = sectionRoot();
        cancelCreation();
        revealed_.reset();
        startLoad();
    });
    connect(&viewModel_.canvasStateManager(), &CanvasStateManager::saveCountChanged, this,
            [this] { startLoad(); });
    connect(&canvasState_.content(), &CanvasContent::nodesChanged, this, [this] {
        if (state().onlyOnCanvas())
            rebuildRows();
    });
    connect(&canvasState_, &CanvasState::currentCanvasPathChanged, rows_->viewport(),
            qOverload<>(&QWidget::update));
    connect(&coordinator_, &VaultCoordinator::changed, rows_->viewport(), qOverload<>(&QWidget::update));
    connect(&themeManager_, &ThemeManager::selectedThemeChanged, this, &VaultBrowserList::applyTheme);
    lastRoot_ = sectionRoot();
    applyTheme();
    rebuildRows();
    startLoad();
}

VaultBrowserList::~VaultBrowserList() {
    delete errorModal_.data();
}

VornModal* VaultBrowserList::errorModal() const {
    return errorModal_.data();
}

VaultSectionBrowsingState& VaultBrowserList::state() const {
    return viewModel_.browsing(tab_);
}

const ThemeProtocol& VaultBrowserList::theme() const {
    return chromeTheme_ ? *chromeTheme_ : themeManager_.selectedTheme();
}

void VaultBrowserList::setChromeTheme(std::optional<ThemeProtocol> theme) {
    chromeTheme_ = std::move(theme);
    applyTheme();
}

bool VaultBrowserList::isFiltering() const {
    return state().isFiltering();
}

QString VaultBrowserList::searchPlaceholder() const {
    return QStringLiteral("Search ") + sectionWord(tab_);
}

QString VaultBrowserList::emptyStateText() const {
    if (isFiltering())
        return QStringLiteral("No matching %1. Adjust search or list options.")
            .arg(sectionWord(tab_).toLower());
    return QStringLiteral("Create a %1 to get started.").arg(itemWord(tab_).toLower());
}

QString VaultBrowserList::noticeCaption(const QUrl& url) const {
    return QStringLiteral("Created in ") + locationLabel(url);
}

QString VaultBrowserList::creationCaption() const {
    const QString place = destination_ ? destination_->fileName() : QStringLiteral("Vault");
    return QStringLiteral("New ") + creationWord(creation_, tab_) + QStringLiteral(" in ") + place;
}

int VaultBrowserList::depth(const QUrl& url) const {
    const std::optional<QUrl> root = sectionRoot();
    const qsizetype rootCount = root ? pathComponents(QDir::cleanPath(root->toLocalFile())).size() : 0;
    return static_cast<int>(
        std::max<qsizetype>(0, pathComponents(QDir::cleanPath(url.toLocalFile())).size() - rootCount - 1));
}

QString VaultBrowserList::locationLabel(const QUrl& url) const {
    const std::optional<QUrl> root = sectionRoot();
    QStringList parent = pathComponents(QDir::cleanPath(url.toLocalFile()));
    if (!parent.isEmpty())
        parent.removeLast();
    const qsizetype drop = root ? pathComponents(QDir::cleanPath(root->toLocalFile())).size() : 0;
    parent = parent.mid(drop);
    if (parent.isEmpty())
        return root ? QFileInfo(QDir::cleanPath(root->toLocalFile())).fileName() : QStringLiteral("Vault");
    return parent.join(QLatin1Char('/'));
}

std::vector<VaultEntry> VaultBrowserList::displayedEntries() const {
    std::vector<VaultEntry> entries;
    for (const VaultBrowserRowsView::Row& row : rows_->rows())
        if (!row.isNotice)
            entries.push_back(row.entry);
    return entries;
}

std::optional<VaultEntry> VaultBrowserList::createdElsewhereNotice() const {
    if (!rows_->hasNotice())
        return std::nullopt;
    return rows_->rows().front().entry;
}

void VaultBrowserList::rebuildRows() {
    const VaultSectionEntries& entries = *loader_.entries();
    VaultSectionBrowsingState& browsing = state();
    const QSet<QString> canvasPaths =
        browsing.onlyOnCanvas() ? filter_.referencedPaths(canvasState_.canvasNodes()) : QSet<QString>{};
    std::vector<VaultBrowserRowsView::Row> rows;
    const std::vector<int> visible = browsing.visibleIndexes(entries, sectionRoot(), canvasPaths);
    rows.reserve(visible.size());
    for (const int i : visible) {
        const VaultSectionEntry& item = entries[static_cast<std::size_t>(i)];
        rows.push_back({item.entry, item.displayName, depth(item.entry.path()), browsing.isOpen(item)});
    }
    // The item created last, hidden by the filter, is shown above the
    // results with where it was created.
    if (revealed_ && browsing.isFiltering()) {
        const int created = entries.indexOf(PathUtils::standardizedPath(*revealed_));
        const bool shown = std::any_of(visible.begin(), visible.end(), [&](int i) { return i == created; });
        if (created >= 0 && !shown) {
            const VaultSectionEntry& item = entries[static_cast<std::size_t>(created)];
            VaultBrowserRowsView::Row notice{item.entry, item.displayName, depth(item.entry.path()), false};
            notice.isNotice = true;
            notice.noticeCaption = noticeCaption(item.entry.path());
            rows.insert(rows.begin(), std::move(notice));
        }
    }
    rows_->setRows(std::move(rows), browsing.isFiltering(), emptyStateText());
    if (loader_.loadError()) {
        loadErrorLabel_->setText(*loader_.loadError());
        loadErrorLabel_->show();
        retryButton_->show();
    } else {
        loadErrorLabel_->hide();
        retryButton_->hide();
    }
    clearButton_->setVisible(!browsing.search().isEmpty());
    const bool onlyOnCanvas = browsing.onlyOnCanvas();
    optionsButton_->setIcon(
        vaultSymbolIcon(onlyOnCanvas ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                     : QStringLiteral("line.3.horizontal.decrease.circle"),
                        onlyOnCanvas ? theme().brandAccent : theme().nodeTitleTextColor, 20));
    emit rowsChanged();
}

void VaultBrowserList::applyTheme() {
    const ThemeProtocol& palette = theme();
    const QString text = palette.nodeTitleTextColor.name(QColor::HexArgb);
    const QString muted = palette.mutedTextColor.name(QColor::HexArgb);
    searchField_->setFont(vaultChromeFont());
    searchField_->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(text));
    QPalette placeholder = searchField_->palette();
    placeholder.setColor(QPalette::PlaceholderText, palette.mutedTextColor);
    searchField_->setPalette(placeholder);
    if (auto* icon = findChild<QLabel*>(QStringLiteral("searchIcon")))
        icon->setPixmap(
            vaultSymbolIcon(QStringLiteral("magnifyingglass"), palette.mutedTextColor).pixmap(18, 18));
    clearButton_->setIcon(vaultSymbolIcon(QStringLiteral("xmark.circle.fill"), palette.mutedTextColor, 16));
    newButton_->setIcon(vaultSymbolIcon(tab_ == VaultSection::files ? QStringLiteral("square.and.pencil")
                                                                    : QStringLiteral("plus.square.on.square"),
                                        palette.nodeTitleTextColor, 20));
    creationCancel_->setIcon(vaultSymbolIcon(QStringLiteral("xmark"), palette.mutedTextColor, 14));
    styleVaultMenu(*optionsMenu_, palette);
    creationCaption_->setFont(vaultCaptionFont());
    creationCaption_->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    loadErrorLabel_->setFont(vaultChromeFont());
    loadErrorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    rebuildRows();
    update();
}

void VaultBrowserList::paintEvent(QPaintEvent*) {}

void VaultBrowserList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncErrorDialog();
}

void VaultBrowserList::syncErrorDialog() {
    if (!viewModel_.showErrorAlert()) {
        if (errorModal_ && errorModal_->isPresented())
            errorModal_->setPresented(false);
        return;
    }
    QWidget* host = window();
    if (!host || host == this)
        host = this;
    if (!errorModal_) {
        VaultBrowserViewModel* model = &viewModel_;
        ThemeManager* theme = &themeManager_;
        errorModal_ = new VornModal(
            host, 440, false,
            [model, theme]() -> QWidget* {
                std::vector<VornDialogAction> actions{
                    {QStringLiteral("OK"), VornButtonRole::cancel, true, true, [] {}}};
                return new VornDialog(
                    QStringLiteral("Cannot complete action"), model->errorMessage(), std::nullopt, QString(),
                    std::move(actions), [model] { model->setShowErrorAlert(false); }, *theme);
            },
            themeManager_);
        connect(errorModal_, &VornModal::presentedChanged, this, [this](bool shown) {
            if (!shown)
                viewModel_.setShowErrorAlert(false);
        });
    }
    if (errorModal_->isPresented())
        errorModal_->rebuild();
    else
        errorModal_->setPresented(true);
}

void VaultBrowserList::startLoad() {
    auto task = loadEntries();
    (void)task;
}

QCoro::Task<> VaultBrowserList::loadEntries() {
    co_await loader_.load();
}

void VaultBrowserList::beginCreation(FileType kind, std::optional<QUrl> destination) {
    if (viewModel_.isOperationInProgress())
        return;
    creation_ = kind;
    destination_ = std::move(destination);
    creationField_->clear();
    creationCaption_->setText(creationCaption());
    creationRow_->show();
    state().setActivePosition(VaultSectionBrowsingState::creationAnchor);
    rows_->scrollToAnchor(VaultSectionBrowsingState::creationAnchor);
    creationField_->setFocus();
}

void VaultBrowserList::cancelCreation() {
    creation_.reset();
    creationRow_->hide();
}

QCoro::Task<> VaultBrowserList::commitCreation() {
    if (!creation_ || !destination_)
        co_return;
    const QString name = creationField_->text().trimmed();
    if (name.isEmpty() || viewModel_.isOperationInProgress())
        co_return;
    const FileType kind = *creation_;
    const QUrl destination = *destination_;
    QPointer<VaultBrowserList> self(this);
    CRUDResult result;
    std::optional<QUrl> created;
    if (kind == FileType::folder) {
        result = co_await viewModel_.createFolder(name, destination, tab_);
        created = QUrl::fromLocalFile(QDir(destination.toLocalFile()).filePath(name));
    } else if (kind == FileType::canvas) {
        auto [outcome, url] = co_await viewModel_.createCanvas(name, destination, tab_);
        result = outcome;
        created = url;
    } else {
        result = co_await viewModel_.createFile(name, destination, tab_);
        const QString fileName = name.endsWith(QStringLiteral(".md")) ? name : name + QStringLiteral(".md");
        created = QUrl::fromLocalFile(QDir(destination.toLocalFile()).filePath(fileName));
    }
    if (!self)
        co_return;
    if (result.error) {
        // The row stays open with the typed name so it can be corrected.
        viewModel_.setErrorMessage(result.error->errorDescription());
        viewModel_.setShowErrorAlert(true);
        co_return;
    }
    cancelCreation();
    if (!created)
        co_return;
    revealed_ = created;
    QSet<QUrl> expanded = state().expanded();
    expanded.insert(destination);
    if (kind == FileType::folder)
        expanded.insert(*created);
    state().setExpanded(std::move(expanded));
    co_await loadEntries();
    if (!self)
        co_return;
    state().setActivePosition(created->path());
    rows_->scrollToAnchor(created->path());
    if (kind == FileType::folder)
        co_return;
    auto file = FileItem::fromURL(*created);
    if (!file)
        co_return;
    co_await coordinator_.openFile(*file, &canvasState_);
}

void VaultBrowserList::select(const VaultEntry& entry) {
    if (entry.isFolder()) {
        toggleExpansion(entry.path());
        return;
    }
    const FileItem& file = *entry.file();
    if (file.type == FileType::canvas) {
        viewModel_.openCanvasFile(file, canvasState_);
        return;
    }
    QTimer::singleShot(0, this, [this, file] {
        auto task = coordinator_.openFile(file, &canvasState_);
        (void)task;
    });
}

void VaultBrowserList::toggleExpansion(const QUrl& folder) {
    state().toggleExpanded(folder);
}

QCoro::Task<> VaultBrowserList::refresh() {
    state().resetOrdering();
    QPointer<VaultBrowserList> self(this);
    co_await viewModel_.syncCloudCanvases();
    if (!self)
        co_return;
    co_await loadEntries();
}

} // namespace vorn
