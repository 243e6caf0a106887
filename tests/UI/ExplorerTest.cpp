#include <gtest/gtest.h>

#include "RecordingPainter.h"
#include "UI/Controls.h"
#include "UI/Explorer.h"

namespace {

// Results are the numbers 0 to count - 1 whose text contains the query.
class Explorers : public ::testing::Test {
protected:
    Explorer<int>* make(int perPage) {
        auto* explorer = new Explorer<int>(
            perPage,
            [this](std::string query) {
                ++searches;
                std::vector<int> found;
                for (int i = 0; i < count; ++i)
                    if (std::to_string(i).find(query) != std::string::npos) found.push_back(i);
                return found;
            },
            [](int result) { return new Label("#" + std::to_string(result)); });
        owned.reset(explorer);
        return explorer;
    }

    // A new explorer after its first two frames: the first search sets the
    // page count after the page label was laid out, so the label shows the
    // count from the second frame on.
    void start(int perPage) {
        make(perPage);
        frame();
        frame();
    }

    // One frame: layout and drawing, as the screen does it.
    void frame() {
        painter.beginFrame();
        owned->onResize({120, 200});
        owned->draw(painter);
    }

    // Texts of the frame: the page label and the shown results.
    std::vector<std::string> shown() {
        std::vector<std::string> result;
        for (const std::string& text : painter.texts())
            if (text.rfind("#", 0) == 0 || text.rfind("Page", 0) == 0) result.push_back(text);
        return result;
    }

    // Clicks the "<" (0) or ">" (1) button of the navigation row.
    void turn(int button) {
        const glm::ivec2 at = button == 0 ? glm::ivec2(2, 16) : glm::ivec2(116, 16);
        owned->onMouseMoved(at);
        owned->onMouseDown(1);
        owned->onMouseUp(1);
        frame();
    }

    void focusSearch() {
        owned->onMouseMoved({5, 5});
        owned->onMouseDown(1);
        owned->onMouseUp(1);
    }

    void type(const std::string& text) {
        focusSearch();
        for (char c : text) Widget::focused->onTextInput(std::string(1, c));
        frame();
    }

    GuiMaterials materials;
    RecordingPainter painter{{200, 250}};
    int count = 0;
    int searches = 0;
    std::unique_ptr<Explorer<int>> owned;
};

std::vector<std::string> results(int from, int to, const std::string& label) {
    std::vector<std::string> texts{label};
    for (int i = from; i <= to; ++i) texts.push_back("#" + std::to_string(i));
    return texts;
}

TEST_F(Explorers, NoResultsShowPageOneOfZeroAndTheButtonsDoNothing) {
    start(8);
    EXPECT_EQ(shown(), std::vector<std::string>{"Page 1/0"});
    turn(1);
    turn(0);
    EXPECT_EQ(owned->getPage(), 0);
    EXPECT_EQ(owned->getPages(), 0);
}

TEST_F(Explorers, PagesThroughSixteenResultsEachUnderAGreySeparator) {
    count = 16;
    start(8);
    EXPECT_EQ(shown(), results(0, 7, "Page 1/2"));
    const std::vector<PaintOp> separators = painter.of(PaintOp::Kind::Material);
    int greyRules = 0;
    for (const PaintOp& op : separators)
        if (op.material == &Material::white && op.color == rgba(0.2176f, 0.2176f, 0.2176f) &&
            op.destination.w == 1)
            ++greyRules;
    EXPECT_EQ(greyRules, 8);

    turn(1);
    EXPECT_EQ(shown(), results(8, 15, "Page 2/2"));
    turn(1);
    EXPECT_EQ(owned->getPage(), 1);
    turn(0);
    EXPECT_EQ(shown(), results(0, 7, "Page 1/2"));
}

TEST_F(Explorers, PageCountRoundsUp) {
    const struct {
        int count, perPage, pages;
    } cases[] = {{17, 8, 3}, {13, 6, 3}, {8, 8, 1}, {1, 8, 1}};
    for (const auto& c : cases) {
        count = c.count;
        start(c.perPage);
        EXPECT_EQ(owned->getPages(), c.pages) << c.count << "/" << c.perPage;
    }
    count = 17;
    start(8);
    turn(1);
    turn(1);
    EXPECT_EQ(shown(), results(16, 16, "Page 3/3"));
}

TEST_F(Explorers, ANewQueryKeepsThePageWhenItStillExistsAndElseGoesBackToTheFirst) {
    count = 120;
    start(8);
    turn(1);
    turn(1);
    ASSERT_EQ(owned->getPage(), 2);
    // "11" matches 11 and 110 to 119: 11 results, 2 pages; page 3 is gone.
    focusSearch();
    Widget::focused->onTextInput("1");
    Widget::focused->onTextInput("1");
    const int before = searches;
    painter.beginFrame();
    owned->onResize({120, 200});  // this call searches and finds page 3 gone
    EXPECT_EQ(owned->getPage(), 0);
    owned->draw(painter);  // this one searches again for page 1, unlaid out
    EXPECT_EQ(searches - before, 2);
    EXPECT_TRUE(shown().empty());
    frame();
    EXPECT_EQ(searches - before, 2);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Page 1/2", "#11", "#110", "#111", "#112", "#113", "#114", "#115",
                                                 "#116"}));

    // On page 2 of "11", "1" (39 results, 5 pages) keeps page 2.
    turn(1);
    ASSERT_EQ(owned->getPage(), 1);
    focusSearch();
    Widget::focused->onKeyDown(8);
    frame();
    frame();
    EXPECT_EQ(owned->getQuery(), "1");
    EXPECT_EQ(owned->getPage(), 1);
    EXPECT_EQ(owned->getPages(), 5);
    // 1, 10 to 19, 21, 31, ...: the second page starts with the ninth.
    EXPECT_EQ(shown().at(0), "Page 2/5");
    EXPECT_EQ(shown().at(1), "#17");
}

TEST_F(Explorers, EachEditOfTheQuerySearchesOnceAtTheNextLayout) {
    count = 30;
    start(8);
    const int before = searches;
    type("2");
    EXPECT_EQ(searches - before, 1);
    frame();
    EXPECT_EQ(searches - before, 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Page 1/2", "#2", "#12", "#20", "#21", "#22", "#23", "#24", "#25"}));
    Widget::focused->onKeyDown(13);  // Return does nothing
    frame();
    EXPECT_EQ(searches - before, 1);
}

}  // namespace
