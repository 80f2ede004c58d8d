/*
 * Turns an element's replicated fields into a compact change record and back. A sender diffs the
 * element against its copy to get a 16-bit mask, then builds a record holding just the fields
 * whose bits are set; a receiver parses and checks that record, then applies it through its own
 * copy. The copy is thus the shared baseline on both ends: last diffed value on one, last received
 * on the other. Fields carry no tags, so building and reading must keep the same order and widths.
 */
#include "Game/Protocol.h"

#include <cmath>
#include <cstring>

namespace {
// The wire constants of the quantisation, as single-precision values.
constexpr veFloat kPerMinute = 0.016666668f;
constexpr veFloat kPerHundred = 0.01f;
constexpr veFloat kFullScale = 65535.0f;
// 1 / 65535, the inverse of kFullScale, so unpacking undoes packing up to the truncated fraction.
constexpr veFloat kUnitStep = 1.5259022e-05f;
constexpr veFloat kVectorTolerance = 0.0001f;
constexpr veFloat kBoundsTolerance = 0.001f;

// Truncation toward zero, low 16 bits; values no integer can hold give 0
// instead of undefined behaviour.
uint16_t Low16(veFloat v)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, also
    // returns 0.
    if (!(v > -2147483648.0f && v < 2147483648.0f))
        return 0;
    // Going through int32_t keeps negatives defined, and the last cast wraps modulo 65536: -1
    // gives 65535 and 70000 gives 4464.
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(v)));
}

bool Finite(const veVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool VecChanged(const veVec3& a, const veVec3& b, veFloat tolerance)
{
    return std::fabs(a.x - b.x) > tolerance || std::fabs(a.y - b.y) > tolerance || std::fabs(a.z - b.z) > tolerance;
}

veVec3 ReadVec3(veReader* r)
{
    // Separate statements fix the order of the three reads; as arguments of one call their order
    // would be unspecified.
    veVec3 v;
    v.x = r->f32();
    v.y = r->f32();
    v.z = r->f32();
    return v;
}
} // namespace

void ProtoRecord::Put(const void* data, int32_t count)
{
    // Comparing with the space left, rather than adding count to length, cannot overflow. A
    // failure sticks: later puts are refused too, so a record never continues after a gap.
    if (failed || count < 0 || count > static_cast<int32_t>(sizeof bytes) - length) {
        failed = true;
        return;
    }
    std::memcpy(bytes + length, data, static_cast<size_t>(count));
    length += count;
}

void ProtoRecord::U16(uint16_t v)
{
    // Low byte first by shifting, so the bytes do not depend on the host's byte order.
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Put(b, 2);
}

void ProtoRecord::U32(uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    Put(b, 4);
}

void ProtoRecord::F32(veFloat v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
}

void ProtoRecord::Vec3(const veVec3& v)
{
    F32(v.x);
    F32(v.y);
    F32(v.z);
}

void ProtoRecord::Str(const char* text, int32_t maxLength)
{
    if (!text)
        text = "";
    // Longer text is cut to maxLength; the terminator comes on top, so up to maxLength + 1 bytes
    // are used.
    const int32_t length = static_cast<int32_t>(strnlen(text, static_cast<size_t>(maxLength)));
    Put(text, length);
    U8(0);
}

int Protocol_Add(MsgBuffer* block, const ProtoRecord& record)
{
    // A record that overflowed is dropped whole, since a reader could not tell where a truncated
    // one ends.
    if (record.failed)
        return 0;
    return MsgBuffer_AddBytes(block, record.bytes, record.length);
}

// Maps 0 to 60 seconds onto 0 to 65535, in steps of about 0.0009 s. 30 s becomes 32767 and unpacks
// to about 29.9995; longer times wrap, so 90 s comes back as about 30.
uint16_t Protocol_PackMotionTime(veFloat seconds) { return Low16(seconds * kPerMinute * kFullScale); }
// Maps 0 to 100 onto 16 bits: a scale of 1 becomes 655 and unpacks to about 0.9995.
uint16_t Protocol_PackScale(veFloat scale) { return Low16(scale * kPerHundred * kFullScale); }
veFloat Protocol_UnpackMotionTime(uint16_t value) { return value * kUnitStep * 60.0f; }
veFloat Protocol_UnpackScale(uint16_t value) { return value * kUnitStep * 100.0f; }

void Protocol_BuildElement(ProtoRecord* record, Element* element, int index, uint16_t mask)
{
    Element_RefreshPosition(element);
    // The index takes the low 15 bits, which leaves the top one to say whether a mask follows.
    const uint16_t header = static_cast<uint16_t>(index & 0x7FFF);
    if (mask == 0) {
        record->U16(header);
        return;
    }
    record->U16(header | kElementHeaderHasMask);
    record->U16(mask);
    // The order from here down is the wire format, and Protocol_ReadElement must follow it. With
    // flags and motion set, the record is header 2, mask 2, flags 2 and motion 1, 7 bytes in all.
    if (mask & Change_MoveTime)
        record->F32(element->moveTime);
    if (mask & Change_Flags)
        record->U16(element->flags);
    if (mask & Change_ActorIndex)
        record->I16(element->actorIndex);
    if (mask & Change_Motion)
        record->U8(element->motion);
    if (mask & Change_Status)
        record->U16(element->statusBits);
    if (mask & Change_Position)
        record->Vec3(element->position);
    if (mask & Change_Angles)
        record->Vec3(element->angles);
    if (mask & Change_MotionTime)
        record->U16(Protocol_PackMotionTime(element->motionTime));
    if (mask & Change_Scale)
        record->U16(Protocol_PackScale(element->scale));
    if (mask & Change_Velocity)
        record->Vec3(element->velocity);
    if (mask & Change_MovementState)
        record->U8(static_cast<uint8_t>(element->movementState));
    if (mask & Change_ControlIndex)
        record->I16(element->controlIndex);
    if (mask & Change_TouchIndex)
        record->I16(element->touchIndex);
    if (mask & Change_Bounds) {
        record->Vec3(element->bounds.Min);
        record->Vec3(element->bounds.Max);
    }
}

int Protocol_WriteElement(MsgBuffer* block, Element* element, int index, uint16_t mask)
{
    ProtoRecord record;
    // Protocol_ReadElement starts at the header, so its caller must already have consumed this
    // tag.
    record.U8(Tag_ElementChange);
    Protocol_BuildElement(&record, element, index, mask);
    return Protocol_Add(block, record);
}

int Protocol_ReadElement(veReader* reader, ElementRecord* out)
{
    // Parsed into a local so that a rejected record leaves *out untouched.
    ElementRecord rec {};
    const uint16_t header = reader->u16();
    rec.index = header & 0x7FFF;
    if (header & kElementHeaderHasMask)
        rec.mask = reader->u16();
    const uint16_t mask = rec.mask;
    if (mask & Change_MoveTime)
        rec.moveTime = reader->f32();
    if (mask & Change_Flags)
        rec.flags = reader->u16();
    if (mask & Change_ActorIndex)
        rec.actorIndex = reader->i16();
    if (mask & Change_Motion)
        rec.motion = reader->u8();
    if (mask & Change_Status)
        rec.statusBits = reader->u16();
    if (mask & Change_Position)
        rec.position = ReadVec3(reader);
    if (mask & Change_Angles)
        rec.angles = ReadVec3(reader);
    if (mask & Change_MotionTime)
        rec.motionTime = Protocol_UnpackMotionTime(reader->u16());
    if (mask & Change_Scale)
        rec.scale = Protocol_UnpackScale(reader->u16());
    if (mask & Change_Velocity)
        rec.velocity = ReadVec3(reader);
    if (mask & Change_MovementState)
        rec.movementState = reader->u8();
    if (mask & Change_ControlIndex)
        rec.controlIndex = reader->i16();
    if (mask & Change_TouchIndex)
        rec.touchIndex = reader->i16();
    if (mask & Change_Bounds) {
        rec.bounds.Min = ReadVec3(reader);
        rec.bounds.Max = ReadVec3(reader);
    }
    // One check covers all the reads above: if any ran past the end, the whole record is refused.
    // The index can be as high as 32767, so it is bounded to the element table here.
    if (!reader->ok() || rec.index >= kMaxElements)
        return 0;
    // Motion time and scale need no test, because they are computed from 16-bit integers and are
    // always finite.
    if (!std::isfinite(rec.moveTime) || !Finite(rec.position) || !Finite(rec.angles) || !Finite(rec.velocity) ||
        !Finite(rec.bounds.Min) || !Finite(rec.bounds.Max))
        return 0;
    // The two indices are checked only when they were sent; otherwise they hold just the record's
    // initial value.
    if (((mask & Change_ControlIndex) && !ServerApi_ValidControlIndex(rec.controlIndex)) ||
        ((mask & Change_TouchIndex) && !ServerApi_ValidControlIndex(rec.touchIndex)))
        return 0;
    *out = rec;
    return 1;
}

// Expects a record that Protocol_ReadElement accepted. Local changes to replicated fields are
// overwritten even where the record does not mention them.
void Protocol_ApplyElement(Element* element, const ElementRecord* rec)
{
    ElementCopy& c = element->copy;
    const uint16_t mask = rec->mask;
    if (mask & Change_MoveTime)
        c.moveTime = rec->moveTime;
    if (mask & Change_Flags)
        c.flags = rec->flags;
    if (mask & Change_ActorIndex)
        c.actorIndex = rec->actorIndex;
    if (mask & Change_Motion)
        c.motion = rec->motion;
    if (mask & Change_Status)
        c.statusBits = rec->statusBits;
    if (mask & Change_Position)
        c.position = rec->position;
    if (mask & Change_Angles)
        c.angles = rec->angles;
    if (mask & Change_MotionTime)
        c.motionTime = rec->motionTime;
    if (mask & Change_Scale)
        c.scale = rec->scale;
    if (mask & Change_Velocity)
        c.velocity = rec->velocity;
    if (mask & Change_MovementState)
        c.movementState = rec->movementState;
    if (mask & Change_ControlIndex)
        c.controlIndex = rec->controlIndex;
    if (mask & Change_TouchIndex)
        c.touchIndex = rec->touchIndex;
    if (mask & Change_Bounds)
        c.bounds = rec->bounds;
    // Set or not, every replicated field now holds the last received value.
    element->moveTime = c.moveTime;
    element->flags = c.flags;
    element->actorIndex = c.actorIndex;
    element->motion = c.motion;
    element->statusBits = c.statusBits;
    element->position = c.position;
    element->angles = c.angles;
    element->motionTime = c.motionTime;
    element->scale = c.scale;
    element->velocity = c.velocity;
    element->movementState = c.movementState;
    element->controlIndex = c.controlIndex;
    element->touchIndex = c.touchIndex;
    element->bounds = c.bounds;
    // Comes last because position, angles and scale must already be in place.
    Element_PlaceTransform(element);
}

// Consumes the differences it reports: each changed field is stored in the copy, so a second call
// without new changes returns 0. The caller must therefore send the mask it gets, or the change is
// lost until the field changes again.
uint16_t Protocol_DiffElement(Element* element, int32_t counters[kChangeFieldCount])
{
    Element_RefreshPosition(element);
    ElementCopy& c = element->copy;
    uint16_t mask = 0;
    // The bit numbers passed in must match the Change_ masks, and they also index counters.
    auto mark = [&](bool changed, int bit) {
        if (!changed)
            return false;
        mask |= static_cast<uint16_t>(1u << bit);
        ++counters[bit];
        return true;
    };
    if (mark(element->moveTime != c.moveTime, 0))
        c.moveTime = element->moveTime;
    if (mark(element->flags != c.flags, 1))
        c.flags = element->flags;
    if (mark(element->actorIndex != c.actorIndex, 2))
        c.actorIndex = element->actorIndex;
    if (mark(element->motion != c.motion, 3))
        c.motion = element->motion;
    if (mark(element->statusBits != c.statusBits, 4))
        c.statusBits = element->statusBits;
    // The copy moves only when the tolerance is passed, so slow drift still adds up: two steps of
    // 0.00006 are silent at first, then 0.00012 exceeds 0.0001 and is marked.
    if (mark(VecChanged(element->position, c.position, kVectorTolerance), 5))
        c.position = element->position;
    if (mark(VecChanged(element->angles, c.angles, kVectorTolerance), 6))
        c.angles = element->angles;
    // Compared unrounded, so a change smaller than the wire's step is still marked.
    if (mark(element->motionTime != c.motionTime, 7))
        c.motionTime = element->motionTime;
    if (mark(element->scale != c.scale, 8))
        c.scale = element->scale;
    if (mark(VecChanged(element->velocity, c.velocity, kVectorTolerance), 9))
        c.velocity = element->velocity;
    if (mark(element->movementState != c.movementState, 10))
        c.movementState = element->movementState;
    if (mark(element->controlIndex != c.controlIndex, 11))
        c.controlIndex = element->controlIndex;
    if (mark(element->touchIndex != c.touchIndex, 12))
        c.touchIndex = element->touchIndex;
    // A change in either corner marks both, as they share one bit.
    if (mark(VecChanged(element->bounds.Min, c.bounds.Min, kBoundsTolerance) ||
                 VecChanged(element->bounds.Max, c.bounds.Max, kBoundsTolerance),
             13))
        c.bounds = element->bounds;
    return mask;
}

// Returns a pointer into the reader's own data, not a copy, so it is valid only as long as that
// buffer.
const char* Protocol_ReadString(veReader* reader, int32_t maxLength)
{
    const size_t left = reader->remaining();
    if (!reader->ok() || left == 0) {
        reader->failed = true;
        return nullptr;
    }
    const char* start = reinterpret_cast<const char*>(reader->data + reader->pos);
    const void* end = std::memchr(start, 0, left);
    // The terminator must lie within the remaining bytes, and maxLength does not count it, which
    // matches ProtoRecord::Str given the same limit.
    if (!end || static_cast<const char*>(end) - start > maxLength) {
        reader->failed = true;
        return nullptr;
    }
    // Steps over the terminator as well: "abc" advances the reader by 4.
    reader->skip(static_cast<size_t>(static_cast<const char*>(end) - start) + 1);
    return start;
}
