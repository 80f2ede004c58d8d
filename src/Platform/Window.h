#pragma once
// The main window, the message queue and the keyboard and mouse state.
//
// Messages carry the Win32 numbers and wParam/lParam payloads that the
// window procedure reads: key messages have the Windows virtual-key code in
// wParam and the repeat count (bits 0-15), scan code (16-23), extended flag
// (24), previous state (30) and transition (31) in lParam; mouse messages have
// x in the low and y in the high 16 bits of lParam and the button bits in
// wParam. SDL events are turned into these; the headless backend replays the
// script named by ZORVANE_INPUT.
#include <cstdint>

typedef struct PlatWindowRec* PlatWindow;

enum : uint32_t {
    PLAT_WM_NULL = 0x0000,
    PLAT_WM_CREATE = 0x0001,
    PLAT_WM_DESTROY = 0x0002,
    PLAT_WM_MOVE = 0x0003,
    PLAT_WM_SIZE = 0x0005,
    PLAT_WM_ACTIVATE = 0x0006,
    PLAT_WM_SETFOCUS = 0x0007,
    PLAT_WM_KILLFOCUS = 0x0008,
    PLAT_WM_PAINT = 0x000F,
    PLAT_WM_CLOSE = 0x0010,
    PLAT_WM_QUIT = 0x0012,
    PLAT_WM_ACTIVATEAPP = 0x001C,
    PLAT_WM_SETCURSOR = 0x0020,
    PLAT_WM_DISPLAYCHANGE = 0x007E,
    PLAT_WM_KEYDOWN = 0x0100,
    PLAT_WM_KEYUP = 0x0101,
    PLAT_WM_CHAR = 0x0102,
    PLAT_WM_SYSKEYDOWN = 0x0104,
    PLAT_WM_SYSKEYUP = 0x0105,
    PLAT_WM_SYSCHAR = 0x0106,
    PLAT_WM_COMMAND = 0x0111,
    PLAT_WM_SYSCOMMAND = 0x0112,
    PLAT_WM_TIMER = 0x0113,
    PLAT_WM_MOUSEMOVE = 0x0200,
    PLAT_WM_LBUTTONDOWN = 0x0201,
    PLAT_WM_LBUTTONUP = 0x0202,
    PLAT_WM_LBUTTONDBLCLK = 0x0203,
    PLAT_WM_RBUTTONDOWN = 0x0204,
    PLAT_WM_RBUTTONUP = 0x0205,
    PLAT_WM_MBUTTONDOWN = 0x0207,
    PLAT_WM_MBUTTONUP = 0x0208,
    PLAT_WM_MOUSEWHEEL = 0x020A,
    PLAT_WM_XBUTTONDOWN = 0x020B, // high word of wParam: 1 first extra button, 2 second
    PLAT_WM_XBUTTONUP = 0x020C,
    PLAT_WM_USER = 0x0400,
};

// The fields of a key message's lParam (and of Plat_GetKeyNameText's).
enum : uint32_t {
    PLAT_KEYDATA_SCAN_SHIFT = 16,
    PLAT_KEYDATA_SCAN_MASK = 0xFF,
    PLAT_KEYDATA_EXTENDED = 1u << 24,
    PLAT_KEYDATA_ANY_SIDE = 1u << 25, // GetKeyNameText: left and right alike
    PLAT_KEYDATA_ALT = 1u << 29,      // the Alt context
    PLAT_KEYDATA_PREVIOUS = 1u << 30, // the key was down before
    PLAT_KEYDATA_RELEASED = 1u << 31, // the transition: a release
};
// Scan codes of the extended keys carry this prefix (0xE048 the up arrow).
constexpr uint32_t kPlatScanExtended = 0xE000;
constexpr uint32_t kPlatScanPrefixMask = 0xFF00;
// GetAsyncKeyState: held, and pressed since the last test.
constexpr uint16_t kPlatKeyHeld = 0x8000;
constexpr uint16_t kPlatKeyPressed = 0x0001;
// WM_MOUSEWHEEL's delta a notch.
constexpr int kPlatWheelDelta = 120;

// WM_ACTIVATE wParam values.
enum : uint32_t { PLAT_WA_INACTIVE = 0, PLAT_WA_ACTIVE = 1, PLAT_WA_CLICKACTIVE = 2 };
// Mouse wParam button bits.
enum : uint32_t { PLAT_MK_LBUTTON = 0x1, PLAT_MK_RBUTTON = 0x2, PLAT_MK_SHIFT = 0x4, PLAT_MK_CONTROL = 0x8, PLAT_MK_MBUTTON = 0x10,
                  PLAT_MK_XBUTTON1 = 0x20, PLAT_MK_XBUTTON2 = 0x40 };

struct PlatMsg {
    PlatWindow window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;
};

// Creates the one main window. Headless: a window record with no display.
// Width and height are the client size. Returns null on failure.
PlatWindow Plat_WindowCreate(const char* title, int width, int height);
void Plat_WindowDestroy(PlatWindow window);
// show: 0 hides the window, kPlatWindowMinimize (and the other minimising
// Windows show commands 2, 7 and 11) minimises it, leaving it on the
// desktop's task list and taking its focus; any other value shows and
// restores it.
constexpr int kPlatWindowMinimize = 6;
void Plat_WindowShow(PlatWindow window, int show);
// Whether the main window is minimised (Plat_WindowShow).
int Plat_WindowIsMinimized(PlatWindow window);
void Plat_WindowSetTitle(PlatWindow window, const char* title); // Windows-1252
const char* Plat_WindowGetTitle(PlatWindow window);
int Plat_WindowGetClientSize(PlatWindow window, int* width, int* height);
int Plat_WindowSetClientSize(PlatWindow window, int width, int height);
int Plat_WindowGetPosition(PlatWindow window, int* x, int* y);
// Moves the client area's top-left corner to (x, y) on the desktop.
int Plat_WindowSetPosition(PlatWindow window, int x, int y);
// Size of the desktop the window lives on (headless: 1920 x 1080).
int Plat_GetDesktopSize(int* width, int* height);
int Plat_WindowIsActive(PlatWindow window);
// Full screen as a desktop-sized window; the display's own mode never changes.
int Plat_WindowSetFullscreen(PlatWindow window, int fullscreen);
// The backend's own window (SDL_Window*) for the display layer; null headless.
void* Plat_WindowNativeHandle(PlatWindow window);
PlatWindow Plat_MainWindow(void);

// Takes the next message, pumping backend events first. Returns 1 when a
// message was stored, 0 when the queue is empty. remove=0 leaves it queued.
int Plat_PeekMessage(PlatMsg* out, int remove);
// Blocks (SDL) or advances the virtual clock (headless) until a message waits.
int Plat_WaitMessage(uint32_t timeoutMs);
// Queues a message; returns 0 once kPlatMaxQueuedMessages wait, as Windows
// refuses a post to a full queue. The quit message is never refused, so that
// a full queue still ends the program.
constexpr int kPlatMaxQueuedMessages = 10000;
int Plat_PostMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void Plat_PostQuitMessage(int exitCode);
// The window procedure DispatchMessage hands a window's messages to (the
// shell's); without one they get Plat_DefWindowProc.
typedef intptr_t (*PlatWndProc)(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void Plat_SetWindowProc(PlatWindow window, PlatWndProc proc);
// Calls the procedure of the message's window (the main window's for a
// message without one); a quit message goes to no procedure and gives 0.
intptr_t Plat_DispatchMessage(const PlatMsg* message);
// What DefWindowProc would do with the messages whose default handling
// matters here: WM_CLOSE queues WM_DESTROY, Alt+F4 (WM_SYSKEYDOWN) queues
// WM_SYSCOMMAND SC_CLOSE, and SC_CLOSE queues WM_CLOSE. Returns 0.
intptr_t Plat_DefWindowProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Counts one frame of the main loop: ZORVANE_FRAMES=N posts WM_QUIT after N
// frames, and the ZORVANE_INPUT script queues the events of this frame.
// Frames count from 0: the first tick queues the script's frame 0 and makes
// Plat_FrameNumber 1; the tick that makes it N posts the quit message.
// A frame that presenting did not already hold in step with the display's
// refresh is held here (headless: 60 a second), unless pacing is off or
// ZORVANE_FRAMES counts the frames.
void Plat_FrameTick(void);
uint32_t Plat_FrameNumber(void);

// Frame pacing: presenting waits for the display's refresh as a page flip
// waits for the vertical retrace, and the frame loop never runs faster.
// On by default; ZORVANE_VSYNC=0 (read by Plat_Init) or Plat_SetFramePacing(0)
// turns it off, for measuring or for a display whose refresh is wrong.
void Plat_SetFramePacing(int on);
int Plat_FramePacing(void);
// The time Plat_FrameTick holds a frame loop to, in microseconds; 0 when it
// does not hold it.
int64_t Plat_FramePacingIntervalUs(void);

// Headless input script (the format is described in InputScript.cpp).
// Loading replaces the script in use; events of frames already ticked are
// never replayed. Returns the number of events, or -1 on a malformed line
// (the script is then left empty).
int Plat_InputScriptLoadText(const char* text);
int Plat_InputScriptLoadFile(const char* hostPath);

// Key state for virtual-key codes 0-254: bit 15 held, bit 0 pressed since the
// previous test of that key (the test clears it).
int16_t Plat_GetAsyncKeyState(int virtualKey);
// Held state without clearing anything (GetKeyState's high bit).
int Plat_IsKeyDown(int virtualKey);
// Toggled state (GetKeyState's low bit): Caps Lock on. Flipped by every
// fresh press of the key; the display backend keeps the lock keys as the
// system reports them.
int Plat_IsKeyToggled(int virtualKey);
// The key's name for key-message lParam (GetKeyNameText). Returns its length.
int Plat_GetKeyNameText(intptr_t lParam, char* buffer, int size);
// Scan code of a virtual key, and back (MapVirtualKey). Extended keys carry
// 0xE000 (0xE048 is the up arrow, 0x48 the keypad 8), as the _EX map types.
uint32_t Plat_VirtualKeyToScanCode(int virtualKey);
int Plat_ScanCodeToVirtualKey(uint32_t scanCode);
// The unshifted character of a key on the Spanish layout, letters in capitals
// (MapVirtualKey type 2); dead keys have bit 31 set; 0 for none.
uint32_t Plat_VirtualKeyToChar(int virtualKey);
// Synthetic key input (gamepad buttons): queues key down or up messages.
void Plat_SendKey(int virtualKey, int down);

// Cursor, in screen coordinates (headless: the window's client space, so the
// two conversions below change nothing there).
int Plat_GetCursorPos(int* x, int* y);
int Plat_ScreenToClient(PlatWindow window, int* x, int* y);
int Plat_ClientToScreen(PlatWindow window, int* x, int* y);
int Plat_SetCursorPos(int x, int y);
int Plat_ShowCursor(int show); // returns the display count, as ShowCursor
// Clips the cursor to the window's client area (1) or frees it (0).
int Plat_ClipCursor(PlatWindow window, int clip);
int Plat_IsCursorClipped(void);
void Plat_SetCapture(PlatWindow window);
void Plat_ReleaseCapture(void);
PlatWindow Plat_GetCapture(void);

// Joysticks and gamepads in place of WinMM's joyGetNumDevs, joyGetDevCaps and
// joyGetPosEx. Index 0 is the first one (JOYSTICKID1). Axes run 0-65535 with
// the centre at 32767, as WinMM reports them; button n (1-32) is bit n - 1.
// Headless: one simulated gamepad, present once the input script moves it
// ("joybutton", "joyaxis") or a test asks for it.
struct PlatJoyCaps {
    char name[32];       // Windows-1252
    uint32_t numButtons; // at most 32
    uint32_t numAxes;
    int hasZ, hasR;
};
struct PlatJoyInfo {
    uint32_t x, y, z, r, u, v;
    uint32_t buttons;
    uint32_t buttonNumber; // number of buttons held
    uint32_t pov;          // hundredths of a degree clockwise from up; 65535 centred
};
constexpr uint32_t kPlatJoyPovCentered = 65535;
constexpr int kPlatJoyMaxSticks = 16; // joyGetNumDevs reports 16 slots at most
constexpr int kPlatJoyMaxButtons = 32;
constexpr int kPlatJoyMaxAxes = 6;
constexpr uint32_t kPlatJoyAxisCentre = 32767;
constexpr uint32_t kPlatJoyAxisMax = 65535;
int Plat_JoystickCount(void);
int Plat_JoystickGetCaps(int index, PlatJoyCaps* out);
// Returns 1 with the current state, 0 when that joystick is not attached.
int Plat_JoystickRead(int index, PlatJoyInfo* out);
// Headless (tests): attaches or removes the simulated gamepad.
void Plat_JoystickSimulate(int present);

// Tests on a real display (SDL backend; each returns 0 headless or before
// the main window exists).
// The caption as the native window carries it, in UTF-8.
int Plat_WindowNativeTitle(PlatWindow window, char* out, int size);
// Puts an event into SDL's own queue in the form its video driver delivers
// it, so that the next pump turns it into messages like a real one: for the
// input a test cannot make the display server produce (keys, buttons, the
// close button).
enum PlatSdlTestEventKind : int {
    PlatSdlTest_KeyDown = 1, // code: SDL (USB) scancode; value 1: an auto-repeat
    PlatSdlTest_KeyUp,       // code: SDL scancode
    PlatSdlTest_Text,        // text: UTF-8, under 32 bytes
    PlatSdlTest_MouseMotion, // x, y: client position
    PlatSdlTest_ButtonDown,  // code: SDL button 1-5 (left, middle, right, x1, x2); x, y
    PlatSdlTest_ButtonUp,
    PlatSdlTest_Wheel,       // value: notches away from the user; code 1: flipped
    PlatSdlTest_FocusGained,
    PlatSdlTest_FocusLost,
    PlatSdlTest_Close,       // the close button of the main window
    PlatSdlTest_Quit,
};
struct PlatSdlTestEvent {
    int kind = 0;
    int code = 0, value = 0;
    int x = 0, y = 0;
    const char* text = nullptr;
};
int Plat_SdlTestPushEvent(const PlatSdlTestEvent* event);
// The frame the window manager draws around the window (SDL backend): its
// top, left, bottom and right widths as the manager has told them so far.
// 1, or 0 without a window or before any frame is known.
int Plat_SdlTestWindowFrame(PlatWindow window, int frame[4]);
// A virtual game controller attached to SDL (SDL backend), seen by the
// joystick calls as any pad: Attach returns 1 once it is there, Button
// presses or releases its button n (1-21, SDL's controller order).
int Plat_SdlTestAttachGamepad(void);
int Plat_SdlTestGamepadButton(int button, int down);
// Sets its axis (SDL's controller order: left x, left y, right x, right y,
// left trigger, right trigger) to value, -32768..32767 (triggers 0..32767).
int Plat_SdlTestGamepadAxis(int axis, int value);
void Plat_SdlTestDetachGamepad(void);
