// Headless input: the script named by ZORVANE_INPUT, replayed by frame
// number, and the dialog answers of ZORVANE_DIALOG.
//
// Input script format, one event per line:
//
//   <frame> keydown <vk>        key pressed (held until its keyup)
//   <frame> keyup <vk>          key released (ignored when not held)
//   <frame> key <vk>            pressed and released in the same frame
//   <frame> char <code>         WM_CHAR with a Windows-1252 code
//   <frame> mousemove <x> <y>   cursor moved, client coordinates
//   <frame> lbuttondown <x> <y> also lbuttonup, rbuttondown, rbuttonup,
//                               mbuttondown, mbuttonup
//   <frame> wheel <delta>       wheel turned (120 per notch, negative down)
//   <frame> focus 0|1           the window loses or gains the foreground
//   <frame> joybutton <n> 0|1   gamepad button n (1-32) released or held
//   <frame> joyaxis <a> <v>     gamepad axis a (x, y, z, r, u or v) at v,
//                               0-65535 (32767 is the centre)
//   <frame> quit                WM_QUIT with exit code 0
//
// <frame> is the value of Plat_FrameNumber() before the tick that replays
// the event (0 is the first tick). <vk> and <code> are decimal, 0xNN, or
// one letter or digit standing for its own code (letters as capitals).
// Blank lines are skipped; "#" starts a comment that runs to the end of the
// line. Events of one frame are replayed in file order; the lines need not
// be sorted by frame. A malformed line rejects the whole script, so a typo
// never silently runs half a test.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/PlatformInternal.h"
#include "Platform/System.h"
#include "Platform/Window.h"

namespace {
constexpr long kMaxScriptBytes = 16L * 1024 * 1024;
// Numbers a script's positions and wheel deltas may take: what a 16-bit
// word of lParam or wParam can carry, signed or not.
constexpr long long kLeastInt = -32768, kMostInt = 65535;
// The highest virtual-key code, and the highest character code.
constexpr int kMaxVirtualKey = 254;
constexpr int kMaxCharCode = 255;
constexpr long long kMaxFrame = 0xFFFFFFFFLL;
// A button event keeps its button in the low byte and down in the next.
constexpr int kButtonDownShift = 8;
constexpr int kButtonMask = 0xFF;

enum class Ev { KeyDown, KeyUp, Key, Char, MouseMove, Button, Wheel, Focus, JoyButton, JoyAxis, Quit };

struct Event {
    uint32_t frame;
    Ev kind;
    int a, b, c; // vk / code / x,y / button,down
};

std::vector<Event> g_events;
size_t g_next = 0;

std::vector<std::string> g_answers;
size_t g_nextAnswer = 0;

bool ParseNumber(const char* token, long long* out)
{
    if (!token || !*token)
        return false;
    char* end = nullptr;
    const int base = (token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) ? 16 : 10;
    const long long v = std::strtoll(base == 16 ? token + 2 : token, &end, base);
    if (!end || *end != 0 || end == (base == 16 ? token + 2 : token))
        return false;
    *out = v;
    return true;
}

// A key or character code: a number, or one letter or digit.
bool ParseCode(const char* token, int maxValue, int* out)
{
    if (token && token[0] && !token[1] && std::isalnum(static_cast<unsigned char>(token[0]))) {
        *out = std::toupper(static_cast<unsigned char>(token[0]));
        return true;
    }
    long long v = 0;
    if (!ParseNumber(token, &v) || v < 1 || v > maxValue)
        return false;
    *out = static_cast<int>(v);
    return true;
}

bool ParseInt(const char* token, int* out)
{
    long long v = 0;
    if (!ParseNumber(token, &v) || v < kLeastInt || v > kMostInt)
        return false;
    *out = static_cast<int>(v);
    return true;
}

bool ParseLine(char* line, std::vector<Event>& events)
{
    if (char* hash = std::strchr(line, '#'))
        *hash = 0;
    const char* tok[5] = {};
    int count = 0;
    char* save = nullptr;
    for (char* p = strtok_r(line, " \t\r\n", &save); p; p = strtok_r(nullptr, " \t\r\n", &save)) {
        if (count == 5)
            return false;
        tok[count++] = p;
    }
    if (count == 0)
        return true;
    long long frame = 0;
    if (count < 2 || !ParseNumber(tok[0], &frame) || frame < 0 || frame > kMaxFrame)
        return false;
    Event e {static_cast<uint32_t>(frame), Ev::Quit, 0, 0, 0};
    const char* verb = tok[1];
    auto args = [&](int n) { return count == 2 + n; };
    if (!std::strcmp(verb, "keydown") || !std::strcmp(verb, "keyup") || !std::strcmp(verb, "key")) {
        e.kind = verb[3] == 'd' ? Ev::KeyDown : verb[3] == 'u' ? Ev::KeyUp : Ev::Key;
        if (!args(1) || !ParseCode(tok[2], kMaxVirtualKey, &e.a))
            return false;
    } else if (!std::strcmp(verb, "char")) {
        e.kind = Ev::Char;
        if (!args(1) || !ParseCode(tok[2], kMaxCharCode, &e.a))
            return false;
    } else if (!std::strcmp(verb, "mousemove")) {
        e.kind = Ev::MouseMove;
        if (!args(2) || !ParseInt(tok[2], &e.a) || !ParseInt(tok[3], &e.b))
            return false;
    } else if (std::strlen(verb) >= 8 && std::strchr("lrm", verb[0]) && !std::strncmp(verb + 1, "button", 6)) {
        e.kind = Ev::Button;
        e.c = verb[0] == 'l' ? 0 : verb[0] == 'r' ? 1 : 2;
        const char* rest = verb + 7;
        int down;
        if (!std::strcmp(rest, "down"))
            down = 1;
        else if (!std::strcmp(rest, "up"))
            down = 0;
        else
            return false;
        e.c |= down << kButtonDownShift;
        if (!args(2) || !ParseInt(tok[2], &e.a) || !ParseInt(tok[3], &e.b))
            return false;
    } else if (!std::strcmp(verb, "wheel")) {
        e.kind = Ev::Wheel;
        if (!args(1) || !ParseInt(tok[2], &e.a))
            return false;
    } else if (!std::strcmp(verb, "focus")) {
        e.kind = Ev::Focus;
        if (!args(1) || (std::strcmp(tok[2], "0") && std::strcmp(tok[2], "1")))
            return false;
        e.a = tok[2][0] - '0';
    } else if (!std::strcmp(verb, "joybutton")) {
        e.kind = Ev::JoyButton;
        long long n = 0;
        if (!args(2) || !ParseNumber(tok[2], &n) || n < 1 || n > kPlatJoyMaxButtons || (std::strcmp(tok[3], "0") && std::strcmp(tok[3], "1")))
            return false;
        e.a = static_cast<int>(n);
        e.b = tok[3][0] - '0';
    } else if (!std::strcmp(verb, "joyaxis")) {
        e.kind = Ev::JoyAxis;
        static const char kAxes[] = "xyzruv";
        const char* axis = args(2) && tok[2][0] && !tok[2][1] ? std::strchr(kAxes, tok[2][0]) : nullptr;
        long long v = 0;
        if (!axis || !ParseNumber(tok[3], &v) || v < 0 || v > kPlatJoyAxisMax)
            return false;
        e.a = static_cast<int>(axis - kAxes);
        e.b = static_cast<int>(v);
    } else if (!std::strcmp(verb, "quit")) {
        e.kind = Ev::Quit;
        if (!args(0))
            return false;
    } else {
        return false;
    }
    events.push_back(e);
    return true;
}

void Replay(const Event& e)
{
    switch (e.kind) {
    case Ev::KeyDown: PlatInput_Key(e.a, 1); break;
    case Ev::KeyUp: PlatInput_Key(e.a, 0); break;
    case Ev::Key: PlatInput_Key(e.a, 1); PlatInput_Key(e.a, 0); break;
    case Ev::Char: PlatInput_Char(static_cast<unsigned char>(e.a)); break;
    case Ev::MouseMove: PlatInput_MouseMove(e.a, e.b); break;
    case Ev::Button: PlatInput_MouseButton(e.c & kButtonMask, e.c >> kButtonDownShift, e.a, e.b); break;
    case Ev::Wheel: PlatInput_Wheel(e.a); break;
    case Ev::Focus: PlatInput_Focus(e.a); break;
    case Ev::JoyButton: PlatJoy_SetButton(e.a, e.b); break;
    case Ev::JoyAxis: PlatJoy_SetAxis(e.a, static_cast<uint32_t>(e.b)); break;
    case Ev::Quit: Plat_PostQuitMessage(0); break;
    }
}
} // namespace

int Plat_InputScriptLoadText(const char* text)
{
    g_events.clear();
    g_next = 0;
    if (!text)
        return 0;
    std::vector<Event> events;
    std::string copy(text);
    size_t start = 0;
    int lineNumber = 0;
    while (start <= copy.size()) {
        size_t end = copy.find('\n', start);
        if (end == std::string::npos)
            end = copy.size();
        std::string line = copy.substr(start, end - start);
        ++lineNumber;
        if (!ParseLine(line.data(), events)) {
            std::fprintf(stderr, "ZORVANE_INPUT: line %d not understood\n", lineNumber);
            return -1;
        }
        start = end + 1;
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& l, const Event& r) { return l.frame < r.frame; });
    const uint32_t now = Plat_FrameNumber();
    size_t skip = 0;
    while (skip < events.size() && events[skip].frame < now)
        ++skip;
    g_events = std::move(events);
    g_next = skip;
    return static_cast<int>(g_events.size() - skip);
}

int Plat_InputScriptLoadFile(const char* hostPath)
{
    if (!hostPath)
        return -1;
    FILE* f = std::fopen(hostPath, "rb");
    if (!f)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (static_cast<long>(text.size() + n) > kMaxScriptBytes) {
            std::fclose(f);
            return -1;
        }
        text.append(buffer, n);
    }
    std::fclose(f);
    // A NUL inside the file would end the text early without notice.
    if (text.find('\0') != std::string::npos)
        return -1;
    return Plat_InputScriptLoadText(text.c_str());
}

void PlatScript_LoadFromEnv(void)
{
    const char* path = std::getenv("ZORVANE_INPUT");
    if (path && *path && Plat_InputScriptLoadFile(path) < 0)
        std::fprintf(stderr, "ZORVANE_INPUT: cannot use '%s'\n", path);
}

void PlatScript_Reset(void)
{
    g_events.clear();
    g_next = 0;
}

void PlatScript_RunFrame(uint32_t frame)
{
    while (g_next < g_events.size() && g_events[g_next].frame < frame)
        ++g_next;
    while (g_next < g_events.size() && g_events[g_next].frame == frame)
        Replay(g_events[g_next++]);
}

void Plat_DialogSetScript(const char* answers)
{
    g_answers.clear();
    g_nextAnswer = 0;
    if (!answers)
        return;
    std::string all(answers);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        std::string one = all.substr(start, end - start);
        const size_t first = one.find_first_not_of(" \t");
        const size_t last = one.find_last_not_of(" \t");
        if (first != std::string::npos)
            g_answers.push_back(one.substr(first, last - first + 1));
        start = end + 1;
    }
}

void PlatDialog_LoadFromEnv(void)
{
    Plat_DialogSetScript(std::getenv("ZORVANE_DIALOG"));
}

int Plat_DialogNextAnswer(char* out, size_t size)
{
    if (g_nextAnswer >= g_answers.size())
        return 0;
    const std::string& answer = g_answers[g_nextAnswer++];
    PlatText_Copy(out, size, answer.c_str());
    return 1;
}
