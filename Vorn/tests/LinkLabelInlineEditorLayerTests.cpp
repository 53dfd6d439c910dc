// The inline editor of a link's label: a child text field over the label's
// hit zone that writes trimmed drafts into the link, ignores an early loss
// of focus and commits on Return.

#include "Vorn/Canvas/Layers/LinkLabelInlineEditorLayer.h"

#include "CanvasStateServicesTestSupport.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/onboarding/OnboardingEvent.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace vorn {
namespace {

bool untilEditorShows(const std::function<bool()>& condition, int timeoutMs = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

struct EditorFixture {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    QWidget surface;
    Link link;
    std::vector<std::optional<QString>> tutorialLabels;
    std::unique_ptr<LinkLabelInlineEditorLayer> layer;

    EditorFixture() {
        const NoteNode a =
            NoteNode::make(QUuid::createUuid(), QStringLiteral("A"), Rect(0, 0, 100, 60), Point{0, 0});
        const NoteNode b =
            NoteNode::make(QUuid::createUuid(), QStringLiteral("B"), Rect(0, 0, 100, 60), Point{400, 0});
        state.content().setNodes({a, b});
        link = Link::nodeToNode(QUuid::createUuid(), a.id, b.id);
        state.content().setLinks({link});
        state.viewport().setPanOffset(Size(100, 200));
        state.onOnboardingEvent = [this](const OnboardingEvent& event, const std::optional<QUrl>&) {
            if (const auto* changed = std::get_if<OnboardingEvent::LinkLabelChanged>(&event.value))
                tutorialLabels.push_back(changed->label);
        };
        surface.resize(800, 500);
        surface.show();
        layer = std::make_unique<LinkLabelInlineEditorLayer>(state, theme, &surface);
    }
};

TEST(LinkLabelInlineEditorLayerTests, ShowsAFieldOverTheLabelWhileAnEditIsOpen) {
    EditorFixture f;
    EXPECT_EQ(f.layer->field(), nullptr);
    f.state.beginLinkLabelEdit(f.link.id, Point{0, 0});
    ASSERT_TRUE(untilEditorShows([&] { return f.layer->field() != nullptr; }));
    LinkLabelInlineTextField* field = f.layer->field();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("depends on"));
    EXPECT_EQ(field->text(), QString());
    EXPECT_GE(field->width(), 72);
    EXPECT_GE(field->height(), 32);
    EXPECT_EQ(field->parentWidget(), &f.surface);

    // Zoom 2, label size 14: a 28-point font and at least 39.2 points high.
    Link bigger = f.link;
    bigger.style.labelFontSize = 14;
    f.state.content().setLinks({bigger});
    f.state.viewport().setZoomScale(2);
    ASSERT_TRUE(untilEditorShows([&] { return f.layer->field() && f.layer->field()->height() >= 39; }));
    EXPECT_EQ(f.layer->field(), field); // the same link keeps its field

    f.state.commitLinkLabelEdit();
    EXPECT_TRUE(untilEditorShows([&] { return f.layer->field() == nullptr; }));
}

TEST(LinkLabelInlineEditorLayerTests, TypingStoresTheTrimmedLabelAndTellsTheTutorial) {
    EditorFixture f;
    f.state.beginLinkLabelEdit(f.link.id, Point{0, 0});
    ASSERT_TRUE(untilEditorShows([&] { return f.layer->field() != nullptr; }));
    QTest::keyClicks(f.layer->field(), QStringLiteral("  uses "));
    ASSERT_FALSE(f.state.content().links().empty());
    EXPECT_EQ(f.state.content().links().front().label, QStringLiteral("uses"));
    EXPECT_EQ(f.layer->field()->text(), QStringLiteral("  uses "));
    ASSERT_FALSE(f.tutorialLabels.empty());
    EXPECT_EQ(f.tutorialLabels.back(), QStringLiteral("uses"));
}

TEST(LinkLabelInlineEditorLayerTests, EarlyFocusLossRefocusesAndReturnCommitsOnce) {
    EditorFixture f;
    f.state.beginLinkLabelEdit(f.link.id, Point{0, 0});
    ASSERT_TRUE(untilEditorShows([&] { return f.layer->field() != nullptr; }));
    LinkLabelInlineTextField* field = f.layer->field();
    double now = 10;
    field->clock = [&] { return now; };

    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(field, &in);
    EXPECT_TRUE(f.state.editSession().linkLabelEditorHasFocus());
    // 0.1 s later: spurious, ignored, and the field asks for the focus again.
    now = 10.1;
    QFocusEvent early(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(field, &early);
    EXPECT_TRUE(f.state.editSession().linkLabelEditorHasFocus());
    EXPECT_TRUE(field->isFocusRequestPending());
    // 0.5 s after a new beginning: a real loss of focus; the edit stays open.
    QCoreApplication::sendEvent(field, &in);
    now = 10.6;
    QFocusEvent late(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(field, &late);
    EXPECT_FALSE(f.state.editSession().linkLabelEditorHasFocus());
    EXPECT_TRUE(f.state.editSession().linkLabelEditLinkID().has_value());

    // Return commits; the end of editing that follows is never spurious.
    QCoreApplication::sendEvent(field, &in);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(f.state.editSession().linkLabelEditLinkID().has_value());
    EXPECT_FALSE(f.state.editSession().linkLabelEditorHasFocus());
    EXPECT_TRUE(untilEditorShows([&] { return f.layer->field() == nullptr; }));
}

} // namespace
} // namespace vorn
