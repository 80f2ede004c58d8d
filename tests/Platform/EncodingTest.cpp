// The crossing between the system's Windows-1252 text and the host's UTF-8.
#include "Platform/Encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Checks the conversions between UTF-8 and Windows-1252 for malformed input, for a full round trip
// and for buffers that are too small. FromUtf8 starts from a buffer full of 'x', so leftover
// filler would show up in the compared text, and it returns what precedes the first NUL.
std::string FromUtf8(const std::string& in, size_t size = 64)
{
    std::string out(size, 'x');
    Plat_Utf8ToCp1252(in.c_str(), out.data(), out.size());
    return out.c_str();
}
} // namespace

TEST(Encoding, Utf8DecodesOnlyShortestFormsOfRealCodePoints)
{
    struct Case {
        const char* what;
        std::string utf8;
        std::string cp1252;
    };
    // A malformed but complete sequence gives one question mark, while bytes that can't lead a
    // sequence give one each. C0 AE would decode to 2E, a dot, and C1 9C to 5C, a backslash, so
    // accepting them would let path characters through in disguise. After a cut sequence the plain
    // byte that ended it must survive.
    const Case cases[] = {
        {"plain", "Ana", "Ana"},
        {"two bytes", "Espa\xC3\xB1" "a", "Espa\xF1" "a"},
        {"three bytes into the high table", "\xE2\x82\xAC", "\x80"},
        {"four bytes, no Windows-1252 form", "\xF0\x9F\x98\x80", "?"},
        {"overlong dots and backslash", "\xC0\xAE\xC0\xAE\xC1\x9C", "???"},
        {"overlong NUL does not cut the name", "a\xC0\x80" "b", "a?b"},
        {"overlong in three bytes", "\xE0\x80\xAE", "?"},
        {"overlong in four bytes", "\xF0\x80\x80\xAE", "?"},
        {"first surrogate", "\xED\xA0\x80", "?"},
        {"last surrogate", "\xED\xBF\xBF", "?"},
        {"last code point", "\xF4\x8F\xBF\xBF", "?"},
        {"past the last code point", "\xF4\x90\x80\x80" "z", "?z"},
        {"lead bytes past four", "\xF8\x88\x80\x80\x80", "?????"},
        {"lone continuation", "\x80" "a", "?a"},
        {"sequence cut by the end", "a\xE2\x82", "a?"},
        {"sequence cut by a plain byte", "\xE2" "ab", "?ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromUtf8(c.utf8), c.cp1252) << c.what;
}

TEST(Encoding, RoundTripAndCutResults)
{
    std::string all;
    // Zero is left out because it ends the string. Three UTF-8 bytes per character are enough for
    // this table, hence 255 * 3 + 1.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    std::string utf8(all.size() * 3 + 1, 'x');
    ASSERT_EQ(Plat_Cp1252ToUtf8(all.c_str(), utf8.data(), utf8.size()), 1);
    std::string back(all.size() + 1, 'x');
    ASSERT_EQ(Plat_Utf8ToCp1252(utf8.c_str(), back.data(), back.size()), 1);
    EXPECT_EQ(std::string(back.c_str()), all);

    char small[3] = {'x', 'x', 'x'};
    EXPECT_EQ(Plat_Utf8ToCp1252("abc", small, sizeof small), 0);
    EXPECT_STREQ(small, "ab");
    // Two characters need four bytes and a NUL. Only the first fits whole, and the result must
    // still be terminated.
    EXPECT_EQ(Plat_Cp1252ToUtf8("\xF1\xF1", small, sizeof small), 0);
    EXPECT_STREQ(small, "\xC3\xB1");
}
