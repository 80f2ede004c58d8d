// Message buffers, the element record's encoding and its checks, and the
// names a network client agrees to open.
#include "NetSupport.h"

#include <cmath>
#include <limits>

namespace {

// A block must fit whole and leave one byte free: 19990 + 10 is refused, while 19990 + 9 = 19999
// is accepted. The two buffers are static to keep them off the stack.
TEST(MsgBuffer, BlocksGoWholeAndNeverFillTheLastByte)
{
    static uint8_t storage[kNetQueueSize];
    static uint8_t bytes[kNetQueueSize];
    MsgBuffer queue;
    MsgBuffer_Init(&queue, storage, kNetQueueSize);
    MsgBuffer block;
    MsgBuffer_Init(&block, bytes, kNetQueueSize);
    // The length is set by hand because only the count matters here; the bytes themselves stay
    // zero.
    block.length = 19990;
    ASSERT_EQ(MsgBuffer_Append(&queue, &block), 1);
    block.length = 10;
    EXPECT_EQ(MsgBuffer_Append(&queue, &block), 0);
    EXPECT_EQ(queue.length, 19990) << "a refused block leaves nothing behind";
    block.length = 9;
    EXPECT_EQ(MsgBuffer_Append(&queue, &block), 1);
    EXPECT_EQ(queue.length, 19999);
    // With 19999 bytes queued, even an empty string is refused.
    EXPECT_EQ(MsgBuffer_AddString(&queue, ""), 0);
}

// A send to the bot's id reports success without queuing anything, so a caller can treat a bot
// like every other client.
TEST(MsgBuffer, ABotIsSentNothingAndSucceeds)
{
    NetMgr* net = NetMgr_Create(1);
    uint8_t byte = Tag_Text;
    MsgBuffer block;
    MsgBuffer_Init(&block, &byte, 2);
    block.length = 1;
    EXPECT_EQ(NetMgr_SendToClient(net, kNetIdBot, &block, 1), 1);
    EXPECT_EQ(net->down.length, 0);
    NetMgr_Destroy(net);
}

// An element with a value in every replicated field.
void Fill(Element* e)
{
    Server_InitElement(e);
    e->used = 1;
    e->moveTime = 1.25f;
    e->flags = ElementFlag_Actor;
    e->actorIndex = 3;
    e->motion = 4;
    e->statusBits = 0x0E00;
    e->transform.TX = 10.5f;
    e->transform.TY = -2.0f;
    e->transform.TZ = 300.0f;
    e->angles = veVec3{0.5f, 1.0f, -1.0f};
    e->motionTime = 30.0f;
    e->scale = 1.0f;
    e->velocity = veVec3{1.0f, 2.0f, 3.0f};
    e->movementState = 2;
    e->controlIndex = 14;
    e->touchIndex = -1;
    e->bounds = veExtBox{{-30, -5, -30}, {30, 195, 30}};
}

// Reads one record back and hands out through used how many bytes the reader consumed. The check
// is an EXPECT because gtest's ASSERT can't be used in a function that returns a value; the zeroed
// record keeps the result defined if the read fails.
ElementRecord Decode(const ProtoRecord& record, int* used = nullptr)
{
    veReader reader(record.bytes, static_cast<size_t>(record.length));
    ElementRecord r{};
    EXPECT_EQ(Protocol_ReadElement(&reader, &r), 1);
    if (used)
        *used = static_cast<int>(reader.pos);
    return r;
}

TEST(ElementRecord, EveryFieldRoundTripsWithTheQuantisedOnesToTheirSteps)
{
    Element e;
    Fill(&e);
    ProtoRecord record;
    // 511 is the highest element index the reader takes; 512 is refused further down.
    Protocol_BuildElement(&record, &e, 511, kChangeAll);
    EXPECT_EQ(record.length, kElementFullBytes);
    int used = 0;
    const ElementRecord r = Decode(record, &used);
    // The reader must stop exactly at the record's end, or whatever follows it in a buffer would
    // be read from the wrong place.
    EXPECT_EQ(used, record.length);
    EXPECT_EQ(r.index, 511);
    EXPECT_EQ(r.mask, kChangeAll);
    Element copy;
    // The target starts from the client's own initial state, so the values compared below arrive
    // through the record. The position goes in by transform and comes out in position.
    Client_InitElement(&copy);
    Protocol_ApplyElement(&copy, &r);
    EXPECT_FLOAT_EQ(copy.position.x, 10.5f);
    EXPECT_FLOAT_EQ(copy.position.z, 300.0f);
    EXPECT_EQ(copy.actorIndex, 3);
    EXPECT_EQ(copy.statusBits, 0x0E00);
    EXPECT_EQ(copy.controlIndex, 14);
    EXPECT_EQ(copy.touchIndex, -1);
    EXPECT_FLOAT_EQ(copy.bounds.Max.y, 195.0f);
    EXPECT_EQ(Protocol_PackMotionTime(30.0f), 32767);
    EXPECT_EQ(Protocol_PackScale(1.0f), 655);
    // Thirty units over 32767 steps is about 0.0009 a step, and one unit of scale over 655 steps
    // about 0.0015, so a tolerance of 0.002 allows a step of loss in either.
    EXPECT_NEAR(copy.motionTime, 30.0f, 0.002f);
    EXPECT_NEAR(copy.scale, 1.0f, 0.002f);
}

TEST(ElementRecord, OnlyChangedFieldsSetBitsAndAnUnchangedOneIsTwoBytes)
{
    Element e;
    Fill(&e);
    int32_t counters[kChangeFieldCount] = {};
    // The first comparison sets the baseline, so its result is dropped; the second, with nothing
    // altered, must report no bits.
    Protocol_DiffElement(&e, counters);
    EXPECT_EQ(Protocol_DiffElement(&e, counters), 0);
    ProtoRecord header;
    Protocol_BuildElement(&header, &e, 7, 0);
    // With no bits to send, the record is the header word alone and no mask word follows; reading
    // it back gives mask 0.
    EXPECT_EQ(header.length, 2);
    EXPECT_EQ(Decode(header).mask, 0);

    e.transform.TX += 0.00005f;
    EXPECT_EQ(Protocol_DiffElement(&e, counters), 0) << "below the position step";
    // The position step lies between 0.00005 and the 0.00025 reached here in total.
    e.transform.TX += 0.0002f;
    EXPECT_EQ(Protocol_DiffElement(&e, counters), Change_Position);
    e.controlIndex = 2;
    e.bounds.Min.x = -31;
    // The position bit is gone again because the previous comparison took the new position as its
    // baseline.
    EXPECT_EQ(Protocol_DiffElement(&e, counters), Change_ControlIndex | Change_Bounds);
    // Five comparisons have run by now; those that found no change in a field leave its counter
    // alone.
    EXPECT_EQ(counters[5], 2) << "the first comparison and one move counted";
}

// One hand-made record: control stands for either index field, and control and x are written only
// when the mask names their field.
struct BadRecord {
    const char* what;
    uint16_t header;
    uint16_t mask;
    int16_t control;
    float x;
};

TEST(ElementRecord, OutOfRangeIndicesAndNonFiniteValuesAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The index cases sit next to the limits: 512 is one past the last element, 15 one past the
    // last control or touch index, and -2 one below the -1 that is still allowed.
    const BadRecord cases[] = {
        {"element 512", 512, Change_Position, 0, 1.0f},
        {"element 32767", 0x7FFF, Change_Position, 0, 1.0f},
        {"control 15", 3, Change_ControlIndex, 15, 1.0f},
        {"control 0x7FFF", 3, Change_ControlIndex, 0x7FFF, 1.0f},
        {"control -2", 3, Change_ControlIndex, -2, 1.0f},
        {"touch 15", 3, Change_TouchIndex, 15, 1.0f},
        {"NaN position", 3, Change_Position, 0, nan},
        {"infinite position", 3, Change_Position, 0, inf},
    };
    for (const BadRecord& c : cases) {
        SCOPED_TRACE(c.what);
        ProtoRecord r;
        // The flag announces that a mask word follows; a header without it is a complete record.
        r.U16(c.header | kElementHeaderHasMask);
        r.U16(c.mask);
        if (c.mask & Change_Position)
            r.Vec3(veVec3{c.x, 0, 0});
        // No case sets both index bits, so a single 16-bit value is enough.
        if (c.mask & (Change_ControlIndex | Change_TouchIndex))
            r.I16(c.control);
        veReader reader(r.bytes, static_cast<size_t>(r.length));
        ElementRecord out{};
        EXPECT_EQ(Protocol_ReadElement(&reader, &out), 0);
    }
    // Every cut of a full record is refused.
    Element e;
    Fill(&e);
    ProtoRecord full;
    Protocol_BuildElement(&full, &e, 1, kChangeAll);
    // Cut 0 is an empty reader, and the other cuts end between fields or inside one. The full
    // length is left out because that record is valid.
    for (int cut = 0; cut < full.length; ++cut) {
        veReader reader(full.bytes, static_cast<size_t>(cut));
        ElementRecord out{};
        EXPECT_EQ(Protocol_ReadElement(&reader, &out), 0) << cut;
    }
    // The two control values a server may send.
    for (int16_t control : {int16_t(-1), int16_t(0), int16_t(14)}) {
        // -1 and both ends of 0 to 14 must pass; with -2 and 15 refused above, this pins the range
        // from both sides.
        ProtoRecord r;
        r.U16(3 | kElementHeaderHasMask);
        r.U16(Change_ControlIndex);
        r.I16(control);
        veReader reader(r.bytes, static_cast<size_t>(r.length));
        ElementRecord out{};
        EXPECT_EQ(Protocol_ReadElement(&reader, &out), 1) << control;
    }
}

struct NameCase {
    const char* name;
    int folder;       // 0 levels, 1 actors, 2 bitmaps, 3 sounds
    bool safe;
};

// A name passes only if it begins with a folder listed for its kind, stays inside it and, where
// extensions are listed, ends in one of them. Letter case does not matter and subfolders are
// allowed.
TEST(ResourceNames, ANetworkClientOpensOnlyRelativeNamesInTheTagsFolder)
{
    const char* const levels[] = {"levels", nullptr};
    const char* const actors[] = {"actors", "armas", "objetos", nullptr};
    const char* const actorExt[] = {".act", nullptr};
    const char* const bitmaps[] = {"bmp", nullptr};
    const char* const bitmapExt[] = {".bmp", ".jpg", nullptr};
    const char* const sounds[] = {"wav", nullptr};
    const char* const soundExt[] = {".wav", nullptr};
    const char* const* folders[] = {levels, actors, bitmaps, sounds};
    // Levels have no extension list, so a level name passes with or without .bsp. The position in
    // this array must match the one in folders, as one index picks from both.
    const char* const* extensions[] = {nullptr, actorExt, bitmapExt, soundExt};
    const NameCase cases[] = {
        {"levels\\orvak", 0, true},
        {"levels\\orvak.bsp", 0, true},
        {"LEVELS\\orvak.BSP", 0, true},
        {"levels\\..\\Zor3d.Log", 0, false},
        {"\\etc\\passwd", 0, false},
        {"/etc/passwd", 0, false},
        {"C:\\levels\\orvak", 0, false},
        {"levels\\", 0, false},
        {"orvak", 0, false},
        {"actors\\player1.act", 1, true},
        {"armas\\blaster.ACT", 1, true},
        {"objetos\\caja.act", 1, true},
        {"actors\\player1.bsp", 1, false},
        {"wav\\player1.act", 1, false},
        {"bmp\\fx\\Smoke_05.bmp", 2, true},
        {"bmp\\cielo.jpg", 2, true},
        {"bmp\\cielo.exe", 2, false},
        {"wav\\saltar.wav", 3, true},
        {"wav\\saltar.wav:stream", 3, false},
        {"", 3, false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(Client_SafeResourceName(c.name, 128, folders[c.folder], extensions[c.folder]) != 0, c.safe) << c.name;
    // Seven characters of folder and 130 of name make 137, more than the 128 given; nothing else
    // about this name would be refused.
    const std::string longName = "levels\\" + std::string(130, 'a');
    EXPECT_EQ(Client_SafeResourceName(longName.c_str(), 128, levels, nullptr), 0) << "longer than its buffer";
}

} // namespace
