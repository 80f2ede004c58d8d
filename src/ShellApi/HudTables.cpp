/*
 * Holds the single storage of the HUD tables that the game side fills and the display draws, and
 * one reset that returns every one of them to its start value.
 */
#include "ShellApi/HudTables.h"

HudLayoutTable HudLayout;
// The extra row lets numbers from 1 index directly: overlay 64 is HudOverlays[64].
HudOverlay HudOverlays[kHudOverlayRows + 1];
HudMessage HudMessages[kHudMessageRows + 1];
HudBar HudBars[kHudBarRows + 1];
int32_t HudMouseOver;
ClientHudStateRecord ClientHudState;
ScoreRow ScoreRows[kScoreRows];
InventorySlot InventoryRows[kInventoryRows][kInventorySlots + 1];
int32_t InventoryChanged;
int16_t InventorySelected = 1;
int32_t InventoryFrameX;
int32_t InventoryFrameY;
int16_t ActionSelected = 1;
char ActionSelectedWord[kActionWordSize];
ObjectInfo Objects[kObjectCount + 1];
char CurrencyName[kCurrencyNameSize];
char ActionWords[kActionWords][kActionWordSize];
ScannerConfig Scanner;
WeaponViewConfig WeaponViews[kHudWeaponCount];
SystemLineState SysLines;
NetCmdSlot NetCmdQueue[kNetCmdSlots + 1];

void HudTables_Reset(void)
{
    HudLayout = HudLayoutTable {};
    for (HudOverlay& row : HudOverlays)
        row = HudOverlay {};
    // A fresh row restores the white tint of 255 per channel, which zeroing the bytes would lose.
    for (HudMessage& row : HudMessages)
        row = HudMessage {};
    for (HudBar& row : HudBars)
        row = HudBar {};
    HudMouseOver = 0;
    // crosshairShown comes back as 1 here through its default initializer.
    ClientHudState = ClientHudStateRecord {};
    for (ScoreRow& row : ScoreRows)
        row = ScoreRow {};
    for (auto& row : InventoryRows)
        for (InventorySlot& slot : row)
            slot = InventorySlot {};
    InventoryChanged = 0;
    InventorySelected = 1;
    InventoryFrameX = InventoryFrameY = 0;
    ActionSelected = 1;
    ActionSelectedWord[0] = '\0';
    for (ObjectInfo& info : Objects)
        info = ObjectInfo {};
    CurrencyName[0] = '\0';
    // Each word points into the table's own row, so ending it at byte 0 empties the stored text.
    for (char* word : ActionWords)
        word[0] = '\0';
    Scanner = ScannerConfig {};
    for (WeaponViewConfig& view : WeaponViews)
        view = WeaponViewConfig {};
    SysLines = SystemLineState {};
    // Slot 0 is included, so the queued count drops to 0 together with the texts.
    for (NetCmdSlot& slot : NetCmdQueue)
        slot = NetCmdSlot {};
}
