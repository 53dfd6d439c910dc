#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/ErrorCallout.h"
#include "Vorn/views/VornDialog.h"
#include "Vorn/views/VornModal.h"
#include "Vorn/views/VornPresentationButton.h"

#include "EventLoopTestSupport.h"
#include "KitTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::countNear;
using testing::near;
using testing::over;
using testing::pixelAt;
using testing::renderWidget;

// What the actions and the dismissal did, in order.
struct Journal {
    std::vector<std::string> entries;
    std::function<void()> note(std::string entry) {
        return [this, entry] { entries.push_back(entry); };
    }
};

VornDialogAction action(QString title, std::function<void()> run, bool isDefault = false,
                        std::optional<VornButtonRole> role = std::nullopt, bool enabled = true) {
    return VornDialogAction{std::move(title), role, enabled, isDefault, std::move(run)};
}

TEST(VornDialogTests, ShowsTitleMessageInputAndButtonsInOrder) {
    ThemeManager theme;
    QString name = QStringLiteral("Draft");
    Journal journal;
    VornDialog dialog(QStringLiteral("Rename Canvas"), QStringLiteral("Choose a new name."),
                      Binding<QString>::to(name), QStringLiteral("Name"),
                      {action("Cancel", journal.note("cancel"), false, VornButtonRole::cancel),
                       action("Rename", journal.note("rename"), true)},
                      journal.note("dismiss"), theme);
    dialog.resize(420, dialog.heightForWidth(420));
    EXPECT_EQ(dialog.titleLabel()->text(), "Rename Canvas");
    EXPECT_EQ(dialog.messageLabel()->text(), "Choose a new name.");
    EXPECT_EQ(dialog.accessibleName(), "Rename Canvas");
    ASSERT_NE(dialog.inputField(), nullptr);
    EXPECT_EQ(dialog.inputField()->placeholderText(), "Name");
    EXPECT_EQ(dialog.inputField()->text(), "Draft");
    ASSERT_EQ(dialog.buttons().size(), 2u);
    EXPECT_EQ(dialog.buttons()[0]->text(), "Cancel");
    EXPECT_EQ(dialog.buttons()[1]->text(), "Rename");
    EXPECT_FALSE(dialog.actionsInColumn());
    EXPECT_FALSE(dialog.actionsScroll());
    EXPECT_EQ(dialog.messageLabel()->palette().color(QPalette::WindowText),
              theme.selectedTheme().mutedTextColor);

    // Typing writes the binding; the row keeps its buttons at the trailing edge, in order.
    dialog.show();
    QTest::keyClicks(dialog.inputField(), "X");
    EXPECT_EQ(name, "DraftX");
    const QRect cancel = dialog.buttons()[0]->geometry();
    const QRect rename = dialog.buttons()[1]->geometry();
    EXPECT_LT(cancel.right(), rename.left());
    EXPECT_EQ(rename.left() - cancel.right() - 1, 16);
    EXPECT_EQ(dialog.buttons()[1]->mapTo(&dialog, QPoint(rename.width(), 0)).x(), dialog.width() - 24);
    EXPECT_GE(rename.height(), 44);
    EXPECT_TRUE(dialog.inputField()->hasFocus() || !dialog.isActiveWindow());
}

TEST(VornDialogTests, APressedActionRunsThenDismissesAndADisabledOneDoesNothing) {
    ThemeManager theme;
    Journal journal;
    VornDialog dialog(QStringLiteral("Delete"), std::nullopt, std::nullopt, QString(),
                      {action("Keep", journal.note("keep"), false, std::nullopt, false),
                       action("Delete", journal.note("delete"), false, VornButtonRole::destructive)},
                      journal.note("dismiss"), theme);
    EXPECT_EQ(dialog.inputField(), nullptr);
    EXPECT_EQ(dialog.messageLabel(), nullptr);
    EXPECT_FALSE(dialog.buttons()[0]->isEnabled());
    dialog.trigger(0);
    EXPECT_TRUE(journal.entries.empty());
    dialog.buttons()[1]->click();
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"delete", "dismiss"}));
    EXPECT_TRUE(dialog.buttons()[1]->destructive());
    EXPECT_EQ(dialog.buttons()[1]->textColor(), theme.selectedTheme().errorTextColor);
}

struct KeyCase {
    const char* name;
    std::vector<VornDialogAction> (*actions)(Journal&);
    Qt::Key key;
    std::vector<std::string> expected;
};

TEST(VornDialogTests, ReturnRunsTheFirstEnabledDefaultAndEscapeTheCancelAction) {
    const KeyCase cases[] = {
        {"return runs the default",
         [](Journal& j) {
             return std::vector{action("Cancel", j.note("cancel"), false, VornButtonRole::cancel),
                                action("OK", j.note("ok"), true)};
         },
         Qt::Key_Return,
         {"ok", "dismiss"}},
        {"escape runs the cancel",
         [](Journal& j) {
             return std::vector{action("Cancel", j.note("cancel"), false, VornButtonRole::cancel),
                                action("OK", j.note("ok"), true)};
         },
         Qt::Key_Escape,
         {"cancel", "dismiss"}},
        {"a disabled default is skipped for the next",
         [](Journal& j) {
             return std::vector{action("First", j.note("first"), true, std::nullopt, false),
                                action("Second", j.note("second"), true)};
         },
         Qt::Key_Return,
         {"second", "dismiss"}},
        {"no enabled default: the dialog stays",
         [](Journal& j) { return std::vector{action("OK", j.note("ok"), true, std::nullopt, false)}; },
         Qt::Key_Return,
         {}},
        {"default wins over cancel: escape does not run it",
         [](Journal& j) {
             return std::vector{action("Close", j.note("close"), true, VornButtonRole::cancel)};
         },
         Qt::Key_Escape,
         {}},
    };
    ThemeManager theme;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        VornDialog dialog(QStringLiteral("Title"), std::nullopt, std::nullopt, QString(), c.actions(journal),
                          journal.note("dismiss"), theme);
        QTest::keyClick(&dialog, c.key);
        EXPECT_EQ(journal.entries, c.expected);
    }
}

TEST(VornDialogTests, SubmittingTheFieldRunsTheDefaultOnce) {
    ThemeManager theme;
    QString text;
    Journal journal;
    VornDialog dialog(QStringLiteral("Name"), std::nullopt, Binding<QString>::to(text),
                      QStringLiteral("Name"), {action("Create", journal.note("create"), true)},
                      journal.note("dismiss"), theme);
    dialog.show();
    dialog.inputField()->setFocus();
    QTest::keyClick(dialog.inputField(), Qt::Key_Return);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"create", "dismiss"}));
}

TEST(VornDialogTests, ActionLayoutFollowsCountAndTitleLength) {
    struct Row {
        int count;
        int titleLength;
        bool column;
        bool scrolls;
    };
    const Row rows[] = {{1, 5, false, false},
                        {2, 32, false, false},
                        {2, 33, true, false},
                        {3, 5, true, false},
                        {4, 5, true, true}};
    ThemeManager theme;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.count) + " actions, title " + std::to_string(row.titleLength));
        std::vector<VornDialogAction> actions;
        for (int i = 0; i < row.count; ++i)
            actions.push_back(action(QString(row.titleLength, QChar(u'a' + i)), [] {}));
        VornDialog dialog(
            QStringLiteral("Choose"), std::nullopt, std::nullopt, QString(), actions, [] {}, theme);
        EXPECT_EQ(dialog.actionsInColumn(), row.column);
        EXPECT_EQ(dialog.actionsScroll(), row.scrolls);
        if (row.scrolls) {
            EXPECT_EQ(dialog.actionsScrollArea()->height(), 300);
        }
    }
    // Characters are counted as the user sees them: 32 flags of two code points each stay a row.
    QString flags;
    for (int i = 0; i < 32; ++i)
        flags += QString::fromUtf8("\U0001F1E9\U0001F1EA");
    EXPECT_FALSE(VornDialog::usesColumn({action(flags, [] {})}));
}

TEST(VornDialogTests, ButtonStylesDrawTheirFaces) {
    ThemeManager theme;
    const ThemeProtocol& p = theme.selectedTheme();
    VornPresentationButton emphasized(QStringLiteral("Save"), true, false, theme);
    VornPresentationButton plain(QStringLiteral("Cancel"), false, false, theme);
    emphasized.resize(emphasized.sizeHint());
    plain.resize(plain.sizeHint());
    EXPECT_EQ(emphasized.height(), 44);
    const QImage filled = renderWidget(emphasized, 2.0, p.uiSurface);
    EXPECT_TRUE(near(pixelAt(filled, QPointF(6, 22)), p.brandAccent, 6));
    EXPECT_GT(countNear(filled, QRectF(16, 10, emphasized.width() - 32, 24), Qt::white, 30), 20);
    const QImage neutral = renderWidget(plain, 2.0, p.uiSurface);
    EXPECT_TRUE(
        near(pixelAt(neutral, QPointF(6, 22)), over(withOpacity(p.nodeBgColor, 0.5), p.uiSurface), 4));

    plain.setEnabled(false);
    const QImage dimmed = renderWidget(plain, 2.0, Qt::black);
    EXPECT_TRUE(near(pixelAt(dimmed, QPointF(6, 22)),
                     over(withOpacity(over(withOpacity(p.nodeBgColor, 0.5), Qt::black), 0.4), Qt::black), 6));
}

// --- the modal ------------------------------------------------------------

struct ModalWindow {
    QWidget window;
    ModalWindow(int w = 800, int h = 600) {
        window.resize(w, h);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST(VornModalTests, TheDialogSitsInACentredPanelOfItsOwnHeight) {
    ModalWindow w;
    ThemeManager theme;
    Journal journal;
    VornModal* modal = nullptr;
    modal = new VornModal(
        &w.window, 420, false,
        [&]() -> QWidget* {
            return new VornDialog(
                QStringLiteral("Delete Canvas?"), QStringLiteral("This cannot be undone."), std::nullopt,
                QString(),
                {action("Cancel", journal.note("cancel"), false, VornButtonRole::cancel),
                 action("Delete", journal.note("delete"), true, VornButtonRole::destructive)},
                [&] { modal->dismiss(); }, theme);
        },
        theme);
    EXPECT_FALSE(modal->isPresented());
    modal->setPresented(true);
    ASSERT_NE(modal->content(), nullptr);
    EXPECT_EQ(modal->geometry(), w.window.rect());
    const QRect panel = modal->panelRect();
    EXPECT_EQ(panel.width(), 420);
    ASSERT_TRUE(modal->contentHeight());
    EXPECT_EQ(panel.height(), *modal->contentHeight());
    EXPECT_LT(panel.height(), 600 - 32);
    EXPECT_LE(std::abs(panel.center().x() - 400), 1);
    EXPECT_LE(std::abs(panel.center().y() - 300), 1);

    // Rendered: the backdrop dims the window, the panel is the surface colour, and the texts are there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->graphicsEffect() == nullptr; }, 3000));
    const QImage image = renderWidget(w.window, 1.0, Qt::white);
    EXPECT_TRUE(near(pixelAt(image, QPointF(10, 10)), QColor(191, 191, 191), 3));
    EXPECT_TRUE(near(pixelAt(image, QPointF(panel.left() + 12, panel.center().y())),
                     theme.selectedTheme().uiSurface, 3));
    auto* dialog = qobject_cast<VornDialog*>(modal->content());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), "Delete Canvas?");

    // A click on the backdrop closes nothing; the destructive button runs and the dismiss takes the modal
    // away.
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(modal->isPresented());
    dialog->buttons()[1]->click();
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"delete"}));
    EXPECT_FALSE(modal->isPresented());
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->content() == nullptr && !modal->isVisible(); }, 3000));
}

// A sheet taller than the window, whose height can change.
class TallSheet final : public QWidget {
public:
    explicit TallSheet(int height) : height_(height) {}
    void setHeight(int height) {
        height_ = height;
        updateGeometry();
    }
    QSize sizeHint() const override { return {300, height_}; }

private:
    int height_;
};

TEST(VornModalTests, ATallSheetScrollsInsideAPanelClearOfTheWindowEdges) {
    ModalWindow w(700, 500);
    ThemeManager theme;
    TallSheet* sheet = nullptr;
    VornModal modal(
        &w.window, 900, false, [&] { return sheet = new TallSheet(2000); }, theme);
    modal.setPresented(true);
    EXPECT_EQ(modal.panelRect(), QRect(16, 16, 668, 468));

    // The panel follows the content as it shrinks.
    sheet->setHeight(120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal.panelRect().height() == 120; }, 3000));
    EXPECT_EQ(modal.panelRect().top(), (500 - 120) / 2);
}

TEST(VornModalTests, TheSheetClosesItselfUnlessDismissalIsDisabled) {
    ModalWindow w;
    ThemeManager theme;
    QWidget* sheet = nullptr;
    VornModal modal(
        &w.window, 400, true, [&] { return sheet = new TallSheet(100); }, theme);
    EXPECT_FALSE(VornModal::presentationDismiss(&w.window));
    modal.setPresented(true);
    auto dismiss = VornModal::presentationDismiss(sheet);
    ASSERT_TRUE(dismiss);
    dismiss();
    EXPECT_TRUE(modal.isPresented());
    modal.setDismissalDisabled(false);
    dismiss();
    EXPECT_FALSE(modal.isPresented());
}

TEST(VornModalTests, AnItemModalIsShownWhileItsItemIsPresentAndClearsItOnDismissal) {
    ModalWindow w;
    ThemeManager theme;
    std::vector<QString> built;
    VornItemModal<QString> modal(
        &w.window, 400,
        [&](const QString& item) -> QWidget* {
            built.push_back(item);
            return new TallSheet(80);
        },
        theme);
    modal.setItem(QStringLiteral("first"));
    EXPECT_TRUE(modal.modal()->isPresented());
    modal.setItem(QStringLiteral("second"));
    EXPECT_EQ(built, (std::vector<QString>{"first", "second"}));
    VornModal::presentationDismiss(modal.modal()->content())();
    EXPECT_FALSE(modal.item());
    EXPECT_FALSE(modal.modal()->isPresented());
}

TEST(VornPanelSurfaceTests, DrawsTheSurfaceWithAHairline) {
    ThemeManager theme;
    theme.setColorScheme(ColorScheme::dark);
    VornPanelSurface panel(theme);
    panel.resize(200, 120);
    const QImage image = renderWidget(panel, 2.0, Qt::black);
    EXPECT_TRUE(near(pixelAt(image, QPointF(100, 60)), darkTheme().uiSurface, 2));
    EXPECT_TRUE(near(pixelAt(image, QPointF(0.5, 0.5)), Qt::black, 2)); // outside the rounded corner
}

// --- error callout and destructive style ----------------------------------

TEST(ErrorCalloutTests, ALongMessageWrapsBesideTheSymbolAndTheCalloutFillsItsWidth) {
    ThemeManager theme;
    ErrorCallout callout(QStringLiteral("Enter a color as #RRGGBB."),
                         QStringLiteral("exclamationmark.triangle.fill"), captionFont(), theme);
    EXPECT_EQ(callout.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    const int oneLine = callout.heightForWidth(400);
    ErrorCallout long_(QString(QStringLiteral("The server did not answer. ")).repeated(6),
                       QStringLiteral("exclamationmark.triangle.fill"), captionFont(), theme);
    EXPECT_GT(long_.heightForWidth(240), oneLine * 2);
    long_.resize(240, long_.heightForWidth(240));
    EXPECT_EQ(long_.symbolRect().top(), long_.textRect().top());
    EXPECT_EQ(long_.textRect().left(), 12 + long_.symbolRect().width() + 8);

    callout.resize(400, oneLine);
    const ThemeProtocol& p = theme.selectedTheme();
    const QImage image = renderWidget(callout, 2.0, p.uiSurface);
    EXPECT_TRUE(near(pixelAt(image, QPointF(390, oneLine / 2.0)), over(p.errorSurfaceColor, p.uiSurface), 3));
    EXPECT_TRUE(near(pixelAt(image, QPointF(200, 0.5)), p.errorBorderColor, 30));
    EXPECT_GT(countNear(image, callout.symbolRect(), p.errorTextColor, 30), 20);
    EXPECT_GT(countNear(image, callout.textRect(), p.nodeTitleTextColor, 40), 20);

    theme.setColorScheme(ColorScheme::dark);
    const ThemeProtocol& d = theme.selectedTheme();
    const QImage dark = renderWidget(callout, 2.0, d.uiSurface);
    EXPECT_TRUE(near(pixelAt(dark, QPointF(390, oneLine / 2.0)), over(d.errorSurfaceColor, d.uiSurface), 3));
    EXPECT_GT(countNear(dark, callout.textRect(), d.nodeTitleTextColor, 40), 20);
}

TEST(ErrorCalloutTests, ADestructiveButtonIsNeutralWithAnErrorOutlineAndDimsWhilePressed) {
    ThemeManager theme;
    const ThemeProtocol& p = theme.selectedTheme();
    VornDestructiveButton button(QStringLiteral("Remove from note"), theme);
    button.resize(button.sizeHint());
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    const QImage image = renderWidget(button, 2.0, Qt::black);
    EXPECT_TRUE(near(pixelAt(image, QPointF(4, button.height() / 2.0)), p.uiSurface, 3));
    EXPECT_TRUE(near(pixelAt(image, QPointF(button.width() / 2.0, 0.5)), p.errorBorderColor, 30));
    button.setDown(true);
    const QImage pressed = renderWidget(button, 2.0, Qt::black);
    EXPECT_TRUE(near(pixelAt(pressed, QPointF(4, button.height() / 2.0)),
                     over(withOpacity(p.uiSurface, 0.7), Qt::black), 3));
    button.setDown(false);
    // The padding responds too.
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, button.height() / 2));
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace vorn
