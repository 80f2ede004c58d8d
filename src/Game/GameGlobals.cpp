#include "Game/GameGlobals.h"

int FirstPersonView;
int CrosshairHiddenView;
int ViewExtraSwitch;
int ViewPermissions[kViewKeyCount];
int KeyCAllowed[2];
int KeyCMoveRequest;
int PlayerHasLight;
int PlayerLightOn;
int ClientPaused;
int CameraViewLock;

int MouseButtons;
int MouseX;
int MouseY;
float MouseTurnX;
float MouseTurnY;
int MouseLookEnabled = 1;
int ConsoleWasOpen;

char ConsoleNotice[kConsoleNoticeSize];
int ConsoleNoticeState;
int HostRecreateRequested;

char PendingServerText[kPendingServerTextSize];
int PendingServerTextFlag;
