/*
 * Exercises the error log, the heap helpers and the bounded string helpers through their public
 * calls. The log outlives each test, so the tests read its newest entry or first push in more
 * entries than it holds. Index 0 is the oldest entry and the count minus one the newest, which
 * Newest relies on.
 */
#include "Base/Error.h"
#include "Base/Heap.h"
#include "Base/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
std::string Newest()
{
    const char* text = nullptr;
    int32_t code = -1;
    EXPECT_EQ(veError_GetEntry(veError_GetCount() - 1, &code, &text), 1);
    EXPECT_EQ(code, 0);
    return text ? text : "";
}
} // namespace

TEST(ErrorLog, EntryShapes)
{
    struct Case { const char* path; int line; const char* text; const char* want; };
    // The path is cut down to what follows its last backslash, and a null text adds nothing. The
    // text is joined as it stands, so the third case brings its own leading space.
    const Case cases[] = {
        {nullptr, 7, nullptr, " 7"},
        {"World\\World", 120, nullptr, " World 120"},
        {"Actor\\actor.c", -3, " [ERROR_SEC] falta", " actor.c -3 [ERROR_SEC] falta"},
        {"sinbarra", 1, "", " sinbarra 1"},
    };
    for (const Case& c : cases) {
        veError_Add(c.path, c.line, c.text);
        EXPECT_EQ(Newest(), c.want);
    }
    // A name stands apart from the line number; a missing one leaves none.
    veError_AddName("Engine\\Engine", 52, "Kestrona.dll");
    EXPECT_EQ(Newest(), " Engine 52 Kestrona.dll");
    veError_AddName("Engine\\Engine", 53, nullptr);
    EXPECT_EQ(Newest(), " Engine 53 ");
}

TEST(ErrorLog, KeepsThirtyNewestAndCutsLongParts)
{
    for (int i = 0; i < 40; ++i)
        veError_Add("a", i, nullptr);
    EXPECT_EQ(veError_GetCount(), 30);
    const char* text = nullptr;
    // 40 entries go in and 30 stay, so 0 to 9 are gone and the oldest left is 40 - 30 = 10.
    ASSERT_EQ(veError_GetEntry(0, nullptr, &text), 1);
    EXPECT_STREQ(text, " a 10");
    EXPECT_EQ(veError_GetEntry(30, nullptr, &text), 0);
    EXPECT_EQ(veError_GetEntry(-1, nullptr, &text), 0);

    std::string longName(300, 'n');
    std::string longText(300, 't');
    veError_Add(longName.c_str(), 5, longText.c_str());
    std::string e = Newest();
    // Name and line are cut to 129 characters before the caller's 128.
    EXPECT_EQ(e.size(), 129u + 128u);
    EXPECT_EQ(veError_GetCount(), 30);
}

TEST(Heap, ClearRoundsAndReallocEdges)
{
    // 5 bytes must come back as 8 zeroed ones: the loop reads past the size asked for and relies
    // on that rounding.
    unsigned char* p = static_cast<unsigned char*>(veHeap_AllocateClear(5));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], 0);
    veHeap_Free(p);
    void* z = veHeap_AllocateClear(0);
    EXPECT_NE(z, nullptr);
    veHeap_Free(z);
    void* r = veHeap_Realloc(nullptr, 16);
    ASSERT_NE(r, nullptr);
    // Size 0 gives the block back and returns null, so r must not be freed again below.
    EXPECT_EQ(veHeap_Realloc(r, 0), nullptr);
    veHeap_Free(nullptr);
    EXPECT_EQ(veHeap_RunOutOfMemoryHook(), 0);
}

TEST(Text, BoundedCopiesAlwaysTerminate)
{
    char buf[8];
    EXPECT_EQ(veStr_Copy(buf, sizeof(buf), "abcdefghij"), 0);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(veStr_Copy(buf, sizeof(buf), "abc"), 1);
    EXPECT_EQ(veStr_Append(buf, sizeof(buf), "defgh"), 0);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(veStr_Format(buf, sizeof(buf), "%d", 123456789), 0);
    EXPECT_STREQ(buf, "1234567");
    // Seven characters and the terminator fill the buffer exactly: that fits.
    EXPECT_EQ(veStr_Format(buf, sizeof(buf), "%d", 1234567), 1);
    EXPECT_STREQ(buf, "1234567");
    EXPECT_EQ(veStr_Format(buf, sizeof(buf), "%d", 12345678), 0);
    // 0xD1 and 0xF1 are capital and small N with tilde in Latin-1, so case folding has to reach
    // beyond ASCII.
    EXPECT_EQ(veStr_ICompare("MAPA\xD1", "mapa\xF1"), 0);
    EXPECT_TRUE(veStr_IStartsWith("ENTIDAD algo", "entidad"));
}
