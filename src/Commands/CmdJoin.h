#pragma once
// Lines of several parts joined by a word: "a ACCI b" (actions) and
// "a COND b" (conditions).
#include <cstring>

#include "Base/Text.h"
#include "Commands/CmdVars.h"

// Reads text (cut to 255 characters) as if it began with " <word>" (a blank
// put in front when it has none, then the word when it does not follow),
// cuts it at each " <word> " and hands each piece, writable, to each in
// order until each returns 0. The joined copy holds the whole text: the
// word put in front never costs the text its last characters. Returns 0
// when each did, else 1.
template <typename Each>
int Cmd_SplitJoined(const char* text, const char* word, Each&& each)
{
    char cut[kCmdTextSize];
    veStr_Copy(cut, sizeof cut, text);
    char joined[kCmdTextSize + 40];
    veStr_Copy(joined, sizeof joined, cut[0] == ' ' ? "" : " ");
    veStr_Append(joined, sizeof joined, cut);
    char lead[40];
    veStr_Format(lead, sizeof lead, " %s", word);
    if (std::strncmp(joined, lead, std::strlen(lead)) != 0) {
        char prefixed[sizeof joined];
        veStr_Format(prefixed, sizeof prefixed, "%s%s", lead, joined);
        veStr_Copy(joined, sizeof joined, prefixed);
    }
    char join[40];
    veStr_Format(join, sizeof join, " %s ", word);
    const size_t joinLength = std::strlen(join);
    const char* pos = std::strstr(joined, join);
    while (pos) {
        const char* start = pos + joinLength;
        const char* next = std::strstr(start, join);
        char piece[sizeof joined];
        veStr_CopyN(piece, sizeof piece, start, next ? static_cast<size_t>(next - start) : std::strlen(start));
        if (!each(piece))
            return 0;
        pos = next;
    }
    return 1;
}
