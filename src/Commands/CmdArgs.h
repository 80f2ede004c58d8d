#pragma once
// What the handlers of the player, position and parameter commands share:
// their arguments cut into tokens, the "NO" of a coordinate that is not
// given, and the walk over the recipients a command acts on.
#include <cstddef>
#include <cstring>

#include "Commands/CmdDispatch.h"
#include "Commands/CmdVars.h"

// Up to kMax tokens of an argument text, split at blanks and commas as the
// dispatcher splits its words; token i keeps at most keep[i] characters
// (the rest of a longer token is skipped). count tells how many were there.
struct CmdTokens {
    static constexpr int kMax = 9;    // fx_explosion takes nine
    char text[kMax][kCmdArgsSize] = {};
    int count = 0;

    CmdTokens(const char* args, int wanted, const size_t* keep)
    {
        const char* p = args ? args : "";
        for (int i = 0; i < wanted && i < kMax; ++i) {
            const size_t size = keep[i] + 1 < kCmdArgsSize ? keep[i] + 1 : kCmdArgsSize;
            p = Cmd_CutWord(p, text[i], size);
            if (!text[i][0])
                break;
            ++count;
        }
    }
    CmdTokens(const char* args, int wanted, size_t keep)
    {
        size_t sizes[kMax];
        for (size_t& s : sizes)
            s = keep;
        *this = CmdTokens(args, wanted, sizes);
    }
};

// A coordinate or value token whose first two letters are "NO" is not given.
inline bool Cmd_NotGiven(const char* token) { return std::strncmp(token, "NO", 2) == 0; }

// Runs each for the players a command acts on: offline the first entry of
// the recipient list only, online every entry in order up to the first
// empty one.
template <typename Each>
void Cmd_EachRecipient(Each&& each)
{
    const int last = Cmd_Online() ? kRecipientSlots : 1;
    for (int i = 0; i < last; ++i) {
        Element* e = CmdDispatch.recipients[i];
        if (!e)
            return;
        each(e);
    }
}
