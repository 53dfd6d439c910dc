#include "VornCore/Text/StyledText.h"

#include <gtest/gtest.h>
#include <random>

using namespace vorn;

namespace {

// The per-character model: one attribute map per UTF-16 unit.
struct Model {
    QString string;
    std::vector<StyledText::Attributes> attributes;
};

void expectMatches(const StyledText& text, const Model& model, unsigned seed, int step) {
    ASSERT_EQ(text.string(), model.string) << "seed " << seed << " step " << step;
    qsizetype covered = 0;
    const auto runs = text.runs();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto& run = runs[r];
        ASSERT_EQ(run.range.location, covered) << "seed " << seed;
        ASSERT_GT(run.range.length, 0) << "seed " << seed;
        if (r > 0) {
            ASSERT_NE(runs[r - 1].attributes, run.attributes) << "seed " << seed << " step " << step;
        }
        for (qsizetype i = run.range.location; i < run.range.end(); ++i)
            ASSERT_EQ(run.attributes, model.attributes[i])
                << "seed " << seed << " step " << step << " at " << i;
        covered = run.range.end();
    }
    ASSERT_EQ(covered, model.string.size()) << "seed " << seed;
}

TextRange randomRange(std::mt19937& rng, qsizetype length) {
    const qsizetype a = rng() % (length + 1);
    const qsizetype b = rng() % (length + 1);
    return {std::min(a, b), std::abs(a - b)};
}

} // namespace

TEST(StyledTextTests, SetAddRemoveAndLookUps) {
    StyledText text("hello world");
    text.addAttribute("bold", true, {0, 5});
    text.addAttribute("italic", true, {3, 5});
    EXPECT_EQ(text.debugDescription(), "hel{bold=true}lo{bold=true;italic=true} wo{italic=true}rld{}");

    TextRange effective;
    EXPECT_EQ(text.attributes(4, &effective), (StyledText::Attributes{{"bold", true}, {"italic", true}}));
    EXPECT_EQ(effective, (TextRange{3, 2}));
    EXPECT_EQ(text.attribute("bold", 1, &effective), QVariant(true));
    EXPECT_EQ(effective, (TextRange{0, 5}));
    EXPECT_FALSE(text.attribute("bold", 9, &effective).isValid());
    EXPECT_EQ(effective, (TextRange{5, 6}));

    text.removeAttribute("italic", {0, 11});
    text.setAttributes({}, {0, 3});
    EXPECT_EQ(text.debugDescription(), "hel{}lo{bold=true} world{}");

    std::vector<std::pair<QVariant, TextRange>> stretches;
    text.enumerateAttribute("bold", {1, 6}, [&](const QVariant& v, TextRange r) {
        stretches.push_back({v, r});
    });
    ASSERT_EQ(stretches.size(), 3u);
    EXPECT_EQ(stretches[1], (std::pair<QVariant, TextRange>{true, {3, 2}}));
    EXPECT_EQ(stretches[2].second, (TextRange{5, 2}));
}

TEST(StyledTextTests, EditingKeepsRunsAndInherits) {
    StyledText text("ab", {{"k", 1}});
    text.replaceCharacters({2, 0}, "cd");
    EXPECT_EQ(text.debugDescription(), "abcd{k=1}");
    StyledText other("XY", {{"k", 2}});
    text.replaceCharacters({1, 2}, other);
    EXPECT_EQ(text.debugDescription(), "a{k=1}XY{k=2}d{k=1}");
    EXPECT_EQ(text.substring({1, 2}), other);
    text.replaceCharacters({0, 4}, QString());
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(text.runs().empty());
    text.replaceCharacters({0, 0}, "new");
    EXPECT_EQ(text.debugDescription(), "new{}");
    StyledText atStart("x", {{"k", 3}});
    atStart.replaceCharacters({0, 0}, "y");
    EXPECT_EQ(atStart.debugDescription(), "yx{k=3}");
    atStart.append(StyledText("z"));
    EXPECT_EQ(atStart.debugDescription(), "yx{k=3}z{}");
}

// Random operations against the per-character model, with surrogate pairs
// so that positions are UTF-16 units.
TEST(StyledTextTests, RandomOperationsMatchPerCharacterModel) {
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::mt19937 rng(seed);
    const QStringList keys{"a", "b", "vorn.annotationIDs"};
    const QStringList pieces{"x", "yz", QString::fromUtf8("\xF0\x9F\x98\x80"), "\n", ""};
    for (int round = 0; round < 40; ++round) {
        StyledText text;
        Model model;
        for (int step = 0; step < 60; ++step) {
            const qsizetype n = model.string.size();
            const TextRange range = randomRange(rng, n);
            const QString key = keys[rng() % keys.size()];
            const QVariant value = int(rng() % 3);
            switch (rng() % 7) {
            case 0:
                text.addAttribute(key, value, range);
                for (qsizetype i = range.location; i < range.end(); ++i)
                    model.attributes[i].insert(key, value);
                break;
            case 1:
                text.removeAttribute(key, range);
                for (qsizetype i = range.location; i < range.end(); ++i)
                    model.attributes[i].remove(key);
                break;
            case 2: {
                const StyledText::Attributes attrs{{key, value}};
                text.setAttributes(attrs, range);
                for (qsizetype i = range.location; i < range.end(); ++i)
                    model.attributes[i] = attrs;
                break;
            }
            case 3: {
                const QString piece = pieces[rng() % pieces.size()];
                StyledText::Attributes inherited;
                if (range.length > 0)
                    inherited = model.attributes[range.location];
                else if (range.location > 0)
                    inherited = model.attributes[range.location - 1];
                else if (range.location < n)
                    inherited = model.attributes[range.location];
                text.replaceCharacters(range, piece);
                model.string.replace(range.location, range.length, piece);
                model.attributes.erase(model.attributes.begin() + range.location,
                                       model.attributes.begin() + range.end());
                model.attributes.insert(model.attributes.begin() + range.location, piece.size(), inherited);
                break;
            }
            case 4: {
                const StyledText::Attributes attrs{{key, value}};
                const QString piece = pieces[rng() % pieces.size()] + "q";
                text.replaceCharacters(range, StyledText(piece, attrs));
                model.string.replace(range.location, range.length, piece);
                model.attributes.erase(model.attributes.begin() + range.location,
                                       model.attributes.begin() + range.end());
                model.attributes.insert(model.attributes.begin() + range.location, piece.size(), attrs);
                break;
            }
            case 5: {
                // Two runs appended at the end; either may equal the run before.
                const StyledText::Attributes first{{key, value}}, second{{key, int(rng() % 3)}};
                StyledText piece(pieces[rng() % pieces.size()] + "p", first);
                piece.append(pieces[rng() % pieces.size()], second);
                text.append(piece);
                model.string += piece.string();
                for (qsizetype i = 0; i < piece.length(); ++i)
                    model.attributes.push_back(piece.attributes(i));
                break;
            }
            default:
                if (n > 0) {
                    const qsizetype at = rng() % n;
                    TextRange effective;
                    const auto attrs = text.attributes(at, &effective);
                    ASSERT_EQ(attrs, model.attributes[at]) << "seed " << seed;
                    ASSERT_TRUE(effective.contains(at));
                    for (qsizetype i = effective.location; i < effective.end(); ++i)
                        ASSERT_EQ(model.attributes[i], attrs) << "seed " << seed;
                    ASSERT_TRUE(effective.location == 0 || model.attributes[effective.location - 1] != attrs);
                    ASSERT_TRUE(effective.end() == n || model.attributes[effective.end()] != attrs);
                    const QVariant v = text.attribute(key, at, &effective);
                    ASSERT_EQ(v, model.attributes[at].value(key)) << "seed " << seed;
                    ASSERT_TRUE(effective.location == 0 ||
                                model.attributes[effective.location - 1].value(key) != v);
                    ASSERT_TRUE(effective.end() == n || model.attributes[effective.end()].value(key) != v);
                    const StyledText sub = text.substring(range);
                    ASSERT_EQ(sub.string(), model.string.mid(range.location, range.length));
                }
                break;
            }
            expectMatches(text, model, seed, step);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}
