#include "Vorn/Canvas/LinkStyleEditorPanelModel.h"
#include "Vorn/Canvas/State/CanvasContent.h"

#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"

namespace vorn {
namespace {

using testing::makeExcerpt;
using testing::makeLink;
using testing::makeNode;
using testing::placeNodes;

// A 20-wide note centred at mid x.
NoteNode noteAt(const QString& title, double midX) {
    return makeNode(title, Rect{{midX - 10, 0}, {20, 20}});
}

class LinkStyleEditorPanelModelTests : public ::testing::Test {
protected:
    CanvasState state{vorn::testing::canvasStateServices()};
};

TEST_F(LinkStyleEditorPanelModelTests, MissingLinkOrSourceGivesNoModel) {
    const NoteNode source = noteAt("Source", 0);
    const NoteNode target = noteAt("Target", 100);
    const Link link = makeLink(source.id, target.id);
    placeNodes(state, {target});
    state.content().setLinks({link});
    EXPECT_FALSE(LinkStyleEditorPanelModel::make(QUuid::createUuid(), state));
    EXPECT_FALSE(LinkStyleEditorPanelModel::make(link.id, state));
}

TEST_F(LinkStyleEditorPanelModelTests, LooseEndAnnotationAndMissingTargetTitles) {
    const NoteNode source = noteAt("Source", 0);
    placeNodes(state, {source});
    Excerpt spaced = makeExcerpt("  first line\nsecond line\n");
    Excerpt blank = makeExcerpt(" \n ");
    state.content().setAnnotationAnchors({spaced, blank});
    const Link loose = Link::make(QUuid::createUuid(), source.id, std::nullopt, Point{5, 5}, std::nullopt,
                                  std::nullopt, LinkType::dangling);
    const Link toSpaced = Link::make(QUuid::createUuid(), source.id, std::nullopt, std::nullopt, spaced.id,
                                     std::nullopt, LinkType::annotation);
    const Link toBlank = Link::make(QUuid::createUuid(), source.id, std::nullopt, std::nullopt, blank.id,
                                    std::nullopt, LinkType::annotation);
    const Link toGone = makeLink(source.id, QUuid::createUuid());
    state.content().setLinks({loose, toSpaced, toBlank, toGone});

    const auto looseModel = LinkStyleEditorPanelModel::make(loose.id, state);
    ASSERT_TRUE(looseModel);
    EXPECT_EQ(looseModel->link, loose);
    EXPECT_EQ(looseModel->leftEndpointTitle, "Source");
    EXPECT_EQ(looseModel->rightEndpointTitle, "Loose end");
    EXPECT_FALSE(looseModel->sourceTitle);
    EXPECT_FALSE(looseModel->targetTitle);
    EXPECT_TRUE(looseModel->sourceIsLeft);
    EXPECT_FALSE(looseModel->derivedLabel);
    EXPECT_TRUE(looseModel->mentions.empty());

    EXPECT_EQ(LinkStyleEditorPanelModel::make(toSpaced.id, state)->rightEndpointTitle,
              "first line second line");
    EXPECT_EQ(LinkStyleEditorPanelModel::make(toBlank.id, state)->rightEndpointTitle, "Annotation");
    EXPECT_EQ(LinkStyleEditorPanelModel::make(toGone.id, state)->rightEndpointTitle, "Missing target");
}

TEST_F(LinkStyleEditorPanelModelTests, SidesDerivedLabelAndMentionsOfARelation) {
    NoteNode source = noteAt("Source", 110);
    source.markdownContent = QStringLiteral("Builds on [[Target]]\nAlso [[Target]] again");
    NoteNode target = noteAt("Target", 100);
    placeNodes(state, {source, target});
    const Link relation = makeLink(source.id, target.id);
    state.content().setLinks({relation});

    const auto close = LinkStyleEditorPanelModel::make(relation.id, state);
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->sourceIsLeft); // 10 apart: within the tolerance
    EXPECT_EQ(close->leftEndpointTitle, "Source");
    EXPECT_EQ(close->rightEndpointTitle, "Target");
    EXPECT_EQ(close->sourceTitle, "Source");
    EXPECT_EQ(close->targetTitle, "Target");
    EXPECT_EQ(close->derivedLabel, "Builds on");
    EXPECT_EQ(close->mentions, (std::vector<QString>{"Builds on [[Target]]", "Also [[Target]] again"}));
    EXPECT_EQ(LinkStyleEditorPanelModel::make(relation.id, state), close); // an unchanged canvas

    target.bounds = Rect{{60, 0}, {20, 20}}; // mid x 70: 40 apart
    state.content().setNodes({source, target});
    const auto apart = LinkStyleEditorPanelModel::make(relation.id, state);
    ASSERT_TRUE(apart);
    EXPECT_FALSE(apart->sourceIsLeft);
    EXPECT_EQ(apart->leftEndpointTitle, "Target");
    EXPECT_EQ(apart->rightEndpointTitle, "Source");
    EXPECT_NE(apart, close);
}

} // namespace
} // namespace vorn
