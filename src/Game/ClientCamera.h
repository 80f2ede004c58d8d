#pragma once
// The client's camera, placed every client frame after the element update:
// in the view element's eye (first person), behind it at a distance kept
// clear of walls (chase view), high above and behind it looking down (the
// third view mode), at a point above and beside it (the fixed point of the
// fourth view mode), or at one of the level's fixed cameras. The view
// switches are the game's (Game/GameGlobals.h), the camera values the
// level's Configuracion entity's (Game/LevelConfigGame.h), the fixed
// cameras its CamaraFija entities' (Game/LevelConfigScene.h). The transform
// written is the one the world is drawn from and the sounds heard from.
// One thread, in the client frame.
#include <cstdint>

#include "Base/Math.h"

struct Client;

// What the camera keeps between frames, in one record so that a test
// starts over with one assignment.
struct ClientCameraState {
    // The fixed camera in use, 1-64, which the cam1 command chooses and
    // cam0 gives up; 0: none.
    int32_t fixedCamera = 0;
    // Head bob: the value added to the eye, its direction (1 up, 2 down)
    // and the client time of its last step.
    veFloat bob = 0.0f;
    int32_t bobDirection = 1;
    veFloat bobTime = 0.0f;
    // The local player's actor the eye was measured for.
    int32_t eyeActor = -1;
    // A jump leaves the chase pivot's raise out until the frame after the
    // landing (with the level's camera switch off).
    int32_t jumpLowered = 0;
    int32_t landed = 0;
    // The last camera position from which the view element was in sight,
    // and the last fixed-point camera point.
    int32_t visibleKnown = 0;
    veVec3 lastVisible{0, 0, 0};
    int32_t pointKnown = 0;
    veVec3 lastPoint{0, 0, 0};
    // Stored for the sounds and the radar.
    veVec3 cameraPosition{0, 0, 0};
    veVec3 viewPosition{0, 0, 0};
    veVec3 cameraAngles{0, 0, 0};
};
extern ClientCameraState ClientCamera;

// Places the camera; nothing without a view element.
void Client_UpdateCamera(Client* client);
// A rotation that looks along v (the engine looks along its rotation's -z
// column); a zero vector gives the identity. Translation zero.
void Camera_LookAlong(veXform* out, const veVec3& v);
