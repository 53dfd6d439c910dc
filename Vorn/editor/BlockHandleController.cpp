#include "Vorn/editor/BlockHandleController.h"

#include "Vorn/editor/BlockGutterHandleView.h"
#include "Vorn/editor/GutterView.h"
#include "Vorn/editor/MarkdownTableMenu.h"
#include "Vorn/editor/MarkdownTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QVariantAnimation>

namespace vorn {

namespace block_handle_detail {

constexpr int fadeMs = 120;
constexpr int autoscrollFrameMs = 16;

struct TurnIntoRow {
    const char16_t* title;
    BlockKind kind;
};

QList<TurnIntoRow> turnIntoRows() {
    return {
        {u"Text", BlockKind::paragraph()},
        {u"Heading 1", BlockKind::heading(1)},
        {u"Heading 2", BlockKind::heading(2)},
        {u"Heading 3", BlockKind::heading(3)},
        {u"Quote", BlockKind::blockquote()},
        {u"Bulleted List", BlockKind::bulletListItem()},
        {u"Numbered List", BlockKind::orderedListItem()},
        {u"To-do List", BlockKind::taskListItem(false)},
        {u"Code", BlockKind::codeBlock(std::nullopt, true)},
        {u"Table", BlockKind::table()},
        {u"Divider", BlockKind::thematicBreak()},
    };
}

void animateOpacity(BlockGutterHandleView* handle, double to, bool hideAtEnd) {
    auto* animation = new QVariantAnimation(handle);
    animation->setDuration(fadeMs);
    animation->setStartValue(handle->opacity());
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, handle,
                     [handle](const QVariant& v) { handle->setOpacity(v.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, handle, [handle, hideAtEnd] {
        if (hideAtEnd && handle->opacity() <= 0)
            handle->hide();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace block_handle_detail

using namespace block_handle_detail;

BlockHandleController::BlockHandleController(BlockHandleHost& host, QObject* parent)
    : QObject(parent), host_(host) {
    updateTimer_.setSingleShot(true);
    updateTimer_.setInterval(refreshDelayMs);
    connect(&updateTimer_, &QTimer::timeout, this, &BlockHandleController::refresh);
    autoscrollTimer_.setInterval(autoscrollFrameMs);
    connect(&autoscrollTimer_, &QTimer::timeout, this, &BlockHandleController::stepAutoscroll);
}

BlockHandleController::~BlockHandleController() {
    updateTimer_.stop();
    autoscrollTimer_.stop();
    if (watchedViewport_)
        watchedViewport_->removeEventFilter(this);
    delete dragGhost_.data();
}

void BlockHandleController::setViews(BlockGutterHandleView* handle, BlockDropIndicatorView* dropIndicator,
                                     GutterView* gutter) {
    blockHandle_ = handle;
    dropIndicator_ = dropIndicator;
    gutterView_ = gutter;
    if (MarkdownTextView* view = host_.handleTextView()) {
        watchedViewport_ = view->viewport();
        watchedViewport_->setMouseTracking(true);
        watchedViewport_->installEventFilter(this);
    }
    if (!handle)
        return;
    QPointer<BlockHandleController> self(this);
    handle->onClick = [self] {
        if (self)
            self->openMenu();
    };
    handle->onDragBegin = [self](QPointF p) {
        if (self)
            self->beginBlockDrag(p - self->viewportOrigin());
    };
    handle->onDragMove = [self](QPointF p) {
        if (self && self->isDraggingBlock_)
            self->updateBlockDrag(p - self->viewportOrigin());
    };
    handle->onDragEnd = [self](bool commit) {
        if (self)
            self->endBlockDrag(commit);
    };
}

bool BlockHandleController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedViewport_) {
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (!(move->buttons() & Qt::LeftButton))
                setHoveredBlockIndex(blockIndex(move->position()));
        } else if (event->type() == QEvent::Leave) {
            // The pointer may be on its way to the handle, which keeps the block.
            QPointer<BlockHandleController> self(this);
            QTimer::singleShot(refreshDelayMs, this, [self] {
                if (!self || self->isDraggingBlock_)
                    return;
                const bool overHandle = self->blockHandle_ && self->blockHandle_->underMouse();
                const bool overText = self->watchedViewport_ && self->watchedViewport_->underMouse();
                if (!overHandle && !overText)
                    self->setHoveredBlockIndex(std::nullopt);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void BlockHandleController::setHoveredBlockIndex(std::optional<qsizetype> index) {
    hoveredBlockIndex_ = index;
    refresh();
}

QPointF BlockHandleController::viewportOrigin() const {
    MarkdownTextView* view = host_.handleTextView();
    if (!view || !blockHandle_ || !blockHandle_->parentWidget())
        return {};
    return view->viewport()->mapTo(blockHandle_->parentWidget(), QPoint(0, 0));
}

// MARK: - Geometry

TextRange BlockHandleController::blockRange(const DocumentBlock& block) const {
    return host_.handleMode() == EditorMode::source ? block.rawRange : block.visibleRange;
}

Rect BlockHandleController::rangeFrame(TextRange range) const {
    MarkdownTextView* view = host_.handleTextView();
    if (!view)
        return Rect::null();
    const qsizetype length = view->textStorage().length();
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = location + std::max<qsizetype>(1, std::min(length - location, range.length));
    Rect frame = Rect::null();
    QTextDocument* document = view->document();
    for (QTextBlock block = document->findBlock(int(location)); block.isValid() && block.position() < end;
         block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!block.isVisible() || !layout)
            continue;
        const QPointF origin = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qsizetype lineStart = block.position() + line.textStart();
            const qsizetype lineEnd = lineStart + std::max(1, line.textLength());
            if (lineEnd <= location || lineStart >= end)
                continue;
            const QRectF r = line.rect().translated(origin);
            frame = frame.united(Rect(r.x(), r.y(), std::max(1.0, r.width()), r.height()));
        }
    }
    return frame;
}

QList<Rect> BlockHandleController::blockFrames() const {
    QList<Rect> frames;
    if (!host_.handleTextView())
        return frames;
    for (const DocumentBlock& block : host_.handleDocument().blocks())
        frames.push_back(rangeFrame(blockRange(block)));
    return frames;
}

std::optional<qsizetype> BlockHandleController::nearestFrameIndex(double y, const QList<Rect>& frames) {
    std::optional<qsizetype> best;
    double bestDistance = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const Rect& f = frames.at(i);
        if (f.isNull())
            continue;
        const double distance = y < f.minY() ? f.minY() - y : (y > f.maxY() ? y - f.maxY() : 0);
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
        if (distance == 0)
            break;
    }
    return best;
}

std::optional<qsizetype> BlockHandleController::blockIndex(QPointF viewportPoint) const {
    EditorDocumentModel& document = host_.handleDocument();
    if (document.hasPendingWriterText())
        return hoveredBlockIndex_;
    MarkdownTextView* view = host_.handleTextView();
    if (!view || view->textStorage().length() == 0)
        return std::nullopt;
    const QTextFrameFormat root = view->document()->rootFrame()->frameFormat();
    const double prose = root.leftMargin() + (view->textColumn() ? view->textColumn()->proseOffset : 0);
    const QPointF p(std::max(prose, viewportPoint.x() + view->horizontalScrollBar()->value()),
                    viewportPoint.y() + view->verticalScrollBar()->value());
    const int position = view->document()->documentLayout()->hitTest(p, Qt::FuzzyHit);
    if (position < 0)
        return std::nullopt;
    const QTextBlock block = view->document()->findBlock(position);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return std::nullopt;
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return std::nullopt;
    const QRectF lineRect = line.rect().translated(layout->position());
    if (p.y() < lineRect.top() - 4 || p.y() > lineRect.bottom() + 4)
        return std::nullopt;
    const QList<DocumentBlock>& blocks = document.blocks();
    qsizetype lo = 0, hi = blocks.size() - 1;
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        const TextRange range = blockRange(blocks.at(mid));
        if (position < range.location)
            hi = mid - 1;
        else if (range.end() >= position)
            return mid;
        else
            lo = mid + 1;
    }
    return std::nullopt;
}

// MARK: - Refresh

void BlockHandleController::refresh() {
    MarkdownTextView* view = host_.handleTextView();
    if (isDraggingBlock_ || host_.handleDocument().hasPendingWriterText() || !view || !blockHandle_)
        return;
    updateTimer_.stop();
    const QList<DocumentBlock>& blocks = host_.handleDocument().blocks();
    if (!hoveredBlockIndex_ || *hoveredBlockIndex_ < 0 || *hoveredBlockIndex_ >= blocks.size()) {
        hideHandle();
        return;
    }
    const BlockAddress target = BlockAddress::rawOffset(blocks.at(*hoveredBlockIndex_).rawRange.location);
    TextRange range;
    if (const auto block = host_.handleDocument().block(target))
        range = blockRange(*block);
    else
        range = view->lineRange(std::min(view->selectedRange().location, view->textStorage().length()));
    const Rect rect = rangeFrame(range);
    if (rect.isNull()) {
        hideHandle();
        return;
    }
    if (!handleTarget_ || *handleTarget_ != target || handleMenuIsStale)
        handleMenuIsStale = false;
    handleTarget_ = target;
    const QPointF origin = viewportOrigin();
    const double top = rect.minY() - view->verticalScrollBar()->value() + origin.y();
    const double h = rect.size.height;
    const double centre = h <= 22 ? top + 11 : top + std::min(h, 28.0) / 2;
    const QRect frame = view->geometry();
    if (centre < frame.top() - 4 || centre > frame.bottom() + 4) {
        hideHandle();
        return;
    }
    const QTextFrameFormat root = view->document()->rootFrame()->frameFormat();
    const double prose = root.leftMargin() + (view->textColumn() ? view->textColumn()->proseOffset : 0);
    const double x = origin.x() + prose - view->horizontalScrollBar()->value() - 12 - 44;
    blockHandle_->setGeometry(QRectF(x + 7, centre - 15, 30, 30).toRect());
    blockHandle_->tint = tint;
    blockHandle_->raise();
    showHandle();
    if (gutterView_) {
        const QRectF occluded =
            QRectF(blockHandle_->geometry()).translated(-QPointF(gutterView_->geometry().topLeft()));
        if (gutterView_->occludedRect() != occluded)
            gutterView_->setOccludedRect(occluded);
    }
}

void BlockHandleController::scheduleRefresh() {
    updateTimer_.start();
}

void BlockHandleController::showHandle() {
    if (!blockHandle_)
        return;
    if (blockHandle_->isHidden() || blockHandle_->opacity() < 1) {
        blockHandle_->show();
        animateOpacity(blockHandle_, 1, false);
    }
}

void BlockHandleController::hideHandle() {
    if (gutterView_ && gutterView_->occludedRect())
        gutterView_->setOccludedRect(std::nullopt);
    if (blockHandle_ && !blockHandle_->isHidden())
        animateOpacity(blockHandle_, 0, true);
}

// MARK: - Menu

QMenu* BlockHandleController::blockMenu(const BlockAddress& target, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QPointer<BlockHandleController> self(this);
    auto perform = [self](BlockEdit edit, BlockAddress at) {
        return [self, edit = std::move(edit), at] {
            if (self)
                self->host_.performStructuralEdit(edit, at);
        };
    };
    connect(menu->addAction(u"Insert Above"_qs), &QAction::triggered, menu,
            perform(BlockEdit::insertParagraph(InsertPosition::above), target));
    connect(menu->addAction(u"Insert Below"_qs), &QAction::triggered, menu,
            perform(BlockEdit::insertParagraph(InsertPosition::below), target));
    EditorDocumentModel& document = host_.handleDocument();
    if (const auto table = document.table(target)) {
        menu->addSeparator();
        TableCellPosition cell{table->table.rowCount() - 1, table->table.columnCount() - 1};
        if (const auto active = host_.handleActiveTableCell(); active && active->first == table->ordinal)
            cell = active->second;
        const qsizetype ordinal = table->ordinal;
        QMenu* section = MarkdownTableMenu::tableMenu(
            table->table, cell.row, cell.column,
            [self, cell, ordinal](TableEditAction action) {
                if (self)
                    self->host_.performStructuralEdit(BlockEdit::editTable(action, cell),
                                                      BlockAddress::table(ordinal));
            },
            menu);
        menu->addMenu(section);
    }
    menu->addSeparator();
    QMenu* turnInto = menu->addMenu(u"Turn Into"_qs);
    const auto block = document.block(target);
    const bool isTable = block && block->kind.kind == BlockKind::Case::table;
    for (const TurnIntoRow& row : turnIntoRows()) {
        if (isTable && row.kind.kind != BlockKind::Case::codeBlock)
            continue;
        connect(turnInto->addAction(QString::fromUtf16(row.title)), &QAction::triggered, menu,
                perform(BlockEdit::turnInto(row.kind), target));
    }
    connect(menu->addAction(u"Duplicate"_qs), &QAction::triggered, menu,
            perform(BlockEdit::duplicate(), target));
    menu->addSeparator();
    connect(menu->addAction(u"Delete"_qs), &QAction::triggered, menu, perform(BlockEdit::remove(), target));
    return menu;
}

void BlockHandleController::openMenu() {
    if (!handleTarget_ || !blockHandle_)
        return;
    QMenu* menu = blockMenu(*handleTarget_, blockHandle_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(blockHandle_->mapToGlobal(QPoint(0, blockHandle_->height())));
}

// MARK: - Drag

void BlockHandleController::beginBlockDrag(QPointF viewportPoint) {
    MarkdownTextView* view = host_.handleTextView();
    if (!view)
        return;
    host_.syncDocumentFromText(host_.handleMode());
    if (handleTarget_ && !host_.handleDocument().block(*handleTarget_))
        return;
    const QList<Rect> frames = blockFrames();
    const double y = viewportPoint.y() + view->verticalScrollBar()->value();
    const auto index = nearestFrameIndex(y, frames);
    if (!index)
        return;
    dragSourceIndex_ = *index;
    dragFrames_ = frames;
    isDraggingBlock_ = true;
    pendingReorderSteps_ = 0;
    lastDragPoint_ = viewportPoint;
    makeDragGhost(*index, frames, y);
    if (blockHandle_)
        blockHandle_->setOpacity(0);
}

void BlockHandleController::makeDragGhost(qsizetype sourceIndex, const QList<Rect>& frames, double grabY) {
    MarkdownTextView* view = host_.handleTextView();
    QWidget* container =
        blockHandle_ ? blockHandle_->parentWidget() : (view ? view->parentWidget() : nullptr);
    if (!view || !container)
        return;
    const auto [first, last] =
        BlockStructuralCommand::subtreeBlockRange(sourceIndex, host_.handleDocument().blocks());
    Rect united = Rect::null();
    for (qsizetype k = first; k < last && k < frames.size(); ++k)
        if (!frames.at(k).isNull())
            united = united.united(frames.at(k));
    if (united.isNull())
        return;
    const QRectF ghost(united.origin.x - 6, united.origin.y - 4, united.size.width + 12,
                       united.size.height + 8);
    const QPointF scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QRect inViewport = ghost.translated(-scroll).toAlignedRect();
    auto* label = new QLabel(container);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setPixmap(view->viewport()->grab(inViewport));
    auto* effect = new QGraphicsOpacityEffect(label);
    effect->setOpacity(0.55);
    label->setGraphicsEffect(effect);
    label->setGeometry(inViewport.translated(viewportOrigin().toPoint()));
    label->show();
    label->raise();
    dragGhost_ = label;
    ghostGrabOffset_ = grabY - ghost.top();
}

void BlockHandleController::updateBlockDrag(QPointF viewportPoint) {
    MarkdownTextView* view = host_.handleTextView();
    if (!view || !dragSourceIndex_ || !dropIndicator_)
        return;
    lastDragPoint_ = viewportPoint;
    const double scrollY = view->verticalScrollBar()->value();
    const double y = viewportPoint.y() + scrollY;
    const auto plan = BlockSelectionResolver::planReorder(*dragSourceIndex_, host_.handleDocument().blocks(),
                                                          dragFrames_, y);
    pendingReorderSteps_ = plan.steps;
    const QPointF origin = viewportOrigin();
    const double lineY = origin.y() + plan.indicatorY - scrollY;
    const QRect frame = view->geometry();
    dropIndicator_->color = accent;
    dropIndicator_->setGeometry(
        QRectF(frame.left() + 6, lineY - 1.5, std::max(0, frame.width() - 12), 3).toAlignedRect());
    dropIndicator_->show();
    dropIndicator_->raise();
    dropIndicator_->update();
    if (dragGhost_) {
        QRect g = dragGhost_->geometry();
        g.moveTop(int(std::lround(origin.y() + y - ghostGrabOffset_ - scrollY)));
        dragGhost_->setGeometry(g);
    }
    updateAutoscroll(viewportPoint.y(), view->viewport()->height());
}

void BlockHandleController::updateAutoscroll(double p, double visibleHeight) {
    double c = 0;
    if (p < autoscrollBand)
        c = -(autoscrollBand - p) / autoscrollBand;
    else if (p > visibleHeight - autoscrollBand)
        c = (p - (visibleHeight - autoscrollBand)) / autoscrollBand;
    autoscrollVelocity_ = std::clamp(autoscrollMaximum * c, -autoscrollMaximum, autoscrollMaximum);
    if (autoscrollVelocity_ == 0) {
        stopAutoscroll();
        return;
    }
    if (!autoscrollTimer_.isActive())
        autoscrollTimer_.start();
}

void BlockHandleController::stepAutoscroll() {
    MarkdownTextView* view = host_.handleTextView();
    if (!view || autoscrollVelocity_ == 0)
        return;
    QScrollBar* bar = view->verticalScrollBar();
    const int newY = std::clamp(int(std::lround(bar->value() + autoscrollVelocity_)), 0, bar->maximum());
    if (newY != bar->value()) {
        bar->setValue(newY);
        if (isDraggingBlock_)
            updateBlockDrag(lastDragPoint_);
    }
}

void BlockHandleController::stopAutoscroll() {
    autoscrollTimer_.stop();
    autoscrollVelocity_ = 0;
}

void BlockHandleController::endBlockDrag(bool commit) {
    if (!isDraggingBlock_)
        return;
    isDraggingBlock_ = false;
    stopAutoscroll();
    if (dropIndicator_)
        dropIndicator_->hide();
    delete dragGhost_.data();
    const qsizetype steps = pendingReorderSteps_;
    const std::optional<qsizetype> source = dragSourceIndex_;
    pendingReorderSteps_ = 0;
    dragSourceIndex_.reset();
    dragFrames_.clear();
    if (commit && steps != 0 && source) {
        const QList<DocumentBlock>& blocks = host_.handleDocument().blocks();
        if (*source >= 0 && *source < blocks.size())
            host_.performStructuralEdit(BlockEdit::move(steps),
                                        BlockAddress::rawOffset(blocks.at(*source).rawRange.location));
    }
    if (blockHandle_)
        blockHandle_->setOpacity(0.01);
    refresh();
}

} // namespace vorn
