/*
 * Starts command timers and explosions from script arguments and deals the damage of a blast.
 * Starting a timer only fills a row of CmdDispatch.timers; the game control polls those rows and
 * runs the file later. An explosion is shown first, and a positive damage and radius then send it
 * on to Cmd_BlastDamage, which walks the elements near the attacker, drops the ones that are
 * spared and pushes each of the rest before hurting it. The attacker's position serves as the
 * centre of that walk, so it must hold the blast point while the call runs.
 */
#include "Commands/CmdTimers.h"

#include <cmath>
#include <cstdlib>

#include "Base/Text.h"
#include "Commands/CmdArgs.h"
#include "Commands/CmdDispatch.h"
#include "Commands/CmdGame.h"
#include "Commands/CmdVars.h"
#include "Game/Movement.h"
#include "Game/ServerApi.h"
#include "Rules/BotMind.h"
#include "Rules/Damage.h"
#include "World/Collision.h"

namespace {
constexpr size_t kNumberToken = 16;          // 15 characters
constexpr int kExplosionTokens = 9;
static_assert(kExplosionTokens <= CmdTokens::kMax, "fx_explosion's tokens must fit CmdTokens");
constexpr int kNoFxType = 3;
constexpr int kLastFxType = 8;
constexpr uint16_t kRadiusKindBit = 0x2;
constexpr int kBlastImmunity = 2;

// A real number of a script; below 0, or not a number, is 0.
veFloat NonNegative(const char* text)
{
    // The finite test catches "inf" and "nan", which strtod accepts as numbers.
    const double v = std::strtod(text, nullptr);
    return std::isfinite(v) && v > 0 ? static_cast<veFloat>(v) : 0.0f;
}

bool Dying(const Element* e) { return e->movementState == MoveState_Dying || e->movementState == MoveState_Dead; }

// Only a bot carries an energy immunity (its class settings block).
int32_t EnergyImmunity(const Element* e) { return e->botMind ? Bot_Settings(e)->energyImmunity : 0; }

veFloat Distance(const veVec3& a, const veVec3& b)
{
    const veVec3 d{a.x - b.x, a.y - b.y, a.z - b.z};
    return veVec3_Length(&d);
}
} // namespace

int Cmd_StartTimer(const char* args, ServerApi* api, Element* player)
{
    char row[kNumberToken], seconds[kNumberToken];
    char file[kCmdTimerFileSize];
    const char* p = Cmd_CutWord(args ? args : "", row, sizeof row);
    p = Cmd_CutWord(p, seconds, sizeof seconds);
    Cmd_CutWord(p, file, sizeof file);
    const int32_t n = Cmd_ReadInt(row);
    // The file runs from "comandos\": a name that leaves it is refused.
    if (n < 1 || n > kScriptTimerRows || !seconds[0] || !Cmd_SafeName(file))
        return 1;
    // Text that is no number gives 0, and a delay that is not finite is turned into 0 below: a NaN
    // fireTime would never compare as past, so the row would stay armed for ever. The game control
    // wants fireTime strictly below the current time, so a delay of 0 still waits for the clock to
    // move on.
    const double delay = std::strtod(seconds, nullptr);
    CmdTimer& t = CmdDispatch.timers[n];
    t.active = 1;
    t.fireTime = ServerApi_GetTime(api) + static_cast<veFloat>(std::isfinite(delay) ? delay : 0.0);
    veStr_Copy(t.file, sizeof t.file, file);
    t.player = player;
    t.second = nullptr;
    // The generation lets the game control see that the slot has passed to another element by the
    // time the row fires; such a row is dropped.
    t.playerGeneration = Element_Generation(player);
    t.secondGeneration = 0;
    return 1;
}

int Cmd_FxExplosion(const char* args, Element* player, ServerApi* api)
{
    if (!player)
        return 1;
    const CmdTokens tokens(args, kExplosionTokens, kNumberToken - 1);
    if (tokens.count < kExplosionTokens)
        return 1;
    const auto& t = tokens.text;
    const veVec3 point{static_cast<veFloat>(Cmd_ReadInt(t[0])), static_cast<veFloat>(Cmd_ReadInt(t[1])),
                       static_cast<veFloat>(Cmd_ReadInt(t[2]))};
    // The mask comes before the range test: -1 becomes 255 and is refused as above 8, while 256
    // becomes 0 and is accepted.
    const int type = Cmd_ReadInt(t[3]) & 0xFF;
    const int sound = Cmd_ReadInt(t[4]) & 0xFF;
    const veFloat radius = NonNegative(t[5]);
    int32_t damage = Cmd_ReadInt(t[6]);
    // 250 counts as 100 and -5 as 0; with 0 the explosion is shown but hurts and pushes nobody.
    damage = damage < 0 ? 0 : (damage > kExplosionDamageMax ? kExplosionDamageMax : damage);
    const veFloat push = NonNegative(t[7]);
    const veFloat lift = NonNegative(t[8]);
    if (type == kNoFxType || type > kLastFxType)
        return 1;
    ServerApi_Explosion(api, type, &point, sound);
    if (damage > 0 && radius > 0) {
        // The blast is measured from the attacker's position: the event
        // player stands at the point for it, and is itself measured from
        // where it really stands.
        const veVec3 saved = player->position;
        player->position = point;
        // skipAttacker 0 lets the blast reach the player too. Code 0 matches no bot's immunity, so
        // of the energy tests only a negative energyImmunity spares a bot.
        Cmd_BlastDamage(player, &saved, 0, 0, damage, push, lift, radius, ServerApi_GetTime(api), api);
        player->position = saved;
    }
    return 1;
}

int Cmd_BlastDamage(Element* attacker, const veVec3* point, int skipAttacker, uint8_t code, int32_t damage,
                    veFloat push, veFloat lift, veFloat radius, veFloat time, ServerApi* api)
{
    if (!api || api->side != ApiSide_Server || !attacker || !api->NextElementNear)
        return 1;
    const veVec3 centre = attacker->position;
    veWorld* world = ServerApi_GetWorld(api);
    for (Element* e = api->NextElementNear(api->owner, attacker, nullptr, nullptr, radius); e;
         e = api->NextElementNear(api->owner, attacker, e, nullptr, radius)) {
        if (!(e->kindBits & kRadiusKindBit) || Dying(e))
            continue;
        veVec3 target = e->position;
        if (e == attacker) {
            if (skipAttacker == 1)
                continue;
            // The walk finds the attacker at the centre itself, so the distance of its real place
            // has to be tested here.
            target = *point;
            if (Distance(target, centre) > radius)
                continue;
        }
        const int32_t immunity = EnergyImmunity(e);
        // A negative immunity spares the bot from every code; a positive one only from its own, so
        // immunity 3 stops code 3 but not code 4.
        if (immunity < 0 || (code != 0 && code == immunity))
            continue;
        if (world && veCollision_TraceSegment(world, &centre, &target, kMoveSweepMask, veQuery_Models, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr))
            continue;
        if (e->weaponImmunity >= kBlastImmunity)
            continue;
        if (push > 0) {
            // With push 5, a target 30 units away along x gets a speed of 150 and one 10 units
            // away gets 50. The lift is multiplied as well: 20 adds 100 to y, and without a push
            // it does nothing.
            e->velocity.x = (target.x - centre.x) * push;
            e->velocity.y = (target.y + (lift > 0 ? lift : 0) - centre.y) * push;
            e->velocity.z = (target.z - centre.z) * push;
        }
        if (Player_Damage(api, nullptr, e, damage, push, code, time) == 0)
            return 0;
    }
    return 1;
}

void CmdRow_FxExplosion(const CmdContext& c) { Cmd_FxExplosion(c.args, c.player, c.api); }
void CmdRow_StartTimer(const CmdContext& c) { Cmd_StartTimer(c.args, c.api, c.player); }
