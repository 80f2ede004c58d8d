#pragma once
// The records of the message blocks between server and client: a one-byte
// tag and its payload, little-endian, floats as IEEE single precision,
// strings zero-terminated. The element record carries an element's changed
// fields under a 14-bit change mask, with motion time and scale quantised to
// 16 bits.
//
// Every record goes into a block whole or not at all: a writer builds it in
// a ProtoRecord first and appends it only when all of it fits. Readers
// decode a record completely and check it before anything is changed, so a
// block that runs short or carries an out-of-range value changes nothing
// from the bad record on.
#include <cstdint>

#include "Base/Math.h"
#include "Base/Reader.h"
#include "Game/Element.h"
#include "Game/NetMgr.h"
#include "Game/ServerApi.h"

// Server to client.
enum : uint8_t {
    Tag_JoinReply = 3,
    Tag_FrameHeader = 4,
    Tag_ElementChange = 5,
    Tag_ElementFull = 6,
    Tag_ViewElement = 7,
    Tag_ActorRow = 9,
    Tag_MotionRow = 10,
    Tag_BoneRow = 11,
    Tag_TextureRow = 12,
    Tag_SoundRow = 13,
    Tag_Level = 14,
    Tag_Sound = 16,
    Tag_OwnSlot = 18,
    Tag_SlotActive = 19,
    Tag_SlotName = 20,
    Tag_SlotScore = 21,
    Tag_SlotHealth = 22,
    Tag_SlotItem = 23,
    Tag_SlotWeapon = 24,
    Tag_Explosion = 25,
    Tag_Text = 26,
    Tag_OwnElement = 27,
    Tag_NetState = 28,
    Tag_Closing = 128,
};
// Client to server.
enum : uint8_t {
    Tag_Move = 1,
    Tag_Ack = 2,
    Tag_ClientText = 30,
};

// Change bits of the element record, in field order.
enum : uint16_t {
    Change_MoveTime = 0x1,
    Change_Flags = 0x2,
    Change_ActorIndex = 0x4,
    Change_Motion = 0x8,
    Change_Status = 0x10,
    Change_Position = 0x20,
    Change_Angles = 0x40,
    Change_MotionTime = 0x80,
    Change_Scale = 0x100,
    Change_Velocity = 0x200,
    Change_MovementState = 0x400,
    Change_ControlIndex = 0x800,
    Change_TouchIndex = 0x1000,
    Change_Bounds = 0x2000,
};
constexpr uint16_t kChangeFieldMask = 0x3FFF;
constexpr uint16_t kChangeAll = 0xFFFF;
constexpr int kChangeFieldCount = 14;
constexpr uint16_t kElementHeaderHasMask = 0x8000;
// A record with every field: header, mask and 80 bytes of fields.
constexpr int kElementFullBytes = 84;
constexpr int kMoveBytes = 27;
constexpr int kMoveWeaponBytes = 29;
constexpr uint16_t kMoveButtonWeapon = 0x8;
constexpr int kClientTextMax = 125;

// Network states.
enum : int32_t {
    NetState_Joined = 1,
    NetState_Level = 3,
    NetState_Playing = 4,
};
constexpr int kNetStateCount = 5;
inline bool Protocol_ValidNetState(int32_t state)
{
    return state == NetState_Joined || state == NetState_Level || state == NetState_Playing;
}

// One record being built; what does not fit its 600 bytes marks it failed.
struct ProtoRecord {
    uint8_t bytes[600];
    int32_t length = 0;
    bool failed = false;

    void Put(const void* data, int32_t count);
    void U8(uint8_t v) { Put(&v, 1); }
    void U16(uint16_t v);
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(veFloat v);
    void Vec3(const veVec3& v);
    // The text with its terminator, cut to maxLength characters.
    void Str(const char* text, int32_t maxLength);
};
// Appends the whole record or nothing.
int Protocol_Add(MsgBuffer* block, const ProtoRecord& record);

// Quantisation of motion time (0-60 s) and scale (0-100) to 16 bits.
uint16_t Protocol_PackMotionTime(veFloat seconds);
uint16_t Protocol_PackScale(veFloat scale);
veFloat Protocol_UnpackMotionTime(uint16_t value);
veFloat Protocol_UnpackScale(uint16_t value);

// Appends the element record of slot index under the mask (0: the header
// alone; kChangeAll: every field). Refreshes position and angles from the
// transform first. Returns 0, appending nothing, when it does not fit.
int Protocol_WriteElement(MsgBuffer* block, Element* element, int index, uint16_t mask);
// The same record into a ProtoRecord, after its tag when one is given.
void Protocol_BuildElement(ProtoRecord* record, Element* element, int index, uint16_t mask);

// A decoded element record: the replicated values the mask names (the
// others zero), the element's index and the mask.
struct ElementRecord : ElementCopy {
    uint16_t index;
    uint16_t mask;       // 0 when the header carried none
};
// Reads one record after its tag. Returns 0 when it runs past the reader's
// end, names an element of 512 or more, carries a non-finite float, or a
// control or touch index other than -1 and 0-14. Table bounds that depend
// on the level (actor, motion, model and texture rows) are the caller's.
int Protocol_ReadElement(veReader* reader, ElementRecord* out);
// Applies a checked record: every field whose bit is set takes the value
// in the element and its copy; every other replicated field goes back to
// the copy (the last received value).
void Protocol_ApplyElement(Element* element, const ElementRecord* record);

// Compares an element's replicated fields with its last-sent copy, updates
// the copy and the per-field counters and returns the change bits.
uint16_t Protocol_DiffElement(Element* element, int32_t counters[kChangeFieldCount]);

// A received string: at most maxLength characters before its terminator,
// and the terminator inside the reader. Returns null otherwise (the reader
// is then failed).
const char* Protocol_ReadString(veReader* reader, int32_t maxLength);
