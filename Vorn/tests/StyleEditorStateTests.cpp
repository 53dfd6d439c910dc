// The style editor's state machine: the line undo tracker by a table of
// (tracker state, incoming subject) rows, and the editor's edits of a line
// and of a link by tables of (actions, expected live changes, undo steps,
// other callbacks) against a presenter double that echoes every change.

#include "Vorn/Inspectors/StyleEditorState.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorn {
namespace style_editor_state_tests {

const QUuid lineID = QUuid::fromString(QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}"));

DiagramPrimitive sampleLine(double x1 = 0, double y1 = 0, double x2 = 100, double y2 = 0) {
    DiagramPrimitive l =
        DiagramPrimitive::line(lineID, x1, y1, x2, y2, std::nullopt, std::nullopt, LineStyle::solid, 2,
                               ArrowheadStyle::none, false, false, std::nullopt);
    l.createdAt = Date{50};
    l.modifiedAt = Date{50};
    return l;
}

Link sampleLink() {
    Link l = Link::nodeToNode(QUuid::fromString(QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000002}")),
                              QUuid::createUuid(), QUuid::createUuid());
    l.createdAt = Date{60};
    return l;
}

TEST(LineEditorUndoTrackerTests, RebaseKeepsAnEchoAndTakesEverythingElse) {
    const DiagramPrimitive committed = sampleLine();
    DiagramPrimitive edited = committed;
    edited.strokeWidth = 4;
    DiagramPrimitive echo = edited;
    echo.modifiedAt = Date{999};
    DiagramPrimitive foreign = committed;
    foreign.lineStyle = LineStyle::dotted;
    struct Row {
        std::string name;
        std::optional<DiagramPrimitive> emitted;
        DiagramPrimitive incoming;
        DiagramPrimitive expectedCommitted;
    };
    const std::vector<Row> rows{
        {"nothing emitted: a foreign change is the baseline", std::nullopt, foreign, foreign},
        {"emitted, different line arrives: baseline", edited, foreign, foreign},
        {"emitted, its echo arrives: the step stays open", edited, echo, committed},
        {"an echo that differs only in its date matches", edited, edited, committed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LineEditorUndoTracker tracker{committed, row.emitted};
        tracker.rebase(row.incoming);
        EXPECT_EQ(tracker.committedLine, row.expectedCommitted);
        EXPECT_FALSE(tracker.emittedLine);
    }
    DiagramPrimitive nan = committed;
    nan.strokeWidth = std::nan("");
    EXPECT_FALSE(isSameLineContent(nan, nan)) << "NaN never matches";
}

struct Step {
    DiagramPrimitive before;
    DiagramPrimitive after;
};

struct Presenter {
    ThemeManager theme;
    StyleEditorSubject model;
    std::vector<StyleEditorSubject> changes;
    std::vector<Step> steps;
    std::vector<std::optional<QString>> labels;
    std::vector<int> usedMentions;
    int swaps = 0, removals = 0, deletions = 0, closes = 0;
    bool echoes = true;
    std::unique_ptr<StyleEditorState> editor;

    explicit Presenter(StyleEditorInputs inputs) : model(inputs.subject) {
        StyleEditorCallbacks c;
        c.onChange = [this](const StyleEditorSubject& s) {
            changes.push_back(s);
            if (!echoes)
                return;
            model = s;
            if (auto* line = std::get_if<DiagramPrimitive>(&model.value))
                line->modifiedAt.secondsSinceReferenceDate += 1;
            editor->setSubject(model);
        };
        if (inputs.subject.isLine())
            c.onCommitLine = [this](const DiagramPrimitive& b, const DiagramPrimitive& a) {
                steps.push_back({b, a});
            };
        c.onLabelChange = [this](const std::optional<QString>& l) { labels.push_back(l); };
        c.onUseLinkLabel = [this](int i) { usedMentions.push_back(i); };
        c.onSwapDirection = [this] { ++swaps; };
        c.onRemoveFromNote = [this] { ++removals; };
        c.onDelete = [this] { ++deletions; };
        c.onClose = [this] { ++closes; };
        editor = std::make_unique<StyleEditorState>(std::move(inputs), c, theme);
        editor->appear();
    }
};

StyleEditorInputs lineInputs(DiagramPrimitive line = sampleLine()) {
    StyleEditorInputs in(StyleEditorSubject::line(line), "Left", "Right");
    in.sourceIsLeft = StyleEditorState::lineSourceIsLeft(line);
    return in;
}

TEST(StyleEditorStateTests, LineEditsBecomeOneUndoStepPerGesture) {
    using Edit = std::function<void(DiagramPrimitive&)>;
    const Edit same = [](DiagramPrimitive&) {};
    struct Row {
        std::string name;
        std::function<void(StyleEditorState&)> actions;
        int expectedChanges;
        std::vector<std::pair<Edit, Edit>> steps;
    };
    const std::vector<Row> rows{
        {"a thickness drag from 2 to 6 is one step",
         [](auto& s) {
             s.thicknessEditingChanged(true);
             for (double t : {2.5, 3.0, 4.0, 5.0, 6.0})
                 s.setLineThickness(t);
             s.thicknessEditingChanged(false);
         },
         5,
         {{same, [](DiagramPrimitive& l) { l.strokeWidth = 6; }}}},
        {"releasing the slider unmoved is no step",
         [](auto& s) {
             s.thicknessEditingChanged(true);
             s.thicknessEditingChanged(false);
         },
         0,
         {}},
        {"a line style commits at once",
         [](auto& s) { s.setLineStyle(LineStyle::dashed); },
         1,
         {{same, [](DiagramPrimitive& l) { l.lineStyle = LineStyle::dashed; }}}},
        {"an arrowhead shape commits at once",
         [](auto& s) { s.setArrowheadSelection(ArrowheadStyle::dot); },
         1,
         {{same, [](DiagramPrimitive& l) { l.arrowheadStyle = ArrowheadStyle::dot; }}}},
        {"a chip on a line promotes none to arrow and commits; no swap",
         [](auto& s) { s.setArrow(true, true); },
         1,
         {{same,
           [](DiagramPrimitive& l) {
               l.sourceArrow = true;
               l.arrowheadStyle = ArrowheadStyle::arrow;
           }}}},
        {"a colour commits at once; the reset too",
         [](auto& s) {
             s.pickColor(QColor(0x11, 0x22, 0x33));
             s.resetColor();
         },
         2,
         {{same, [](DiagramPrimitive& l) { l.color = "#112233"; }},
          {[](DiagramPrimitive& l) { l.color = "#112233"; }, same}}},
        {"label typing joins the next commit, trimmed",
         [](auto& s) {
             s.setLabelText(" d");
             s.setLabelText(" de ");
             s.setLineStyle(LineStyle::dotted);
         },
         3,
         {{same,
           [](DiagramPrimitive& l) {
               l.title = "de";
               l.lineStyle = LineStyle::dotted;
           }}}},
        {"label typing is closed when the panel goes",
         [](auto& s) {
             s.setLabelText("uses");
             s.disappear();
         },
         1,
         {{same, [](DiagramPrimitive& l) { l.title = "uses"; }}}},
        {"a font size on a line changes nothing to commit",
         [](auto& s) {
             s.setLabelFontSize(40);
             s.disappear();
         },
         1,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Presenter p(lineInputs());
        row.actions(*p.editor);
        EXPECT_EQ(static_cast<int>(p.changes.size()), row.expectedChanges);
        EXPECT_EQ(p.swaps, 0);
        ASSERT_EQ(p.steps.size(), row.steps.size());
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            DiagramPrimitive before = sampleLine(), after = sampleLine();
            row.steps[i].first(before);
            row.steps[i].second(after);
            EXPECT_TRUE(isSameLineContent(p.steps[i].before, before)) << p.steps[i].before;
            EXPECT_TRUE(isSameLineContent(p.steps[i].after, after)) << p.steps[i].after;
        }
    }
}

TEST(StyleEditorStateTests, AnUndoWhileOpenIsTheNextBeforeLine) {
    Presenter p(lineInputs());
    p.editor->setLineStyle(LineStyle::dashed);
    DiagramPrimitive undone = sampleLine();
    p.editor->setSubject(StyleEditorSubject::line(undone)); // from the undo manager, not an echo
    p.editor->setLineStyle(LineStyle::dotted);
    ASSERT_EQ(p.steps.size(), 2u);
    EXPECT_EQ(p.steps[1].before.lineStyle, LineStyle::solid);
    EXPECT_EQ(p.steps[1].after.lineStyle, LineStyle::dotted);
    EXPECT_EQ(p.editor->lineUndoTracker()->committedLine.lineStyle, LineStyle::dotted);
}

TEST(StyleEditorStateTests, LinkEditsAndArrows) {
    struct Row {
        std::string name;
        bool sourceIsLeft;
        std::function<void(StyleEditorState&)> actions;
        std::function<void(Link&)> expectedLast; // absent: no live change
        int swaps;
    };
    const std::vector<Row> rows{
        {"left on, source left: swap only", true, [](auto& s) { s.setArrow(true, true); }, {}, 1},
        {"left on, source right: target arrow", false, [](auto& s) { s.setArrow(true, true); },
         [](Link& l) {
             l.style.targetArrow = true;
             l.style.sourceArrow = false;
             l.style.arrowheadStyle = ArrowheadStyle::arrow;
         },
         0},
        {"both chips on: both arrows, no swap", true,
         [](auto& s) {
             s.setArrow(false, true);
             s.setArrow(true, true);
         },
         [](Link& l) {
             l.style.sourceArrow = true;
             l.style.targetArrow = true;
             l.style.arrowheadStyle = ArrowheadStyle::arrow;
         },
         0},
        {"both chips off leave the shape", true,
         [](auto& s) {
             s.setArrow(false, true);
             s.setArrow(false, false);
         },
         [](Link& l) {
             l.style.sourceArrow = false;
             l.style.targetArrow = false;
             l.style.arrowheadStyle = ArrowheadStyle::arrow;
         },
         0},
        {"label font 40 is stored as 32", true, [](auto& s) { s.setLabelFontSize(40); },
         [](Link& l) { l.style.labelFontSize = 32; }, 0},
        {"label font 2 is stored as 8", true, [](auto& s) { s.setLabelFontSize(2); },
         [](Link& l) { l.style.labelFontSize = 8; }, 0},
        {"a picked colour fixes the role; Ink keeps it", true,
         [](auto& s) {
             s.pickColor(QColor(255, 0, 0));
             s.resetColor();
         },
         [](Link& l) {
             l.strokeColorRole = LinkStrokeColorRole::fixed;
             l.style.colorOverride.reset();
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Link link = sampleLink();
        link.style.arrowheadStyle = ArrowheadStyle::none;
        link.style.sourceArrow = link.style.targetArrow = false;
        StyleEditorInputs in(StyleEditorSubject::link(link), "A", "B");
        in.sourceIsLeft = row.sourceIsLeft;
        Presenter p(in);
        row.actions(*p.editor);
        EXPECT_EQ(p.swaps, row.swaps);
        if (!row.expectedLast) {
            EXPECT_TRUE(p.changes.empty());
            continue;
        }
        ASSERT_FALSE(p.changes.empty());
        Link expected = link;
        row.expectedLast(expected);
        EXPECT_EQ(p.changes.back(), StyleEditorSubject::link(expected));
        EXPECT_TRUE(p.steps.empty()) << "the link editor has no tracker";
    }
}

TEST(StyleEditorStateTests, LabelSectionAndActions) {
    Link link = sampleLink();
    StyleEditorInputs in(StyleEditorSubject::link(link), "Alpha", "Beta");
    in.derivedLabel = "uses";
    in.mentions = {"A uses B.", "Also A uses B.", "A again uses B."};
    Presenter p(in);
    auto& s = *p.editor;
    EXPECT_EQ(s.labelPlaceholder(), "uses");
    EXPECT_TRUE(s.useLinkLabelEnabled());
    EXPECT_FALSE(s.showsResetLabel());
    s.useLinkLabelAction();
    EXPECT_TRUE(s.showMentionChoice());
    s.chooseMention(2);
    EXPECT_EQ(p.usedMentions, std::vector<int>{2});
    EXPECT_FALSE(s.showMentionChoice());

    s.setLabelText("calls ");
    ASSERT_EQ(p.labels.size(), 1u);
    EXPECT_EQ(p.labels[0], "calls");
    // The presenter stores the label; a trailing space typed again still reports.
    Link labelled = link;
    labelled.label = "calls";
    s.setSubject(StyleEditorSubject::link(labelled));
    EXPECT_EQ(s.labelText(), "calls");
    EXPECT_TRUE(s.showsResetLabel());
    EXPECT_EQ(s.labelPlaceholder(), "Label");
    s.setLabelText("");
    EXPECT_EQ(p.labels.back(), QString());
    s.resetLabel();
    EXPECT_EQ(p.labels.back(), std::nullopt);

    Link emptyLabel = link;
    emptyLabel.label = "";
    s.setSubject(StyleEditorSubject::link(emptyLabel));
    EXPECT_FALSE(s.useLinkLabelEnabled()) << "its own empty label hides the derived one";

    EXPECT_EQ(s.removeFromNoteForm(), RemoveFromNoteForm::relation);
    s.pressRemoveFromNote();
    EXPECT_TRUE(s.showRemoveFromNoteConfirm());
    EXPECT_EQ(p.removals, 0);
    s.cancelRemoveFromNote();
    s.pressRemoveFromNote();
    s.confirmRemoveFromNote();
    EXPECT_EQ(p.removals, 1);
    EXPECT_FALSE(s.showRemoveFromNoteConfirm());

    Link dangling = link;
    dangling.type = LinkType::dangling;
    dangling.targetNodeID.reset();
    s.setSubject(StyleEditorSubject::link(dangling));
    EXPECT_EQ(s.removeFromNoteForm(), RemoveFromNoteForm::none);
    EXPECT_FALSE(s.showsLinkLabelTools());

    DiagramPrimitive withRelation = sampleLine();
    withRelation.savedRelation = SavedLineRelation{QUuid::createUuid(), QUuid::createUuid(), "uses"};
    Presenter lp(lineInputs(withRelation));
    lp.editor->pressRemoveFromNote();
    EXPECT_EQ(lp.removals, 1) << "a line's relation goes at once";
}

TEST(StyleEditorStateTests, TextsAndGeometry) {
    const std::vector<std::pair<QString, QString>> titles{
        {"  Twelve chars  ", "Twelve chars"},
        {"Thirteen char", "Thirteen c…"},
        {"A title of twenty-five c", "A title of…"},
        {"\nshort\n", "short"},
    };
    for (const auto& [in, out] : titles)
        EXPECT_EQ(StyleEditorState::shortTitle(in), out) << in.toStdString();
    EXPECT_EQ(StyleEditorState::thicknessReading(0.5), "0.5 pt");
    EXPECT_EQ(StyleEditorState::thicknessReading(2.5), "2.5 pt");
    EXPECT_EQ(StyleEditorState::fontSizeReading(13.9), "13 pt");
    EXPECT_EQ(StyleEditorState::fontSizeReading(std::nan("")), "– pt");

    struct Geometry {
        double x1, y1, x2, y2;
        bool left;
    };
    for (const Geometry& g : std::vector<Geometry>{
             {0, 0, 19, 50, true}, {0, 50, 19, 0, false}, {20, 50, 0, 0, false}, {0, 50, 20, 0, true}})
        EXPECT_EQ(StyleEditorState::lineSourceIsLeft(sampleLine(g.x1, g.y1, g.x2, g.y2)), g.left)
            << g.x1 << "," << g.y1 << " → " << g.x2 << "," << g.y2;

    Link link = sampleLink();
    link.style.labelPositionOffset = Size{12.7, -3.2};
    StyleEditorInputs in(StyleEditorSubject::link(link), "Left end", "Right end");
    in.sourceTitle = "Source";
    ThemeManager theme;
    StyleEditorState s(in, {}, theme);
    EXPECT_EQ(s.labelPositionReading(), "x 12  y -3");
    EXPECT_EQ(s.leftChipText(), "Source");
    EXPECT_EQ(s.rightChipText(), "Right end");
    EXPECT_EQ(s.headerTitle(), "Link");

    StyleEditorState line(lineInputs(), {}, theme);
    EXPECT_EQ(line.headerTitle(), "Line");
    EXPECT_EQ(line.labelPlaceholder(), "depends on");
    EXPECT_EQ(line.displayColor(), theme.selectedTheme().brandAccent);
}

TEST(StyleEditorStateTests, ForwardersCallOnlyTheirKind) {
    int links = 0, lines = 0;
    const auto countLink = [&](const Link&) { ++links; };
    const auto countLine = [&](const DiagramPrimitive&) { ++lines; };
    forwardLinkChange(StyleEditorSubject::line(sampleLine()), countLink);
    forwardLineChange(StyleEditorSubject::line(sampleLine()), countLine);
    forwardLinkChange(StyleEditorSubject::link(sampleLink()), countLink);
    forwardLineChange(StyleEditorSubject::link(sampleLink()), countLine);
    EXPECT_EQ(links, 1);
    EXPECT_EQ(lines, 1);
    EXPECT_NE(StyleEditorSubject::line(sampleLine()), StyleEditorSubject::link(sampleLink()));
}

} // namespace style_editor_state_tests
} // namespace vorn
