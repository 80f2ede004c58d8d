// The client's message pages: four lines a page, centred near the bottom,
// 18 s of game time each, and the keep-messages switch.
#include "ClientSupport.h"

#include <string>
#include <vector>

namespace {

using clienttest::ClientRig;
using clienttest::Errors;

constexpr uint32_t kScreen = (640u << 16) | 480u;

struct Drawn {
    int x, y;
    std::string text;
};

std::vector<Drawn>& DrawnLines()
{
    static std::vector<Drawn> lines;
    return lines;
}

// The shown lines without their colour code, top first; each must carry
// the code.
std::vector<std::string> Page(veFloat now)
{
    DrawnLines().clear();
    ClientMessages_Draw(kScreen, now);
    std::vector<std::string> out;
    for (const Drawn& d : DrawnLines()) {
        EXPECT_EQ(d.text[0], kMessageColourCode) << d.text;
        out.push_back(d.text.substr(1));
    }
    return out;
}

class Pages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClientMessages = ClientMessageState{};
        Game_Imports.view.drawText = nullptr;
        DrawnLines().clear();
        Game_Imports.view.drawText = [](int x, int y, const char* text) { DrawnLines().push_back({x, y, text}); };
    }
    void TearDown() override
    {
        ClientMessages = ClientMessageState{};
        Game_Imports.view.drawText = nullptr;
    }

    static void AddLines(int first, int last)
    {
        for (int i = first; i <= last; ++i)
            ClientMessages_Add(("linea " + std::to_string(i)).c_str());
    }
};

using Lines = std::vector<std::string>;

TEST_F(Pages, FiveLinesShowFourForEighteenSecondsThenTheFifthAloneThenNothing)
{
    AddLines(1, 5);
    const Lines first{"linea 1", "linea 2", "linea 3", "linea 4"};
    // The timer runs from the page's first drawing, not from the lines' arrival.
    EXPECT_EQ(Page(100.0f), first);
    EXPECT_EQ(Page(117.9f), first);
    EXPECT_EQ(Page(118.0f), Lines{"linea 5"});
    EXPECT_EQ(Page(135.9f), Lines{"linea 5"});
    EXPECT_TRUE(Page(136.0f).empty());
    EXPECT_TRUE(Page(500.0f).empty());
}

TEST_F(Pages, LinesAreCentredFromOneHundredTwentyAboveTheBottomSeventeenApart)
{
    ClientMessages_Add("abc");
    ClientMessages_Add("");
    ClientMessages_Add("Has cogido el lanzacohetes");
    Page(0.0f);
    ASSERT_EQ(DrawnLines().size(), 3u);
    // x = (width - (length - 1) x 9) / 2, the length counting the colour code.
    EXPECT_EQ(DrawnLines()[0].x, (640 - 3 * 9) / 2);
    EXPECT_EQ(DrawnLines()[1].x, 320);
    EXPECT_EQ(DrawnLines()[2].x, (640 - 26 * 9) / 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DrawnLines()[i].y, 480 - 120 + 17 * i) << i;
}

TEST_F(Pages, TheKeepSwitchHoldsTheLastPageAndNewLinesTurnItOnward)
{
    ClientMessages.keepLastPage = 1;
    AddLines(1, 6);
    EXPECT_EQ(Page(0.0f).size(), 4u);
    EXPECT_EQ(Page(18.0f), (Lines{"linea 5", "linea 6"}));
    EXPECT_EQ(Page(1000.0f), (Lines{"linea 5", "linea 6"})) << "the last page stays";
    // Lines join the page short of four and give it its time again; the
    // page after them follows once that time is up.
    AddLines(7, 9);
    const Lines joined{"linea 5", "linea 6", "linea 7", "linea 8"};
    EXPECT_EQ(Page(1000.5f), joined);
    EXPECT_EQ(Page(1018.4f), joined);
    EXPECT_EQ(Page(1018.5f), Lines{"linea 9"});
    EXPECT_EQ(Page(2000.0f), Lines{"linea 9"});
    // A kept page that is full gives way at once to a line after it.
    AddLines(10, 13);
    EXPECT_EQ(Page(2000.1f), (Lines{"linea 9", "linea 10", "linea 11", "linea 12"}));
    EXPECT_EQ(Page(2018.2f), Lines{"linea 13"});
    EXPECT_EQ(Page(3000.0f), Lines{"linea 13"});
}

TEST_F(Pages, ALineAfterThePagesEndedStartsAFreshPage)
{
    AddLines(1, 2);
    Page(0.0f);
    EXPECT_TRUE(Page(18.0f).empty());
    AddLines(3, 3);
    EXPECT_EQ(Page(50.0f), Lines{"linea 3"});
    EXPECT_EQ(Page(67.9f), Lines{"linea 3"});
    EXPECT_TRUE(Page(68.0f).empty());
}

TEST_F(Pages, AFullStoreDropsShownLinesFirstThenThePageOnScreen)
{
    AddLines(1, 8);
    Page(0.0f);
    EXPECT_EQ(Page(18.0f).front(), "linea 5");
    AddLines(9, 68);   // 68 lines: the four shown make room for the last four
    EXPECT_EQ(ClientMessages.count, kMessageLineCapacity);
    EXPECT_EQ(Page(19.0f), (Lines{"linea 5", "linea 6", "linea 7", "linea 8"}));
    AddLines(69, 69);  // all still waiting: the page on screen gives way
    EXPECT_EQ(Page(20.0f), (Lines{"linea 9", "linea 10", "linea 11", "linea 12"}));
    EXPECT_EQ(Page(37.9f).front(), "linea 9") << "the next page gets its full time";
    EXPECT_STREQ(ClientMessages.lines[ClientMessages.count - 1], "linea 69");
}

TEST_F(Pages, ALongLineIsCutToTheConsolesLineLength)
{
    const std::string longLine(300, 'x');
    ClientMessages_Add(longLine.c_str());
    EXPECT_EQ(Page(0.0f), Lines{std::string(kMessageLineSize - 1, 'x')});
}

// The server's text lines reach the pages through the client, and the
// render frame draws them after the head-up display; an online system
// line goes to its reader only.
TEST(ClientMessagesView, ReceivedLinesAreDrawnByTheRenderFrameAndSystemLinesAreNot)
{
    for (int online = 0; online <= 1; ++online) {
        SCOPED_TRACE(online);
        ClientRig rig(ClientMode_InProcess);
        ASSERT_TRUE(rig.Ready());
        rig.client->online = online;
        Game_Imports.view.drawText = [](int x, int y, const char* text) { DrawnLines().push_back({x, y, text}); };
        for (const char* line : {"[SISTEMA]MOUSEOVERLAY:#0001#0002#", "Has ganado 10 puntos"}) {
            ProtoRecord r;
            r.U8(Tag_Text);
            r.Str(line, 125);
            ASSERT_EQ(Client_ParseServerBlock(rig.client, r.bytes, r.length), 1);
        }
        rig.client->netState = NetState_Playing;
        DrawnLines().clear();
        ASSERT_EQ(Client_RenderFrame(rig.client, 0.01f), 1);
        std::vector<std::string> shown;
        for (const Drawn& d : DrawnLines())
            shown.push_back(d.text.substr(1));
        if (online)
            EXPECT_EQ(shown, Lines{"Has ganado 10 puntos"});
        else
            EXPECT_EQ(shown, (Lines{"[SISTEMA]MOUSEOVERLAY:#0001#0002#", "Has ganado 10 puntos"}));
        EXPECT_TRUE(Errors().empty());
        ClientMessages = ClientMessageState{};
        Game_Imports.view.drawText = nullptr;
    }
}

} // namespace
