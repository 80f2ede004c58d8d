#pragma once
// What the client draws on and around its elements besides their actors:
// hint boxes around players and item objects, the ground decal of a dead
// player or bot, the energy weapon's animation at a player's feet, online
// the team, number, flag and health markers over the players and the
// health markers over the bots, the level's target symbol, and the blips of
// the head-up display's radar.
//
// The markers are once-polygons, freed by the next world render, while the
// element frame runs after every element record as well as once a frame.
// So each marker is made at most once per element per rendered frame: the
// element keeps the rendered-frame count (8-bit, ClientViewVars) of its
// last marker of each kind and skips it while the count has not moved. An
// element that shares its slot's last count after the count wraps misses
// one frame. The decal is the one persistent polygon: it lies in the
// element's user polygon until the element dies again or is released.
//
// One thread, in the client frame; nothing here fails the frame. A bitmap
// the level did not load leaves its marker out.
#include <cstdint>

#include "Game/Element.h"

struct Client;

// Blip kinds of the radar.
enum : int {
    RadarBlip_Player = 1,
    RadarBlip_Bot = 2,
    RadarBlip_Flag = 3,
    RadarBlip_ItemObject = 4,
    RadarBlip_Weapon = 5,
};

// The markers' own state beyond the element records, in one record so that
// a test starts over with one assignment (ClientMarkerVars =
// ClientMarkerState{}).
struct ClientMarkerState {
    // The rendered-frame count of each element's last hint box, and of the
    // target symbol's last drawing.
    uint8_t hintTicks[kMaxElements] = {};
    uint8_t targetTick = 0;
};
extern ClientMarkerState ClientMarkerVars;

// Every marker of one element for this rendered frame, in the element
// frame's order: hint box, death decal, energy effect, the dying camera's
// yaw offset, online markers, and for the local player the target symbol.
// Temporary elements get none.
void ClientMarkers_Draw(Client* client, Element* element);

// A dead player or bot lying still (movement state 8, zero velocity) whose
// actor row's death shadow is set gets a 256 x 256 blood decal on the
// ground, once per death.
void Player_GroundDecal(Client* client, Element* element);
// The current frame of the player's energy animation (its character row of
// SysLines.weapons), then the step to the next frame when it is due.
void Player_EnergyEffect(Client* client, Element* element);
// The team pointer, number, flag and health markers over an online player.
void Player_TeamMarker(Client* client, const Element* element);
// The target symbol (GameVars.TargetSymbol 1-9) at its point.
void Client_TargetMarker(Client* client);

// The camera's heading in degrees within 0-360, taken from the way it looks
// rather than from its Euler yaw, which only spans -90 to 90 degrees.
float Client_CameraHeading(const Client* client);

// The element's radar blip, when the level's head-up display shows the
// radar: item objects, weapon items, players and live bots, by the blip
// kind that fits them (the visuals' step before the actor is built).
void ClientMarkers_Radar(Client* client, const Element* element);
// One blip of the given kind into the list the client is filling; the
// local player's own call starts the next list and turns its mark.
void Client_Radar(Client* client, const Element* element, int kind);
