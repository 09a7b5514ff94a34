// The arithmetic of the about window's falling characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/about/fallingcharacters.h"

namespace sievegate {

namespace {

// Numbers in the order the drops ask for them; each is held into the range
// asked for. When the script runs out, the lowest number of the range.
struct ScriptedRandom {
    std::vector<int> values;
    std::size_t next = 0;
    int operator()(int low, int high) {
        if (next >= values.size())
            return low;
        const int value = values[next++];
        return value < low ? low : value > high ? high : value;
    }
};

// What a step drew, in order, one line per call.
class RecordingSurface : public MatrixSurface {
public:
    std::vector<std::string> calls;

    void eraseCell(int x, int y, int width, int height) override {
        calls.push_back("erase " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::to_string(width) + "x" + std::to_string(height));
    }
    void writeCharacter(int x, int y, char character, DropColour colour) override {
        calls.push_back(std::string("write ") + character + " " + std::to_string(x) + "," +
                        std::to_string(y) + " " + std::to_string(colour.red) + "/" +
                        std::to_string(colour.green) + "/" + std::to_string(colour.blue));
    }
};

// One column (a window 8 pixels wide) of 10 rows; its two drops take row,
// speed and brightness from the script, in that order.
FallingCharacters oneColumn(std::vector<int> script) {
    FallingCharacters characters("kestran", ScriptedRandom{std::move(script)});
    characters.start(8, 120);
    return characters;
}

} // namespace

TEST(FallingCharactersTest, GridAndDropsFollowTheOuterSizeAtStart) {
    struct Case {
        int width, height;
        int columns, rows;
        std::size_t drops;
    } cases[] = {
        {452, 403, 56, 33, 112}, // the about window with its frame
        {446, 374, 55, 31, 110},
        {8, 12, 1, 1, 2},
        {7, 11, 0, 0, 0},                // narrower than a cell: no drops at all
        {8 * 3000, 120, 3000, 10, 5000}, // the table holds 5000 drops at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        FallingCharacters characters;
        characters.start(c.width, c.height);
        EXPECT_EQ(characters.matrixWidth(), c.columns);
        EXPECT_EQ(characters.matrixHeight(), c.rows);
        EXPECT_EQ(characters.frameCounter(), 0);
        ASSERT_EQ(characters.drops().size(), c.drops);
        for (std::size_t i = 0; i < c.drops; ++i) {
            const MatrixDrop& drop = characters.drops()[i];
            ASSERT_EQ(drop.column, int(i) % c.columns);
            ASSERT_GE(drop.row, 0);
            ASSERT_LT(drop.row, std::max(c.rows, 1));
            ASSERT_GE(drop.speed, 1);
            ASSERT_LE(drop.speed, 3);
            ASSERT_GE(drop.brightness, 0);
            ASSERT_LE(drop.brightness, 99);
        }
    }
}

TEST(FallingCharactersTest, InitialiseKeepsTheSizeRecordedAtStartAndSeedsAgain) {
    FallingCharacters characters("kestran", ScriptedRandom{{4, 2, 50, 7, 3, 60}});
    characters.start(8, 120);
    EXPECT_EQ(characters.drops(), (std::vector<MatrixDrop>{{0, 4, 2, 50}, {0, 7, 3, 60}}));
    characters.addDrop();
    EXPECT_EQ(characters.drops().size(), 3u);

    characters.initialise(); // the script is used up: every number is its range's lowest
    EXPECT_EQ(characters.matrixWidth(), 1);
    EXPECT_EQ(characters.matrixHeight(), 10);
    EXPECT_EQ(characters.drops(), (std::vector<MatrixDrop>{{0, 0, 1, 0}, {0, 0, 1, 0}}));
}

TEST(FallingCharactersTest, StepWritesHeadAndTrailAndErasesFortyRowsUp) {
    // Drop 0 at row 5, brightness 99; drop 1 at row 0, brightness 50. Then the
    // characters of the first step: "t" (3) and "n" (6).
    FallingCharacters characters = oneColumn({5, 1, 99, 0, 1, 50, 3, 6});
    RecordingSurface surface;
    characters.step(surface);
    EXPECT_EQ(surface.calls, (std::vector<std::string>{
                                 // 5 - 40 wrapped by 11 rows is row 9
                                 "erase 0,108 8x12",
                                 "write t 0,48 49/84/32",
                                 "write t 0,60 148/252/98",
                                 // row 0: no trail above it
                                 "erase 0,48 8x12",
                                 "write n 0,0 74/127/49",
                             }));
    EXPECT_EQ(characters.drops()[0].row, 6);
    EXPECT_EQ(characters.drops()[1].row, 1);
    EXPECT_EQ(characters.frameCounter(), 1);
}

TEST(FallingCharactersTest, HeadMovesOnceEverySpeedTicks) {
    // Drop 0 at row 2 with speed 3, drop 1 at row 2 with speed 2.
    FallingCharacters characters = oneColumn({2, 3, 10, 2, 2, 10});
    RecordingSurface surface;
    std::vector<int> slow, medium;
    for (int tick = 0; tick < 7; ++tick) {
        characters.step(surface);
        slow.push_back(characters.drops()[0].row);
        medium.push_back(characters.drops()[1].row);
    }
    EXPECT_EQ(slow, (std::vector<int>{3, 3, 3, 4, 4, 4, 5}));
    EXPECT_EQ(medium, (std::vector<int>{3, 3, 4, 4, 5, 5, 6}));
    // Every drop writes its head on every tick, moving or not.
    EXPECT_EQ(surface.calls.size(), 7u * 2 * 3);
}

TEST(FallingCharactersTest, DropWrapsToRowZeroWithNewSpeedAndBrightness) {
    // Drop 0 at row 9 (the last of 10) with speed 1 and brightness 20; drop 1
    // stays at row 0 with speed 3. Characters: index 0 for every write.
    std::vector<int> script = {9, 1, 20, 0, 3, 0};
    // Two steps of two characters each; in the third, drop 0's character, its
    // new speed and brightness, then drop 1's character.
    script.insert(script.end(), {0, 0, 0, 0, 0, 2, 77, 0});
    FallingCharacters characters = oneColumn(script);
    RecordingSurface surface;
    std::vector<int> rows;
    for (int tick = 0; tick < 3; ++tick) {
        characters.step(surface);
        rows.push_back(characters.drops()[0].row);
    }
    // Rows 10 and 11 lie past the grid (their trails reach the last rows);
    // past matrixHeight + 1 the drop starts again at the top.
    EXPECT_EQ(rows, (std::vector<int>{10, 11, 0}));
    EXPECT_EQ(characters.drops()[0], (MatrixDrop{0, 0, 2, 77}));
}

TEST(FallingCharactersTest, EraseRowLiesFortyRowsUpWrappedByTheGrid) {
    struct Case {
        int row, matrixHeight, erased;
    } cases[] = {
        {45, 50, 5},
        {40, 50, 0},
        {0, 50, 11},
        {51, 50, 11},
        // A grid of fewer than 40 rows (+1): the erased cell lies only a few
        // rows above the head (40 mod 11 = 7), so the trail is short.
        {8, 10, 1},
        {5, 10, 9},
        {0, 10, 4},
        {11, 10, 4},
        {0, 0, 0}, // a grid without rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " in " + std::to_string(c.matrixHeight));
        EXPECT_EQ(FallingCharacters::eraseRow(c.row, c.matrixHeight), c.erased);
    }
}

TEST(FallingCharactersTest, ColoursOfHeadAndTrail) {
    struct Case {
        int brightness;
        DropColour head, trail;
    } cases[] = {
        {99, {148, 252, 98}, {49, 84, 32}},
        {50, {74, 127, 49}, {24, 42, 16}},
        {1, {1, 2, 0}, {0, 0, 0}},
        {0, {0, 0, 0}, {0, 0, 0}}, // black on black: invisible
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        EXPECT_EQ(FallingCharacters::headColour(c.brightness), c.head);
        EXPECT_EQ(FallingCharacters::trailColour(c.brightness), c.trail);
    }
}

} // namespace sievegate
