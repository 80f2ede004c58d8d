// The demo level played as a player plays it: the whole program's start-up
// and frame loop from a copy of the demo folder, headless, with a script of
// keys and mouse events; a watcher after every host frame writes what the
// player would notice (console lines, timed messages, head-up display
// messages, the player's own values and the level's elements as they come
// and go) into the folder, and the tests read it back.
#include "TwoProcessSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "Commands/CmdDialog.h"
#include "Game/Client.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameMgr.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/Server.h"
#include "Platform/Platform.h"
#include "Shell/Console.h"
#include "Shell/Shell.h"
#include "ShellApi/HudTables.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPlayFlag = "--play-demo";
constexpr const char* kWatchFile = "watched.txt";
constexpr const char* kScriptFile = "script.txt";
constexpr const char* kGamepadFile = "gamepad.txt";

struct Watch {
    FILE* out = nullptr;
    int frame = 0;
    std::string console;
    std::string messages[kConsoleMessageCount];
    std::string hud[kHudMessageRows + 1];
    std::string notice;
    int dialogueShown = 0;
    int health = -1000, weapon = -1000;
    std::map<int, int> amounts;
    std::map<int, std::string> elements;
    veVec3 lastPos{1e9f, 1e9f, 1e9f};
};
Watch g_watch;

std::string ElementText(const Element& e)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s actor %d at %.0f %.0f %.0f", e.className, e.actorIndex,
                  static_cast<double>(e.position.x), static_cast<double>(e.position.y),
                  static_cast<double>(e.position.z));
    return text;
}

void WatchHost(Host* host)
{
    Watch& w = g_watch;
    ++w.frame;
    if (!w.out) {
        w.out = std::fopen(kWatchFile, "w");
        if (!w.out)
            return;
    }
    FILE* out = w.out;
    GameMgr* gm = host->gameMgr;
    if (gm && gm->console) {
        char text[4096];
        Console_VisibleText(gm->console, text, sizeof text);
        if (w.console != text) {
            // Only the lines past what was seen: the text scrolls.
            std::string now = text;
            std::set<std::string> old;
            size_t at = 0;
            while (at <= w.console.size()) {
                size_t end = w.console.find('\n', at);
                if (end == std::string::npos) end = w.console.size();
                old.insert(w.console.substr(at, end - at));
                at = end + 1;
            }
            at = 0;
            while (at <= now.size()) {
                size_t end = now.find('\n', at);
                if (end == std::string::npos) end = now.size();
                const std::string line = now.substr(at, end - at);
                if (!line.empty() && !old.count(line))
                    std::fprintf(out, "%d console %s\n", w.frame, line.c_str());
                at = end + 1;
            }
            w.console = now;
        }
        for (int i = 0; i < kConsoleMessageCount; ++i)
            if (w.messages[i] != gm->console->messages[i]) {
                w.messages[i] = gm->console->messages[i];
                if (!w.messages[i].empty())
                    std::fprintf(out, "%d message %s\n", w.frame, w.messages[i].c_str());
            }
    }
    for (int i = 0; i <= kHudMessageRows; ++i) {
        const std::string t = HudMessages[i].active ? HudMessages[i].text : "";
        if (t != w.hud[i]) {
            w.hud[i] = t;
            if (!t.empty())
                std::fprintf(out, "%d hud %d %s\n", w.frame, i, t.c_str());
        }
    }
    if (w.notice != GameVars.ConsoleNotice) {
        w.notice = GameVars.ConsoleNotice;
        std::fprintf(out, "%d notice %d %s\n", w.frame, GameVars.ConsoleNoticeState, w.notice.c_str());
    }
    if (Dialogues.shown != w.dialogueShown) {
        w.dialogueShown = Dialogues.shown;
        std::fprintf(out, "%d dialogue %d", w.frame, Dialogues.shown);
        for (int i = 1; Dialogues.shown && i <= Dialogues.count; ++i)
            std::fprintf(out, " | %s", Dialogues.lines[i]);
        std::fputc('\n', out);
    }
    Server* server = host->server;
    if (!server)
        return;
    const Element* me = server->slots[0].active ? server->slots[0].player : nullptr;
    if (me) {
        if (me->health != w.health) {
            w.health = me->health;
            std::fprintf(out, "%d health %d\n", w.frame, me->health);
        }
        if (me->weaponSlot != w.weapon) {
            w.weapon = me->weaponSlot;
            std::fprintf(out, "%d weapon %d\n", w.frame, me->weaponSlot);
        }
        for (int i = 0; i < kElementItemCount; ++i) {
            const int v = me->itemAmount[i] * 2 + (me->hasItem[i] ? 1 : 0);
            auto it = w.amounts.find(i);
            if ((it == w.amounts.end() && v != 0) || (it != w.amounts.end() && it->second != v)) {
                w.amounts[i] = v;
                std::fprintf(out, "%d item %d %d%s\n", w.frame, i, me->itemAmount[i], me->hasItem[i] ? "" : " (not held)");
            }
        }
        const veVec3 p = me->position;
        if (std::fabs(p.x - w.lastPos.x) + std::fabs(p.y - w.lastPos.y) + std::fabs(p.z - w.lastPos.z) > 20 ||
            w.frame % 60 == 0) {
            w.lastPos = p;
            std::fprintf(out, "%d t %.3f pos %.0f %.0f %.0f yaw %.2f state %d\n", w.frame,
                         static_cast<double>(server->api.GetGameTime(server->api.owner)), static_cast<double>(p.x),
                         static_cast<double>(p.y), static_cast<double>(p.z),
                         static_cast<double>(std::atan2(me->transform.AZ, me->transform.CZ)), me->movementState);
        }
    }
    for (int i = 0; i < kMaxElements; ++i) {
        const Element& e = server->elements[i];
        auto it = w.elements.find(i);
        if (!e.used) {
            if (it != w.elements.end()) {
                std::fprintf(out, "%d gone %d %s\n", w.frame, i, it->second.c_str());
                w.elements.erase(it);
            }
            continue;
        }
        const std::string cls = e.className;
        if (w.frame % 60 == 0 && (cls == "Bot_Actor" || e.botMind))
            std::fprintf(out, "%d bot %d at %.0f %.0f %.0f health %d state %d\n", w.frame, i,
                         static_cast<double>(e.position.x), static_cast<double>(e.position.y),
                         static_cast<double>(e.position.z), e.health, e.movementState);
        if (it == w.elements.end() || it->second.rfind(cls, 0) != 0) {
            w.elements[i] = ElementText(e);
            std::fprintf(out, "%d new %d %s health %d\n", w.frame, i, w.elements[i].c_str(), e.health);
        }
    }
    std::fflush(out);
}

int PlayDemo(int argc, char** argv, bool gamepad = false)
{
    if (!Plat_Init())
        return 2;
    std::string line;
    for (int i = 0; i < argc; ++i)
        line += (i ? " " : "") + std::string(argv[i]);
    Game_Imports.host.FrameObserver = WatchHost;
    // A gamepad plugged in before the start, as the game looks for one when
    // the level's first frame samples the input.
    if (gamepad)
        Plat_JoystickSimulate(1);
    const int result = Calvid_Main(nullptr, line.c_str());
    if (g_watch.out)
        std::fclose(g_watch.out);
    Plat_Shutdown();
    return result;
}

// ---------------------------------------------------------------------------
// The tests, in the test process.

// One player's session on a copy of the demo folder: the script is written
// into the folder and replayed; a second session may run in the same folder
// (a saved game stays for it).
class DemoSession {
public:
    explicit DemoSession(const std::string& name) : folder_(name) {}

    // Plays frames of the script (lines of the input script format) and
    // returns the program's exit code.
    int Play(const std::string& script, int frames)
    {
        std::ofstream(folder_.file(kScriptFile), std::ios::binary | std::ios::trunc) << script;
        const int pid = folder_.Start("demo", {std::to_string(frames), "-name", "Ana", "-map", "orvak"});
        if (pid == 0)
            return -1;
        return twoproc::WaitSides({pid})[0].code;
    }

    // The next plays start with a gamepad plugged in.
    void PlugGamepad() { std::ofstream(folder_.file(kGamepadFile)) << "1\n"; }

    std::vector<std::string> Watched() const { return twoproc::Lines(twoproc::ReadFile(folder_.file(kWatchFile))); }
    std::vector<std::string> Log() const { return folder_.Log(); }
    bool Exists(const std::string& name) const { return fs::exists(folder_.file(name)); }

    // The last value of a watched line "<frame> <what> ..." as its words
    // after what, or empty when the line never came.
    std::vector<std::string> Last(const std::string& what) const
    {
        std::vector<std::string> last;
        for (const std::string& line : Watched()) {
            std::istringstream in(line);
            std::string frame, word;
            if (!(in >> frame >> word) || word != what)
                continue;
            last.clear();
            for (std::string w; in >> w;)
                last.push_back(w);
        }
        return last;
    }

private:
    twoproc::SideFolder folder_;
};

std::string Hold(int frame, int key, int frames)
{
    return std::to_string(frame) + " keydown " + std::to_string(key) + "\n" + std::to_string(frame + frames) +
           " keyup " + std::to_string(key) + "\n";
}

std::string Type(int frame, const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += Hold(frame, static_cast<unsigned char>(c), 2);
        frame += 4;
    }
    return out;
}

constexpr int kVkEnter = 0x0D, kVkEscape = 0x1B, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkF4 = 0x73;
constexpr int kVkInsert = 0x2D;

// The first frame at which the player stood past x, -1 never.
int FirstFramePastX(const std::vector<std::string>& lines, double x)
{
    for (const std::string& line : lines) {
        std::istringstream in(line);
        int frame = 0;
        std::string word, t, pos;
        double time = 0, px = 0;
        if (in >> frame >> word >> time >> pos >> px && word == "t" && px > x)
            return frame;
    }
    return -1;
}

} // namespace

TEST(DemoPlay, APlayerAFewUnitsOffTheDoorwaysAxisWalksThroughItIntoTheSecondRoom)
{
    DemoSession game("doorway");
    // The enemy holds its fire, so that nothing but the walk moves the
    // player; then the player walks toward the far wall and stops some 8
    // units off the doorway's axis (z 128), turns nothing and strafes right
    // into the door, which opens.
    std::string script = Hold(40, 'W', 3) + Type(60, "ENEMIGOS") + Hold(100, kVkEnter, 3) + Hold(110, 'W', 3);
    script += Hold(150, kVkUp, 240) + Hold(500, kVkRight, 1800);
    ASSERT_EQ(game.Play(script, 2400), 0);
    const std::vector<std::string> seen = game.Watched();
    EXPECT_TRUE(twoproc::HasLineContaining(seen, "console ** Los enemigos NO disparan **"));
    EXPECT_GT(FirstFramePastX(seen, 300), 0) << "the player stayed in the first room";
}

// Walking straight at the door: from three places across the doorway the
// player walks up to the door, stands against it while it opens and comes
// back down, and then walks straight into it again: the door opens each
// time and the player reaches the second room.
TEST(DemoPlay, WalkingStraightAtTheDoorFromThreePlacesOpensItEveryTime)
{
    constexpr int kFrames = 4000;
    const int approaches[] = {225, 240, 262}; // frames of walking ahead: three distances along the doorway
    std::vector<std::unique_ptr<twoproc::SideFolder>> folders;
    std::vector<int> pids;
    for (int approach : approaches) {
        auto folder = std::make_unique<twoproc::SideFolder>("door" + std::to_string(approach));
        // Enemies hold fire; ahead to the doorway's axis, a quarter turn to
        // face the door (Insert, 3 rad/s), ahead until the door stops the
        // player; after the door has opened and closed again with the player
        // still against it, ahead once more.
        std::string script = Hold(40, 'W', 3) + Type(60, "ENEMIGOS") + Hold(100, kVkEnter, 3) + Hold(110, 'W', 3);
        script += Hold(150, kVkUp, approach) + Hold(400, kVkInsert, 174) + Hold(600, kVkUp, 400) +
                  Hold(2600, kVkUp, 1200);
        std::ofstream(folder->file(kScriptFile), std::ios::binary | std::ios::trunc) << script;
        pids.push_back(folder->Start("demo", {std::to_string(kFrames), "-name", "Ana", "-map", "orvak"}));
        ASSERT_NE(pids.back(), 0);
        folders.push_back(std::move(folder));
    }
    const auto ended = twoproc::WaitSides(pids);
    for (size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE("approach " + std::to_string(approaches[i]));
        EXPECT_EQ(ended[i].code, 0);
        const std::vector<std::string> seen = twoproc::Lines(twoproc::ReadFile(folders[i]->file(kWatchFile)));
        const int through = FirstFramePastX(seen, 300);
        EXPECT_GT(through, 2600) << "the player reached the second room only on the second walk";
    }
}

TEST(DemoPlay, KeyF4SavesTheGameAndLeavesAndThePlayerMenuContinuesIt)
{
    DemoSession game("save");
    // Walking ahead from the start picks up the rocket launcher, its
    // ammunition and an extra life (4 lives); F4 saves and leaves before
    // the frames run out.
    ASSERT_EQ(game.Play(Hold(50, kVkUp, 268) + Hold(620, kVkF4, 4), 3000), 0);
    EXPECT_TRUE(twoproc::HasLineContaining(game.Watched(), "message Consigues una vida extra"));
    EXPECT_TRUE(game.Exists("partidas/orvak_partida.dat"));
    const std::vector<std::string> log = game.Log();
    EXPECT_TRUE(twoproc::HasLine(log, "Partida salvada OK"));
    EXPECT_TRUE(twoproc::HasLine(log, "Salida normal de Zorvane 3D usando el comando 'SALIRJUEGO'"));

    // The next run starts with the level's 3 lives; Escape, "Cargar
    // partida" and "Comenzar" continue the saved game with its 4.
    ASSERT_EQ(game.Play(Hold(200, kVkEscape, 4) + Hold(264, kVkDown, 4) + Hold(300, kVkEnter, 4) +
                            Hold(366, kVkEnter, 4),
                        1000),
              0);
    EXPECT_TRUE(twoproc::HasLine(game.Log(), "Carga de partida OK"));
    int lives = 0;
    for (const std::string& line : game.Watched()) {
        std::istringstream in(line);
        int frame = 0, entry = 0, amount = 0;
        std::string word;
        if (in >> frame >> word >> entry >> amount && word == "item" && entry == ItemEntry_Lives)
            lives = amount;
    }
    EXPECT_EQ(lives, 4);
}

// A gamepad plugged into the demo plays with the demo's buttons at once:
// A jumps (the player rises off the floor), the right shoulder fires (the
// first weapon's ammunition goes down).
TEST(DemoPlay, TheDemosGamepadButtonsJumpAndFire)
{
    DemoSession game("gamepad");
    game.PlugGamepad();
    ASSERT_EQ(game.Play("150 joybutton 1 1\n153 joybutton 1 0\n300 joybutton 11 1\n330 joybutton 11 0\n", 400), 0);
    EXPECT_TRUE(twoproc::HasLine(game.Log(), "Detectado Joystick / Gamepad"));
    double highest = -1e9;
    int ammunition = -1;
    for (const std::string& line : game.Watched()) {
        std::istringstream in(line);
        int frame = 0;
        std::string word;
        if (!(in >> frame >> word))
            continue;
        double time = 0, x = 0, y = 0;
        std::string pos;
        if (word == "t" && in >> time >> pos >> x >> y)
            highest = std::max(highest, y);
        int entry = 0, amount = 0;
        if (word == "item" && in >> entry >> amount && entry == 0)
            ammunition = amount;
    }
    EXPECT_GT(highest, 30.0) << "A did not jump";
    EXPECT_GE(ammunition, 0);
    EXPECT_LT(ammunition, 40) << "the right shoulder did not fire";
}

TEST(DemoPlay, TheLivesIconsAreNotTheHealthsHeart)
{
    const std::string folder = std::string(ZV_BIN_DIR) + "/bmp/HUD/sistema/";
    const std::string health = twoproc::ReadFile(folder + "salud_ico.bmp");
    ASSERT_FALSE(health.empty());
    const std::string life = twoproc::ReadFile(folder + "vida_ico.bmp");
    ASSERT_EQ(life.size(), health.size()) << "both 32 x 32";
    EXPECT_NE(life, health);
}

int main(int argc, char** argv)
{
    // A side: the frames to play, then the game's command line; the script
    // lies in the folder the program makes its own.
    if (argc >= 4 && std::strcmp(argv[1], twoproc::kRoleFlag) == 0 && std::strcmp(argv[2], "demo") == 0) {
        const std::string folder = fs::path(argv[0]).parent_path().string();
        setenv("ZORVANE_INPUT", (folder + "/" + kScriptFile).c_str(), 1);
        setenv("ZORVANE_FRAMES", argv[3], 1);
        return PlayDemo(argc - 4, argv + 4, fs::exists(folder + "/" + kGamepadFile));
    }
    if (argc >= 2 && std::strcmp(argv[1], kPlayFlag) == 0)
        return PlayDemo(argc - 2, argv + 2);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
