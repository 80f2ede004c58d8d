// String blocks and transform arrays.
#include "Actor/StrBlock.h"
#include "Actor/XFArray.h"

#include "ActorTestSupport.h"

#include <cstring>

using actortest::ErrorTrail;
using actortest::MemFile;

// Offsets count from the start of the data, just past the header, and the table itself is part of
// that data. Two strings need 2 x 4 = 8 bytes of table, so "a" starts at 8, "bc" at 8 + 2 = 10,
// and the data ends at 10 + 3 = 13.
TEST(StrBlock, LayoutChecksumAndLookup)
{
    veStrBlock* b = veStrBlock_Create();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(veStrBlock_GetDataSize(b), 0);
    EXPECT_EQ(veStrBlock_GetChecksum(b), 0);
    // Append takes the address of the pointer and may replace the block, so the offsets below are
    // taken only after both appends.
    ASSERT_EQ(veStrBlock_Append(&b, "a"), 1);
    ASSERT_EQ(veStrBlock_Append(&b, "bc"), 1);
    EXPECT_EQ(veStrBlock_GetCount(b), 2);
    const int32_t* offsets = reinterpret_cast<const int32_t*>(b + 1);
    EXPECT_EQ(offsets[0], 8);
    EXPECT_EQ(offsets[1], 10);
    EXPECT_EQ(veStrBlock_GetDataSize(b), 13);
    // The value fits adding a string's bytes to the running sum and tripling the result: 97 x 3 =
    // 291, then (291 + 98 + 99) x 3 = 1464. The order of the strings therefore matters.
    EXPECT_EQ(veStrBlock_GetChecksum(b), 1464);
    int32_t i = -1;
    // Lookup respects case: "A" does not find "a".
    EXPECT_EQ(veStrBlock_FindIndex(b, "A", &i), 0);
    EXPECT_EQ(veStrBlock_FindIndex(b, "bc", &i), 1);
    EXPECT_EQ(i, 1);
    EXPECT_STREQ(veStrBlock_GetString(b, 0), "a");
    EXPECT_EQ(veStrBlock_GetString(b, 2), nullptr);
    EXPECT_EQ(veStrBlock_GetString(b, -1), nullptr);

    ErrorTrail trail;
    // 254 characters is the longest string taken. The refused one leaves the block usable, so the
    // count below is 3, not 4.
    EXPECT_EQ(veStrBlock_Append(&b, std::string(255, 'x').c_str()), 0);
    EXPECT_TRUE(trail.Names("strblock"));
    EXPECT_EQ(veStrBlock_Append(&b, std::string(254, 'x').c_str()), 1);
    EXPECT_EQ(veStrBlock_GetCount(b), 3);
    // Bytes above 127 count as negative.
    veStrBlock* s = veStrBlock_Create();
    veStrBlock_Append(&s, "\xE9");
    // 0xE9 is 233, which as a signed byte is 233 - 256 = -23.
    EXPECT_EQ(veStrBlock_GetChecksum(s), 3 * -23);
    veStrBlock_Destroy(&s);
    veStrBlock_Destroy(&b);
    EXPECT_EQ(b, nullptr);

    // Made at once, a block is byte for byte the appended one; the checksum
    // extended string by string is the block's.
    const char* strings[] = {"a", "bc"};
    veStrBlock* made = veStrBlock_CreateFrom(strings, 2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(veStrBlock_GetDataSize(made), 13);
    // The length is given outright because the expected bytes hold zeros: two little-endian
    // offsets, 8 and 10, then both strings with their ends.
    EXPECT_EQ(std::memcmp(made + 1, "\x08\0\0\0\x0A\0\0\0a\0bc\0", 13), 0);
    EXPECT_EQ(veStrBlock_ExtendChecksum(veStrBlock_ExtendChecksum(0, "a"), "bc"), 1464);
    veStrBlock_Destroy(&made);
    const std::string tooLong(255, 'x');
    const char* refused[] = {"a", tooLong.c_str()};
    // One string over the limit refuses the whole list, even after a good one.
    EXPECT_EQ(veStrBlock_CreateFrom(refused, 2), nullptr);
}

TEST(StrBlock, TextAndBinaryFormsReadAlike)
{
    const std::vector<std::string> names = {"Bip01", "Bip01 Spine", "", "Ñandú"};
    MemFile text{datakit::Actor_WriteStrings(names, datakit::ActorForm::Text)};
    MemFile binary{datakit::Actor_WriteStrings(names, datakit::ActorForm::Binary)};
    veStrBlock* a = veStrBlock_Read(text);
    veStrBlock* b = veStrBlock_Read(binary);
    ASSERT_TRUE(a && b);
    // Equal sizes must be settled first, as the compare below takes its length from the first
    // block alone.
    ASSERT_EQ(veStrBlock_GetDataSize(a), veStrBlock_GetDataSize(b));
    EXPECT_EQ(std::memcmp(a, b, 4 + static_cast<size_t>(veStrBlock_GetDataSize(a))), 0);
    EXPECT_EQ(veStrBlock_GetChecksum(a), datakit::Actor_NameChecksum(names));
    // Binary blocks take appends like any other.
    EXPECT_EQ(veStrBlock_Append(&b, "mano"), 1);
    EXPECT_STREQ(veStrBlock_GetString(b, 3), "Ñandú");
    EXPECT_STREQ(veStrBlock_GetString(b, 4), "mano");
    veStrBlock_Destroy(&a);
    veStrBlock_Destroy(&b);
}

TEST(StrBlock, TextLinesAndVersions)
{
    // In order: an E0 block reads as empty whatever follows; lines before the count are passed
    // over and a carriage return is dropped; the keyword ignores case and an empty line is a
    // string; the end of the file can close the last string.
    const struct {
        const char* text;
        int count;
        const char* last;
    } cases[] = {
        {"SBLK0.E0\nStrings 1\nignored\n", 0, nullptr},
        {"SBLK0.F0\ncomment\nStrings 2\nuno\r\ndos\r\n", 2, "dos"},
        {"SBLK0.F0\nSTRINGS 1\n\n", 1, ""},
        {"SBLK0.F0\nStrings 1\nsin fin", 1, "sin fin"},  // the last line may lack its line end
    };
    for (const auto& c : cases) {
        MemFile f{std::string(c.text)};
        veStrBlock* b = veStrBlock_Read(f);
        ASSERT_NE(b, nullptr) << c.text;
        EXPECT_EQ(veStrBlock_GetCount(b), c.count);
        // The empty block has no last string to look up.
        if (c.last) {
            EXPECT_STREQ(veStrBlock_GetString(b, c.count - 1), c.last);
        }
        veStrBlock_Destroy(&b);
    }
}

TEST(StrBlock, LongLinesBeforeTheCountAreSkipped)
{
    // The line buffer holds 254 characters and the line feed.
    for (const size_t length : {253, 254, 255, 1000, 70000}) {
        const std::string junk(length, 'c');
        MemFile f{"SBLK0.F0\n" + junk + "\n" + junk + "\r\nStrings 2\nuno\ndos\n"};
        veStrBlock* b = veStrBlock_Read(f);
        ASSERT_NE(b, nullptr) << length;
        ASSERT_EQ(veStrBlock_GetCount(b), 2);
        EXPECT_STREQ(veStrBlock_GetString(b, 1), "dos");
        veStrBlock_Destroy(&b);
    }
}

TEST(StrBlock, BadBlocksAreRefused)
{
    // The text cases fail by a header without its version, a missing count, a count that is no
    // number, too few strings, an overlong string, a cut header, an endless line and an overlong
    // count line.
    std::vector<std::vector<uint8_t>> bad = {
        actortest::Bytes("SBLK0\nStrings 1\na\n"),
        actortest::Bytes("SBLK0.F0\nno count here\n"),
        actortest::Bytes("SBLK0.F0\nStrings x\n"),
        actortest::Bytes("SBLK0.F0\nStrings 3\na\nb\n"),
        actortest::Bytes("SBLK0.F0\nStrings 1\n" + std::string(300, 'n') + "\n"),
        actortest::Bytes("SBLX"),
        actortest::Bytes("SBLK0.F0\n" + std::string(300, 'c')),
        actortest::Bytes("SBLK0.F0\nStrings 1" + std::string(300, ' ') + "\na\n"),
    };
    // Binary: an offset outside the data, a string without its end, a count
    // larger than the table, trailing bytes after the last string.
    std::vector<uint8_t> good = datakit::Actor_WriteStrings({"ab", "cd"}, datakit::ActorForm::Binary);
    // Each patch damages a fresh copy in one field. The file holds the count at byte 4, the data
    // size at 8 and the offsets from 12; here they are 2, 14, 8 and 11.
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    bad.push_back(patched(12, 200));          // offset 0
    bad.push_back(patched(16, 9));            // offset 1 inside string 0
    bad.push_back(patched(4, 3));             // count 3
    bad.push_back(patched(8, 13));            // data size one short: "cd" unterminated
    // Four bytes per offset times this count does not fit in 32 bits, so a wrapped product must
    // not pass the size check.
    bad.push_back(patched(4, 0x7FFFFFFF));
    std::vector<uint8_t> tail = good;
    tail.push_back('x');
    // The size grows from 14 to 15 to cover the added byte, leaving the surplus after "cd" as the
    // only fault.
    uint32_t size = 15;
    std::memcpy(tail.data() + 8, &size, 4);
    bad.push_back(tail);
    for (const std::vector<uint8_t>& bytes : bad) {
        MemFile f{bytes};
        ErrorTrail trail;
        EXPECT_EQ(veStrBlock_Read(f), nullptr) << std::string(bytes.begin(), bytes.end());
        EXPECT_TRUE(trail.Names("strblock"));
        EXPECT_TRUE(trail.Readable("strblock"));
    }
}

TEST(XFArray, StartsAsIdentities)
{
    veXFArray* a = veXFArray_Create(3);
    ASSERT_NE(a, nullptr);
    int32_t n = 0;
    veXform* x = veXFArray_GetArray(a, &n);
    EXPECT_EQ(n, 3);
    EXPECT_FLOAT_EQ(x[2].AX, 1.0f);
    EXPECT_FLOAT_EQ(x[2].BZ, 0.0f);
    veXform t;
    veXform_SetTranslation(&t, 1, 2, 3);
    // SetAll writes in place, so x, fetched before it, sees the new transforms.
    veXFArray_SetAll(a, &t);
    EXPECT_FLOAT_EQ(x[1].TY, 2.0f);
    veXFArray_Destroy(&a);
    EXPECT_EQ(a, nullptr);
    ErrorTrail trail;
    EXPECT_EQ(veXFArray_Create(-1), nullptr);
    EXPECT_TRUE(trail.Names("XFArray"));
}
