// How the level load, the level release and the client's render reach the
// specific actors and the weapon view, and the client's radar the item
// objects' registration.
#include "Game/Client.h"
#include "Game/ClientMarkers.h"
#include "Game/ClientView.h"
#include "Game/GameMgr.h"
#include "Game/Level.h"
#include "Game/LevelConfig.h"
#include "Game/PlayerControl.h"
#include "Rules/Damage.h"
#include "Rules/Inventory.h"
#include "Rules/SpecificActor.h"
#include "Rules/WeaponView.h"

namespace {
int ReadSpecificActors(GameMgr* mgr)
{
    return mgr->world ? SpecificActor_Load(mgr->world, mgr->shadowBitmap) : 1;
}

// The player start's weapon-view switch (its field 26), which the view and
// the fire functions share.
constexpr int kStartWeaponViewPlace = 26;

int ReadWeaponView(GameMgr* mgr)
{
    if (!mgr->world)
        return 1;
    // The search is made once, from nullptr, so a single DeathMatchStart decides for the whole
    // level. The switch is written on each load that has a world and falls back to 0 when the
    // entity cannot be opened, so a level does not inherit the value of the one before it.
    CfgEntity start;
    Rules.weaponView = Cfg_Open(&start, mgr->world, Cfg_Next(mgr->world, "DeathMatchStart", nullptr))
                           ? Cfg_Int(&start, kStartWeaponViewPlace, 0)
                           : 0;
    return VerArma_Load(mgr->world);
}

veWorld* WorldOf(const Client* client)
{
    return client && client->gameMgr ? client->gameMgr->world : nullptr;
}
} // namespace

int ItemObject_Radar(int actorIndex, int* flagMark)
{
    // Taking the base off the actor index gives the row: base + 2 is row 2. flagMark is cleared
    // before the range test, so the caller reads a defined 0 for a foreign actor too.
    const int k = actorIndex - kItemObjectActorBase;
    *flagMark = 0;
    if (k < 0 || k >= kMaxItemObjects)
        return 0;
    *flagMark = ItemObjectRows[k].flag;
    return ItemObjectRows[k].object;
}

int SpecificActor_ClientFrame(Client* client, veFloat dt)
{
    veWorld* world = WorldOf(client);
    return world ? SpecificActor_Frame(world, &client->api, dt) : 1;
}

int VerArma_ClientFrame(Client* client, veFloat dt)
{
    veWorld* world = WorldOf(client);
    if (!world)
        return 1;
    // VerArma_Frame takes the camera, the player's actor and the fired mark from this shared
    // state, not as arguments, so they must be written before the call. Without a player element
    // the actor is null.
    WeaponViewState& v = WeaponViewVars;
    v.camera = client->camera;
    const Element* player = Client_PlayerElement(client);
    v.playerActor = player ? player->actor : nullptr;
    v.fired = PlayerCtl.firedThisFrame;
    // The value 1 alone hides the weapon; 0 or any other number shows it.
    const int show = client->itemValues[ItemEntry_WeaponHidden] != 1;
    return VerArma_Frame(world, show, client->weapon, dt);
}

void Rules_SetLevelLinks(GameMgrLinks* links)
{
    if (!links)
        return;
    links->readers[LevelRead_SpecificActor] = ReadSpecificActors;
    links->readers[LevelRead_VerArma] = ReadWeaponView;
    links->FreeSpecificActors = SpecificActor_Free;
    links->FreeWeaponView = VerArma_Free;
    links->FreeWeaponViewTextures = VerArma_FreeTextures;
}
