// Headless dialogs: the ZORVANE_DIALOG answers press the buttons, so runs
// without a display take the same paths through the caller's callbacks as a
// player would.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/DialogInternal.h"
#include "Platform/PlatformBackend.h"
#include "Platform/PlatformInternal.h"
#include "Platform/System.h"

namespace {
constexpr size_t kMaxAnswer = 128;

struct RoleName {
    const char* name;
    int role;
};
constexpr RoleName kRoles[] = {
    {"ok", PlatDlgRole_Ok},       {"cancel", PlatDlgRole_Cancel}, {"about", PlatDlgRole_About},
    {"gen1", PlatDlgRole_Gen1},   {"gen2", PlatDlgRole_Gen2},     {"link", PlatDlgRole_Link},
};

// Finds the first visible button with the role, in the order of the model's buttons. id is written
// only on success.
bool HasRole(const PlatDialogModelRec* m, int role, int* id)
{
    for (const PlatDlgButtonState& b : m->buttons)
        if (b.role == role && !(b.flags & PLAT_DLG_HIDDEN)) {
            *id = b.id;
            return true;
        }
    return false;
}

// OK, else the default button, else the close rule.
void PressOk(PlatDialogModelRec* m)
{
    int id = 0;
    // A visible OK button settles it even when its press leaves the dialog open; the default
    // button isn't tried then, and Run goes on to close the dialog.
    if (HasRole(m, PlatDlgRole_Ok, &id)) {
        Plat_DialogModelPress(m, id);
        return;
    }
    for (const PlatDlgButtonState& b : m->buttons)
        if ((b.flags & PLAT_DLG_DEFAULT) && !(b.flags & PLAT_DLG_HIDDEN)) {
            Plat_DialogModelPress(m, b.id);
            return;
        }
    Plat_DialogModelClose(m);
}

void Complain(const PlatDialogModelRec* m, const char* answer, const char* why)
{
    // The title is converted to UTF-8 for the terminal, since dialog texts are Windows-1252.
    std::fprintf(stderr, "ZORVANE_DIALOG: answer '%s' in dialog '%s': %s\n", answer,
                 PlatText_ToUtf8(m->title.c_str()).c_str(), why);
    std::fflush(stderr);
}

// "ok[:<row>[:<row>]]": each row a decimal index of that list.
bool SelectRows(PlatDialogModelRec* m, const char* answer, const char* rows)
{
    int list = 0;
    const char* p = rows;
    while (*p) {
        if (*p++ != ':' || list >= static_cast<int>(m->lists.size())) {
            Complain(m, answer, "more rows than lists");
            return false;
        }
        char* end = nullptr;
        const long row = std::strtol(p, &end, 10);
        // This rejects an empty number, as in "ok:", and trailing characters, as in "ok:2x". A
        // number too large for long comes back from strtol as its limit and fails the range check,
        // so the cast to int below sees only real row indexes.
        if (end == p || (*end && *end != ':') || row < 0 || row >= static_cast<long>(m->lists[list].rows.size())) {
            Complain(m, answer, "no such row");
            return false;
        }
        // Selecting runs onSelect, which may refill the next list before its
        // row is looked up.
        Plat_DialogModelSelect(m, list, static_cast<int>(row));
        ++list;
        p = end;
    }
    return true;
}
// Takes one answer per pass until a press ends the dialog. An answer whose button leaves it open,
// such as "link", simply leads on to the next one. A bad answer returns PLAT_DLG_FAILED at once.
int Run(PlatDialogModel* m)
{
    char answer[kMaxAnswer];
    while (!m->ended) {
        if (!Plat_DialogNextAnswer(answer, sizeof answer)) {
            // With no answers left the dialog must not wait for input, so OK is tried first and
            // then the close button. If a callback keeps it open even so, the run fails instead of
            // looping.
            PressOk(m);
            if (!m->ended)
                Plat_DialogModelClose(m);
            return m->ended ? m->code : PLAT_DLG_FAILED;
        }
        const char* colon = std::strchr(answer, ':');
        const size_t verbLength = colon ? static_cast<size_t>(colon - answer) : std::strlen(answer);
        int role = -1;
        // The lengths must match as well as the letters, so "okay" isn't taken for "ok".
        for (const RoleName& r : kRoles)
            if (std::strlen(r.name) == verbLength && !std::strncmp(answer, r.name, verbLength))
                role = r.role;
        if (role < 0) {
            Complain(m, answer, "not an answer");
            return PLAT_DLG_FAILED;
        }
        if (colon && role != PlatDlgRole_Ok) {
            Complain(m, answer, "only ok takes rows");
            return PLAT_DLG_FAILED;
        }
        if (colon && !SelectRows(m, answer, colon))
            return PLAT_DLG_FAILED;
        // onSelect may already have ended the dialog while rows were being selected; pressing a
        // button after that is skipped.
        if (m->ended)
            break;
        int id = 0;
        // Visibility is checked only now, because the selections above may have shown or hidden
        // buttons.
        if (!HasRole(m, role, &id)) {
            Complain(m, answer, "no such visible button");
            return PLAT_DLG_FAILED;
        }
        Plat_DialogModelPress(m, id);
    }
    return m->code;
}

// Nothing is drawn and no window takes keys: a key goes to the model.
int ReadPixels(PlatDialogModel*, uint32_t*, int, int*, int*)
{
    return 0;
}

int PostKey(PlatDialogModel* m, int virtualKey)
{
    // The key acts before this returns, with shift up, so the dialog may already have ended when
    // the caller goes on.
    Plat_DialogModelKey(m, virtualKey, 0);
    return 1;
}
} // namespace

const PlatDialogOps kPlatDialogHeadless = {Run, ReadPixels, PostKey};
