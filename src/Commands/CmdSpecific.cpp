// The commands of the specific actors, the level animation entities and
// the target symbol: show or hide an actor, give it a motion, move or turn
// it, change a texture of its body, attach it to a player, move an
// animation and place the target symbol. Every handler does nothing when a
// token it needs is missing or out of range, and reports nothing unless
// its text says so.
#include "Commands/CmdSpecific.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Actor/Actor.h"
#include "Actor/Body.h"
#include "Base/Text.h"
#include "Bitmap/Bitmap.h"
#include "Commands/CmdArgs.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdRecipients.h"
#include "Commands/CmdVars.h"
#include "Game/GameGlobals.h"
#include "Game/LevelConfig.h"
#include "Game/PlayerControl.h"
#include "Game/ServerApi.h"
#include "Rules/SpecificActor.h"
#include "Vfs/Vfs.h"
#include "World/Entities.h"

namespace {
// The characters each token keeps.
constexpr size_t kNameToken = 63;
constexpr size_t kBoneToken = 31;
constexpr size_t kNumberToken = 15;
constexpr size_t kShortToken = 7;       // modes and keys
constexpr int kEntityRuleLength = 13;   // "SpecificActor"
// Codes sent to clients carry the player's index added to them: 8003 attaches to player 3 and 4003
// detaches with player 3.
constexpr int kAttachCode = 8000;
constexpr int kDetachCode = 4000;
constexpr int kMaxAnimation = 255;
constexpr int kMaxSymbol = 9;
constexpr const char* kAnimationClass = "Animacion";
// Field indexes inside an Animacion entity: its point and its number.
constexpr int kAnimationOrigin = 0;
constexpr int kAnimationNumber = 8;

// Tests two characters only, in any case, so "no" and "NORTE" both leave the axis unchanged.
bool Kept(const char* token) { return veStr_INCompare(token, "NO", 2) == 0; }

// Limits the value to the 16-bit range instead of wrapping it: 40000 gives 32767.
int16_t Coordinate(const char* token)
{
    const int32_t v = Cmd_ReadInt(token);
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// vis0, vis1, motc and moti select by the actor's file name, or by an
// entity name of the form "SpecificActor..." (that one entity alone).
template <class Fn>
void ForNamed(const char* name, Fn fn)
{
    // A file name may match several actors, and fn runs on each of them. A name of exactly 13
    // characters has nothing after the class name and is treated as a file name.
    SpecificActorState& s = SpecificActors;
    const bool entityRule = std::strlen(name) > static_cast<size_t>(kEntityRuleLength) &&
                            std::strncmp(name, kSpecificActorClass, kEntityRuleLength) == 0;
    for (int i = 0; i < s.count; ++i) {
        SpecificActor& a = s.actors[i];
        if (entityRule) {
            if (std::strcmp(a.entityName, name) == 0) {
                fn(a);
                return;
            }
        } else if (veStr_ICompare(a.actorName, name) == 0) {
            fn(a);
        }
    }
}

// Without a server interface or its clock the time is 0.
veFloat Now(ServerApi* api) { return api && api->GetGameTime ? api->GetGameTime(api->owner) : 0.0f; }

// Both language versions must take the same two integers in the same order, since only one of them
// is picked.
void SendText(ServerApi* api, const char* spanish, const char* english, int a, int b)
{
    ServerApi_SendText(api, 0, 1, Game_Text(spanish, english), a, b);
}

// The data block of an entity, writable: the commands move level entities.
uint8_t* Data(const CfgEntity& e) { return const_cast<uint8_t*>(e.data); }

// Ignores the answer of the send, so the calling row runs on this side in every case.
void Forward(const CmdContext& c, int mode)
{
    Cmd_ForwardToClients(c.api, c.word, c.player, mode, c.args);
}

// Returns the answer of the send, so the row can leave out its local run when only clients should
// act.
bool ForwardAndAsk(const CmdContext& c, int mode)
{
    return Cmd_ForwardToClients(c.api, c.word, c.player, mode, c.args) != 0;
}
} // namespace

// Sets the visibility at once and, when seconds are given, plans the opposite change. Showing for
// 5 seconds at time 100 sets hideAt to 105; hiding for 5 sets showAt to 105.
void Cmd_SpecifVisible(veWorld*, const char* args, ServerApi* api, int visible)
{
    static const size_t kSizes[] = {kNameToken, kNumberToken};
    const CmdTokens t(args, 2, kSizes);
    if (t.count < 1)
        return;
    const veFloat now = Now(api);
    const veFloat seconds = t.count > 1 ? static_cast<veFloat>(std::atof(t.text[1])) : 0.0f;
    ForNamed(t.text[0], [&](SpecificActor& a) {
        a.visible = visible;
        // The self-comparison is false only for NaN, which atof can return for the text "nan"; it
        // is handled as no time given. Both planned times are cleared first, so an older plan
        // cannot undo this command.
        if (seconds == 0.0f || !(seconds == seconds)) {
            a.hideAt = 0;
            a.showAt = 0;
            // Due from the next frame; a time that lands on 0 would read as
            // no time at all.
            veFloat due = now - 1.0f;
            // At time 100 the due time is 99, already past. At time 1 it would be 0, so -1 is
            // used.
            if (due == 0.0f)
                due = -1.0f;
            (visible ? a.showAt : a.hideAt) = due;
        } else if (visible) {
            a.hideAt = now + seconds;
        } else {
            a.showAt = now + seconds;
        }
    });
}

// The continuous and the one-shot motion have separate name fields, so setting one does not
// overwrite the other.
void Cmd_SpecifMotion(veWorld*, const char* args, int continuous)
{
    static const size_t kSizes[] = {kNameToken, kNameToken};
    const CmdTokens t(args, 2, kSizes);
    if (t.count < 2)
        return;
    ForNamed(t.text[0], [&](SpecificActor& a) {
        if (continuous) {
            veStr_Copy(a.continuousMotion, sizeof a.continuousMotion, t.text[1]);
        } else {
            veStr_Copy(a.oneShotMotion, sizeof a.oneShotMotion, t.text[1]);
            // Rewinds the time so that the new one-shot motion starts from its beginning; a change
            // of the continuous motion leaves the time running.
            a.motionTime = 0;
        }
    });
}

void Cmd_SpecifPlace(veWorld*, const char* args, int type)
{
    static const size_t kSizes[] = {kNameToken, kShortToken, kNumberToken, kNumberToken, kNumberToken};
    const CmdTokens t(args, 5, kSizes);
    // A line with all three axes kept has nothing to do and stops before the actor is looked up.
    if (t.count < 5 || (Kept(t.text[2]) && Kept(t.text[3]) && Kept(t.text[4])))
        return;
    SpecificActor* a = SpecificActor_FindByEntity(t.text[0]);
    if (!a)
        return;
    // Type 1 edits the position and any other value the orientation; the rows pass 1 and 2. Both
    // go through the same axis pointers below.
    veVec3& target = type == 1 ? a->position : a->orientation;
    veFloat* axes[3] = {&target.x, &target.y, &target.z};
    // Any mode word other than REL sets the value outright. With x at 100, "REL 20 NO NO" gives
    // 120 and leaves y and z alone.
    const bool relative = veStr_ICompare(t.text[1], "REL") == 0;
    for (int i = 0; i < 3; ++i) {
        if (Kept(t.text[2 + i]))
            continue;
        const veFloat v = Coordinate(t.text[2 + i]);
        *axes[i] = relative ? *axes[i] + v : v;
    }
}

// Moves every Animacion entity that carries the number, since the loop goes on after a match. The
// new point is written straight into the level's entity data.
void Cmd_AniPos(veWorld* world, const char* args)
{
    static const size_t kSizes[] = {kNumberToken, kNumberToken, kNumberToken, kNumberToken};
    const CmdTokens t(args, 4, kSizes);
    if (t.count < 4 || !world)
        return;
    const int n = Cmd_ReadInt(t.text[0]);
    if (n < 1 || n > kMaxAnimation || (Kept(t.text[1]) && Kept(t.text[2]) && Kept(t.text[3])))
        return;
    for (const veLevelEntity* e = Cfg_Next(world, kAnimationClass, nullptr); e; e = Cfg_Next(world, kAnimationClass, e)) {
        CfgEntity f;
        // The fallback number 0 can never equal n, which is at least 1, so an entity without a
        // number is passed over.
        if (!Cfg_Open(&f, world, e) || Cfg_Int(&f, kAnimationNumber, 0) != n || kAnimationOrigin >= f.fieldCount)
            continue;
        const veEntityField* field = f.fields[kAnimationOrigin];
        // The write below goes to raw bytes, so the field must be a point and lie wholly inside
        // the data block.
        if (!field || !field->type || field->type->id != veField_Point || field->offset < 0 ||
            field->offset + static_cast<int32_t>(sizeof(veVec3)) > f.dataSize)
            continue;
        veVec3 at;
        // Copied out and back with memcpy because a byte block promises neither the alignment nor
        // the type of a vector.
        std::memcpy(&at, f.data + field->offset, sizeof at);
        veFloat* axes[3] = {&at.x, &at.y, &at.z};
        for (int i = 0; i < 3; ++i)
            if (!Kept(t.text[1 + i]))
                *axes[i] = Coordinate(t.text[1 + i]);
        // The whole point goes back; kept axes carry the values just read.
        std::memcpy(Data(f) + field->offset, &at, sizeof at);
    }
}

// Gives one material of the actor's body another bitmap and tint. The texture token is either the
// 1-based number of a material in the same body, whose bitmap is then shared, or, when it reads as
// 0, a file name to load. Template body and live actor are both updated.
void Cmd_SpecifChangeTexture(veWorld*, const char* args, ServerApi* api)
{
    static const size_t kSizes[] = {kNameToken, kNumberToken, kNameToken, kShortToken,
                                    kNumberToken, kNumberToken, kNumberToken};
    const CmdTokens t(args, 7, kSizes);
    if (t.count < 7)
        return;
    SpecificActor* a = SpecificActor_FindByEntity(t.text[0]);
    if (!a || !a->actor || !a->actorTemplate || !a->actorTemplate->body)
        return;
    veBody* body = a->actorTemplate->body;
    // Commands count materials from 1 and the body from 0, so 3 means index 2.
    const int m = Cmd_ReadInt(t.text[1]) - 1;
    const int texture = Cmd_ReadInt(t.text[2]);
    const bool keyed = veStr_ICompare(t.text[3], "NO") != 0;
    const int key = keyed ? Cmd_ReadInt(t.text[3]) : 0;
    const float r = static_cast<float>(std::atof(t.text[4]));
    const float g = static_cast<float>(std::atof(t.text[5]));
    const float b = static_cast<float>(std::atof(t.text[6]));
    const int n = body->materialCount;
    // A file has no source material; index 0 stands in so that the range check below judges only
    // the target.
    const int source = texture != 0 ? texture - 1 : 0;
    if (m < 0 || m >= n || source < 0 || source >= n) {
        // Reports the number as the command wrote it, the target first if both are wrong. Target 9
        // on a body of 4 materials reports 9 and the range 1 to 4.
        const int offending = m < 0 || m >= n ? m + 1 : texture;
        SendText(api, "[ERROR] Numero de textura %d fuera de rango (1 a %d)",
                 "[ERROR] Number of texture %d out of range (1 to %d)", offending, n);
        return;
    }
    veBitmap* bitmap = nullptr;
    bool loaded = false;
    bool withAlpha = false;
    if (texture != 0) {
        // This bitmap belongs to the body, so loaded stays false and it is not destroyed at the
        // end.
        if (!veBody_GetMaterial(body, source, nullptr, &bitmap, nullptr, nullptr, nullptr) || !bitmap)
            return;
    } else {
        char file[kCmdArgsSize];
        char alpha[kCmdArgsSize];
        veStr_Format(file, sizeof file, "bmp\\texturas\\%s", t.text[2]);
        veStr_Format(alpha, sizeof alpha, "bmp\\texturas\\a_%s", t.text[2]);
        veVFile* root = veVfs_GetMainSystem();
        // A texture name must stay inside the textures folder.
        if (!Cmd_SafeName(t.text[2]) || !root || !veVfs_FileExists(root, file)) {
            ServerApi_SendText(api, 0, 1,
                               Game_Text("[ERROR] No existe el fichero de la textura: %s",
                                         "[ERROR] Texture file doesn't exist: %s"),
                               file);
            return;
        }
        // The alpha file is optional; when it exists, the colour key below is skipped.
        withAlpha = veVfs_FileExists(root, alpha) != 0;
        bitmap = SpecificActor_LoadTexture(file, withAlpha ? alpha : nullptr);
        if (!bitmap)
            return;
        loaded = true;
        int32_t added = 0;
        // The count in n was read before this call, so the range check did not include the added
        // material.
        veBody_AddMaterial(body, bitmap, r, g, b, &added);
    }
    // Setting the key changes the bitmap itself, so with a shared bitmap the source material is
    // affected too.
    if (keyed && key >= 0 && key <= 255 && !withAlpha)
        veBitmap_SetColorKey(bitmap, 1, static_cast<uint32_t>(key), 0);
    // Fetched before the replacement, because afterwards the slot only knows the new bitmap.
    veBitmap* old = nullptr;
    veBody_GetMaterial(body, m, nullptr, &old, nullptr, nullptr, nullptr);
    // The old bitmap is released only when the slot really took a different one. Without the
    // comparison, assigning a material its own bitmap would destroy the one still in use.
    if (old != bitmap && veBody_SetMaterial(body, m, bitmap, r, g, b) && old)
        veBitmap_Destroy(&old);
    veActor_UpdateMaterial(a->actor, m, bitmap, r, g, b);
    // Gives up only the handle obtained by loading here.
    if (loaded)
        veBitmap_Destroy(&bitmap);
}

// Files on the server or offline use 1 to attach and 0 to detach. A client instead receives a
// combined code and takes the player number out of it. The state set here is only a request,
// recorded in the actor and in the shared SpecificActors fields.
void Cmd_AttachSpecifToPlayer(veWorld*, const char* args, ServerApi* api, Element* player)
{
    static const size_t kSizes[] = {kNameToken, kNumberToken, kBoneToken};
    const CmdTokens t(args, 3, kSizes);
    if (t.count < 3)
        return;
    const int code = Cmd_ReadInt(t.text[1]);
    const bool client = Cmd_Online() && !Cmd_OnlineServer();
    int attach;
    int number = -1;
    if (client) {
        // The server sends a code plus a player number of 16 bits; a code
        // no server makes is dropped before the subtraction could overflow.
        if (code < kDetachCode + INT16_MIN || code > kAttachCode + INT16_MAX)
            return;
        // The code splits at 8000: 8003 gives attach with number 3, 4003 gives detach with number
        // 3.
        attach = code >= kAttachCode ? 1 : 0;
        number = static_cast<int16_t>(attach ? code - kAttachCode : code - kDetachCode);
    } else if (code == 1 || code == 0) {
        attach = code;
    } else {
        return;
    }
    SpecificActor* a = SpecificActor_FindByEntity(t.text[0]);
    if (!a)
        return;
    // Collision and the touch file are cleared for detaching as well, and neither is restored
    // here.
    a->solid = 0;
    a->touchFile[0] = '\0';
    veStr_Copy(a->bone, sizeof a->bone, t.text[2]);
    // Only two steps are allowed: none to requested, and attached to detach. Repeating an order
    // leaves the state alone, though the bone name is still replaced.
    if (attach && a->attachState == SpecificAttach_None)
        a->attachState = SpecificAttach_Requested;
    else if (!attach && a->attachState == SpecificAttach_Attached)
        a->attachState = SpecificAttach_Detach;
    SpecificActorState& s = SpecificActors;
    // A client stores the number it was sent and stops here, so it never sends the order on.
    if (client) {
        s.attachToLocal = 0;
        s.attachPlayer = number;
        return;
    }
    // Offline, or for the host's own player, the local flag is set and the index is -1; for
    // another player the index identifies who carries the actor.
    const bool own = !Cmd_Online() || (player && player == PlayerCtl.hostPlayer);
    s.attachToLocal = own ? 1 : 0;
    s.attachPlayer = own ? -1 : (player ? player->actorIndex : -1);
    if (Cmd_OnlineServer()) {
        char line[kCmdArgsSize];
        // Rebuilds the arguments with the combined code, because the 1 or 0 of the file does not
        // tell clients which player is meant.
        veStr_Format(line, sizeof line, "%s %d %s", t.text[0],
                     (attach ? kAttachCode : kDetachCode) + (player ? player->actorIndex : 0), t.text[2]);
        Cmd_ForwardToClients(api, "UNIR_SPECIF_JUGADOR", player, CmdForward_All, line);
    }
}

void Cmd_ShowTargetSymbol(const char* args)
{
    static const size_t kSizes[] = {kNumberToken, kNumberToken, kNumberToken, kNumberToken};
    const CmdTokens t(args, 4, kSizes);
    if (t.count < 4)
        return;
    const int n = Cmd_ReadInt(t.text[0]);
    if (n < 0 || n > kMaxSymbol)
        return;
    // The number is stored even if all three axes are kept, so the symbol can change while staying
    // in place.
    GameVars.TargetSymbol = n;
    // A kept axis holds the coordinate from an earlier command.
    for (int i = 0; i < 3; ++i)
        if (!Kept(t.text[1 + i]))
            GameVars.TargetSymbolAt[i] = Coordinate(t.text[1 + i]);
}

// The dispatcher's rows: each forwards itself as the command table says
// and then runs on this side.
void CmdRow_SpecifPosition(const CmdContext& c)
{
    Forward(c, CmdForward_All);
    Cmd_SpecifPlace(c.world, c.args, 1);
}

void CmdRow_SpecifOrientation(const CmdContext& c)
{
    Forward(c, CmdForward_All);
    Cmd_SpecifPlace(c.world, c.args, 2);
}

void CmdRow_SpecifHide(const CmdContext& c)
{
    // The server's own actors change only if the send says so; otherwise just the recipients see
    // the actor vanish.
    if (ForwardAndAsk(c, CmdForward_Recipients))
        Cmd_SpecifVisible(c.world, c.args, c.api, 0);
}

void CmdRow_SpecifShow(const CmdContext& c)
{
    if (ForwardAndAsk(c, CmdForward_Recipients))
        Cmd_SpecifVisible(c.world, c.args, c.api, 1);
}

void CmdRow_SpecifContinuous(const CmdContext& c)
{
    Forward(c, CmdForward_All);
    Cmd_SpecifMotion(c.world, c.args, 1);
}

void CmdRow_SpecifOnce(const CmdContext& c)
{
    Forward(c, CmdForward_All);
    Cmd_SpecifMotion(c.world, c.args, 0);
}

void CmdRow_SpecifTexture(const CmdContext& c)
{
    Forward(c, CmdForward_All);
    Cmd_SpecifChangeTexture(c.world, c.args, c.api);
}

void CmdRow_AttachSpecif(const CmdContext& c)
{
    // Not forwarded here: the handler sends its own rewritten line, and the raw arguments would
    // carry no player number.
    Cmd_AttachSpecifToPlayer(c.world, c.args, c.api, c.player);
}

void CmdRow_TargetSymbol(const CmdContext& c)
{
    if (ForwardAndAsk(c, CmdForward_Recipients))
        Cmd_ShowTargetSymbol(c.args);
}

void CmdRow_AniPos(const CmdContext& c)
{
    // Runs on this side alone; nothing is sent to the clients.
    Cmd_AniPos(c.world, c.args);
}
