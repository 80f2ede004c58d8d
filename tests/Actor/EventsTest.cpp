// Track events.
#include "Actor/TKEvents.h"

#include "ActorTestSupport.h"

#include <cstring>

using actortest::ErrorTrail;
using actortest::MemFile;

namespace {
// Reads the track through its count and index calls and copies each text into a string, so the
// result stays usable after the track is destroyed. A null text would be invalid here, so an empty
// event has to come back as "".
std::vector<std::pair<float, std::string>> All(const veTKEvents* e)
{
    std::vector<std::pair<float, std::string>> out;
    for (int32_t i = 0; i < veTKEvents_GetCount(e); ++i) {
        float t = 0;
        const char* text = nullptr;
        veTKEvents_GetEvent(e, i, &t, &text);
        out.emplace_back(t, text);
    }
    return out;
}
} // namespace

TEST(TKEvents, TextAndBinaryFormsReadAlike)
{
    // The texts cover a space inside a text, which must not split it, and an empty text, which
    // must still count as an event.
    const std::vector<datakit::ActorEvent> events = {{0.5f, "paso"}, {1.25f, "golpe fuerte"}, {2.0f, ""}};
    MemFile text{datakit::Actor_WriteEvents(events, datakit::ActorForm::Text)};
    MemFile binary{datakit::Actor_WriteEvents(events, datakit::ActorForm::Binary)};
    veTKEvents* a = veTKEvents_Read(text);
    veTKEvents* b = veTKEvents_Read(binary);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(All(a), All(b));
    EXPECT_EQ(All(a)[1].second, "golpe fuerte");
    // With their terminating zeros the texts take 5 + 13 + 1 = 19 bytes. Whatever size the track
    // keeps, it must not depend on the form it was read from.
    EXPECT_EQ(a->dataSize, b->dataSize);
    veTKEvents_Destroy(&a);
    veTKEvents_Destroy(&b);
    EXPECT_EQ(a, nullptr);
}

TEST(TKEvents, TextTracks)
{
    // Out of order events come out sorted with their own texts; CR LF goes.
    MemFile f{std::string("TKEV0.F0\nDataSize 10\nTimeKeys 2\n2.0 0\nuno\r\n1.0 4\ndos\n")};
    // The second number on each time line is the text's offset into the data: "uno" takes bytes 0
    // to 3 and "dos" bytes 4 to 7 of the 10 declared. Sorting has to move the offset together with
    // the time, or the texts would change places.
    veTKEvents* e = veTKEvents_Read(f);
    ASSERT_NE(e, nullptr);
    const auto all = All(e);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], std::make_pair(1.0f, std::string("dos")));
    EXPECT_EQ(all[1], std::make_pair(2.0f, std::string("uno")));
    veTKEvents_Destroy(&e);

    MemFile none{std::string("TKEV0.F0\nDataSize 4\nTimeKeys 0\n")};
    e = veTKEvents_Read(none);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(veTKEvents_GetCount(e), 0);
    // DataSize is 4, so the text buffer exists even though no key points into it.
    EXPECT_NE(e->data, nullptr);
    veTKEvents_Destroy(&e);

    // Any other tag: an empty track, the tag consumed.
    MemFile other{std::string("XXXXrest")};
    e = veTKEvents_Read(other);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->keys, nullptr);
    EXPECT_EQ(e->dataSize, 0);
    uint32_t at = 0;
    // Only the four tag bytes may be consumed, which leaves the file standing at "rest".
    veVfs_Tell(other, &at);
    EXPECT_EQ(at, 4u);
    veTKEvents_Destroy(&e);
}

// A binary track whose times are out of order is put in order, as the text
// form is.
TEST(TKEvents, ABinaryTrackOutOfOrderIsSorted)
{
    std::vector<uint8_t> bytes = datakit::Actor_WriteEvents({{0.5f, "a"}, {1.0f, "b"}}, datakit::ActorForm::Binary);
    const float early = 0.25f;
    // Keys start at byte 24 and take 8 bytes each, time first and then offset, so byte 32 is the
    // second time. Changing it from 1.0 to 0.25 puts "b" ahead of "a" at 0.5.
    std::memcpy(bytes.data() + 24 + 8, &early, 4);  // the second key's time
    MemFile f{bytes};
    veTKEvents* e = veTKEvents_Read(f);
    ASSERT_NE(e, nullptr);
    const auto events = All(e);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FLOAT_EQ(events[0].first, 0.25f);
    EXPECT_EQ(events[0].second, "b");
    EXPECT_FLOAT_EQ(events[1].first, 0.5f);
    EXPECT_EQ(events[1].second, "a");
    veTKEvents_Destroy(&e);
}

TEST(TKEvents, BadTracksAreRefused)
{
    // Each entry breaks one rule of the text form. Those without a note are, in order: another
    // version, a data size of 256, a negative data size, a wrong keyword, a negative offset, a key
    // line without its offset, and more keys announced than the file has.
    std::vector<std::vector<uint8_t>> bad = {
        actortest::Bytes("TKEV0.F1\nDataSize 4\nTimeKeys 0\n"),
        actortest::Bytes("TKEV0.F0\nDataSize 256\nTimeKeys 0\n"),
        actortest::Bytes("TKEV0.F0\nDataSize -1\nTimeKeys 0\n"),
        actortest::Bytes("TKEV0.F0\nSize 4\nTimeKeys 0\n"),
        actortest::Bytes("TKEV0.F0\nDataSize 8\nTimeKeys 2\n1 0\na\n1 2\nb\n"),   // equal times
        actortest::Bytes("TKEV0.F0\nDataSize 4\nTimeKeys 1\n1 2\nlargo\n"),       // text past the data
        actortest::Bytes("TKEV0.F0\nDataSize 4\nTimeKeys 1\n1 -1\na\n"),
        actortest::Bytes("TKEV0.F0\nDataSize 4\nTimeKeys 1\n1\na\n"),
        actortest::Bytes("TKEV0.F0\nDataSize 4\nTimeKeys 5\n1 0\na\n"),
    };
    std::vector<uint8_t> good = datakit::Actor_WriteEvents({{0.5f, "a"}, {1.0f, "b"}}, datakit::ActorForm::Binary);
    // Patches a fresh copy each time, so a case carries just one fault and the refusal can be put
    // down to it. The four bytes at the offset must lie inside the track, as nothing here checks
    // that.
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    // Layout: tag 0, version 4, size 8, data 12 ("a\0b\0"), count 16, key size 20, keys 24.
    bad.push_back(patched(4, 241));
    bad.push_back(patched(8, 0x7FFFFFF0));
    // Keys here are 8 bytes long. A key size of 12 would make the second key start in the wrong
    // place.
    bad.push_back(patched(20, 12));
    bad.push_back(patched(28, 4));        // offset past the data
    const float half = 0.5f;
    uint32_t halfBits = 0;
    std::memcpy(&halfBits, &half, 4);
    // Copies the first key's time, 0.5, over the second's, the binary twin of the equal times case
    // above.
    bad.push_back(patched(24 + 8, halfBits));  // two events at one time
    // Overwrites both terminating zeros, so a text read from this data would run past its end.
    std::vector<uint8_t> unterminated = patched(12, 0x62626262);  // "bbbb"
    bad.push_back(unterminated);
    // At 8 bytes a key this count needs 2^33 bytes, which wraps to 0 in 32 bits. A size check done
    // in 32 bits would let it through.
    bad.push_back(patched(16, 0x40000000));
    for (const std::vector<uint8_t>& bytes : bad) {
        MemFile f{bytes};
        ErrorTrail trail;
        EXPECT_EQ(veTKEvents_Read(f), nullptr) << std::string(bytes.begin(), bytes.end());
        EXPECT_TRUE(trail.Names("tkevents"));
        EXPECT_TRUE(trail.Readable("tkevents"));
    }
}
