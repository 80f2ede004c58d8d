// The session's frames: reading a header and the fixed bodies from bytes a
// peer sent. Nothing here trusts the peer: every size is checked before a
// byte past it is looked at.
#include "Game/Session.h"

#include <cstring>

#include "Base/Reader.h"
#include "Base/Text.h"

// {33925241-0000-11D0-8063-00A0C90AE891} in its stored byte order.
const uint8_t kSessionApplicationGuid[16] = {0x41, 0x52, 0x92, 0x33, 0x00, 0x00, 0xD0, 0x11,
                                             0x80, 0x63, 0x00, 0xA0, 0xC9, 0x0A, 0xE8, 0x91};

namespace {

// The body sizes a kind allows.
bool BodySizeFits(uint8_t kind, uint32_t length)
{
    // Join and Data bodies carry variable content and get a range; the other known kinds have one
    // exact size. An unknown kind fits no length, so veSession_ReadFrame reports it as malformed.
    switch (kind) {
    case SessionFrame_Enum:
        return length == static_cast<uint32_t>(kSessionEnumBodySize);
    case SessionFrame_Session:
        return length == static_cast<uint32_t>(kSessionInfoBodySize);
    case SessionFrame_Join:
        return length >= static_cast<uint32_t>(kSessionJoinMinBody) && length <= static_cast<uint32_t>(kSessionJoinMaxBody);
    case SessionFrame_Accept:
        return length == static_cast<uint32_t>(kSessionAcceptBodySize);
    case SessionFrame_Refuse:
        return length == 1;
    case SessionFrame_Data:
        return length >= 1 && length <= static_cast<uint32_t>(kSessionMaxBody);
    case SessionFrame_Leave:
    case SessionFrame_KeepAlive:
        return length == 0;
    default:
        return false;
    }
}

// Writes the lowest byte first by shifting, so the result does not depend on the host's byte
// order: 0x0102 becomes 02 01 00 00.
void PutU32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

} // namespace

// Returns 1 for a complete frame, 0 when more bytes are needed and -1 when the header can't be
// valid. out is filled only when the result is 1.
int veSession_ReadFrame(const uint8_t* data, int32_t size, SessionFrame* out)
{
    if (size < kSessionHeaderSize)
        return 0;
    veReader reader(data, static_cast<size_t>(size));
    const uint32_t length = reader.u32();
    const uint8_t kind = reader.u8();
    // Checked before asking whether the body has arrived, so a bad length or kind fails at once
    // instead of leaving the caller waiting for bytes that may not come.
    if (length > static_cast<uint32_t>(kSessionMaxBody) || !BodySizeFits(kind, length))
        return -1;
    // The subtraction can't go negative because size was checked against the header above. A Data
    // frame announcing 10 body bytes with 6 present returns 0.
    if (static_cast<uint32_t>(size - kSessionHeaderSize) < length)
        return 0;
    out->kind = kind;
    out->bodyLength = static_cast<int32_t>(length);
    // Points into the caller's buffer without copying, so the body is valid only as long as that
    // buffer is unchanged. frameSize tells the caller how many bytes this frame takes up.
    out->body = data + kSessionHeaderSize;
    out->frameSize = kSessionHeaderSize + static_cast<int32_t>(length);
    return 1;
}

int32_t veSession_WriteHeader(uint8_t* out, uint8_t kind, int32_t bodyLength)
{
    PutU32(out, static_cast<uint32_t>(bodyLength));
    out[4] = kind;
    return kSessionHeaderSize;
}

// The fields are written to out as they are read and checked afterwards, so out may be partly
// changed when this returns 0.
int veSession_DecodeAdvert(const uint8_t* body, int32_t length, SessionAdvert* out)
{
    if (length != kSessionInfoBodySize)
        return 0;
    veReader reader(body, static_cast<size_t>(length));
    reader.bytes(out->instance, sizeof(out->instance));
    out->players = reader.u8();
    out->maxPlayers = reader.u8();
    out->version = reader.u16();
    char name[kSessionNameSize];
    reader.bytes(name, sizeof(name));
    // The name's last byte is always 0: a body without it is not a session.
    if (!reader.ok() || out->players > out->maxPlayers || out->maxPlayers > kSessionMaxPlayers ||
        name[kSessionNameSize - 1] != 0)
        return 0;
    veStr_CopyN(out->name, sizeof(out->name), name, sizeof(name) - 1);
    return 1;
}

// Mirrors veSession_DecodeAdvert: 16 instance bytes, the two player counts in one byte each, the
// version low byte first, then the name at offset 20. A layout change must be made in both.
void veSession_EncodeAdvert(const SessionAdvert* advert, uint8_t out[kSessionInfoBodySize])
{
    std::memcpy(out, advert->instance, 16);
    out[16] = static_cast<uint8_t>(advert->players);
    out[17] = static_cast<uint8_t>(advert->maxPlayers);
    out[18] = static_cast<uint8_t>(advert->version);
    out[19] = static_cast<uint8_t>(advert->version >> 8);
    // Clears the whole name field first, so bytes after a short name are 0 and the last byte is
    // the zero the decoder demands.
    std::memset(out + 20, 0, kSessionNameSize);
    veStr_CopyN(reinterpret_cast<char*>(out + 20), kSessionNameSize, advert->name, kSessionNameSize - 1);
}

// The name has no terminator or length of its own; it is whatever remains after the instance and
// version, so the frame's body length decides where it ends.
int veSession_DecodeJoin(const uint8_t* body, int32_t length, SessionJoinRequest* out)
{
    if (length < kSessionJoinMinBody || length > kSessionJoinMaxBody)
        return 0;
    veReader reader(body, static_cast<size_t>(length));
    reader.bytes(out->instance, sizeof(out->instance));
    out->version = reader.u16();
    if (!reader.ok())
        return 0;
    const size_t nameLength = reader.remaining();
    // A name holding a zero would be shown shorter than it was sent, and an
    // empty one names nobody.
    const char* name = reinterpret_cast<const char*>(body + reader.pos);
    if (nameLength == 0 || std::memchr(name, 0, nameLength))
        return 0;
    veStr_CopyN(out->name, sizeof(out->name), name, nameLength);
    return 1;
}
