/*
 * Stores the script variables as texts and reads, tests and substitutes them for the command
 * language. Var_Set and Var_Get choose the storage: an online server keeps PUNTUACION and DINERO
 * in per-player records, other names share one table, and names holding ".act" are counted from
 * the inventory when read. Conditions and %NAME% substitution read through Var_Get and so follow
 * the same choice. CmdFile_SetEventVariables has to run before a command file's conditions are
 * tested, because they also take the player index from the variables it sets. Var_ResetForLevel
 * prepares the same state for a new level.
 */
#include "Commands/CmdVars.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Base/Text.h"
#include "Commands/CmdJoin.h"
#include "Game/Element.h"
#include "Game/GameGlobals.h"
#include "Game/GameImports.h"
#include "Game/Host.h"
#include "Game/ServerApi.h"
#include "Rules/Inventory.h"
#include "ShellApi/HudTables.h"

CmdVarsGlobals CmdVars;

namespace {
constexpr int kNetworkRoleServer = 1;
constexpr int kArmourEntry = 16;
constexpr int kFirstCharacterActor = 248;   // actor index of character n is 248 + n (n >= 2)
constexpr int kPlayerNumberShift = 7;       // status bits 7-9: the player number's low three bits
constexpr int kTeamShift = 13;              // status bits 13-15: team - 1

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsScore(const char* name) { return veStr_ICompare(name, "PUNTUACION") == 0; }
bool IsMoney(const char* name) { return veStr_ICompare(name, "DINERO") == 0; }

bool ValidIndex(int index) { return index >= 0 && index < kOnlinePlayerRecords; }

// The object number of an object file name ("05_llave.act"): the digits
// before its first underscore, 1-50; 0 for anything else.
int ObjectNumber(const char* name)
{
    char path[kCmdTextSize];
    veStr_Format(path, sizeof path, "objetos\\%s", name);
    return Inventory_ObjectNumber(path);
}

// Inventory entries of a player that hold an object: the objects picked
// up, in slots 2-20 (slot 1 only keeps its place).
int InventoryCount(int index, int object)
{
    if (!ValidIndex(index) || object <= 0)
        return 0;
    int count = 0;
    for (int slot = 2; slot <= kInventorySlots; ++slot)
        count += InventoryRows[index][slot].object == object ? 1 : 0;
    return count;
}

// The first number of a player's inventory record: its header, the count
// of entries added.
int InventoryObjects(int index)
{
    return ValidIndex(index) ? InventoryRows[index][0].object : 0;
}

// FNV-1a over the name as veStr_ICompare folds it, so names that compare
// equal always share a key.
uint32_t NameKey(const char* name)
{
    uint32_t h = 2166136261u;
    for (const char* p = name; *p; ++p) {
        h ^= static_cast<unsigned char>(veStr_ToLower(*p));
        h *= 16777619u;
    }
    return h;
}

// Slots are taken from 1 upwards and the search ends at the first one without a name, so taken
// slots must stay contiguous: clearing a name in the middle would hide the ones after it. Null
// means an unknown name, or a full table when create is set.
VarSlot* FindSlot(const char* name, bool create)
{
    VarTableRecord& t = CmdVars.table;
    const uint32_t key = NameKey(name);
    for (int i = 1; i <= kVarSlots; ++i) {
        VarSlot& slot = t.slots[i];
        if (slot.name[0] == '\0') {
            if (!create)
                return nullptr;
            veStr_Copy(slot.name, sizeof slot.name, name);
            t.keys[i] = key;
            ++t.count;
            return &slot;
        }
        // Different names can share a key, so a matching key still needs the name comparison.
        if (t.keys[i] == key && veStr_ICompare(slot.name, name) == 0)
            return &slot;
    }
    return nullptr;
}

// Keeps only the leading integer, padded to six places: "150" becomes "000150", "12abc" becomes
// "000012" and "-5" becomes "-00005".
void SetNumber(char* out, size_t size, const char* value)
{
    veStr_Format(out, size, "%06d", Cmd_ReadInt(value));
}

void SetInt(const char* name, long value)
{
    char text[kVarTextSize];
    veStr_Format(text, sizeof text, "%ld", value);
    Var_Set(name, 0, text);
}

// "%.0f": whole units, half to even, so -0.4 reads "-0".
void SetPosition(const char* name, double value)
{
    char text[kVarTextSize];
    veStr_Format(text, sizeof text, "%.0f", value);
    Var_Set(name, 0, text);
}

// Actor index 0 is character 1; the others start at 250, which gives character 2.
int CharacterOfActor(const Element* e)
{
    return e->actorIndex == 0 ? 1 : e->actorIndex - kFirstCharacterActor;
}

// The player number 0-7 is kept in status bits 7-9 (the "flag bits" of the
// same name hold other flags).
int PlayerNumber(const Element* e)
{
    return (e->statusBits >> kPlayerNumberShift) & 7;
}

int TeamNumber(const Element* e)
{
    // Status bits of 0x4000 shift down to 2, which is team 3. No mask is applied: the result stays
    // within rows 1-8 of teamNames only while no bit above 15 is set.
    return (e->statusBits >> kTeamShift) + 1;
}
} // namespace

bool Cmd_Online(void)
{
    return Game_Imports.shell.online != 0 || NetworkRole != 0;
}

bool Cmd_OnlineServer(void)
{
    return NetworkRole == kNetworkRoleServer;
}

int Cmd_PlayerIndex(const Element* player)
{
    if (!player || !Cmd_OnlineServer())
        return 0;
    return player->onlineCharacter < kOnlinePlayerRecords ? player->onlineCharacter : 0;
}

int32_t Cmd_ReadInt(const char* text)
{
    if (!text)
        return 0;
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping at every digit keeps the sum from overflowing however long the text is. The
        // limit is one above INT_MAX so that a negative number can reach INT_MIN: "99999999999"
        // gives 2147483647 and "-99999999999" gives -2147483648.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int32_t>(value);
}

void Var_Set(const char* name, int index, const char* value)
{
    char key[kVarTextSize];
    char text[kVarTextSize];
    // Both texts are copied before anything is written, so the value may point into the very
    // storage that is about to change.
    veStr_Copy(key, sizeof key, name);
    veStr_Copy(text, sizeof text, value);
    if (key[0] == '\0')
        return;
    const bool score = IsScore(key);
    const bool money = IsMoney(key);
    // On an online server score and money never enter the shared table, and an index outside the
    // records drops the value.
    if (Cmd_OnlineServer() && (score || money)) {
        if (ValidIndex(index))
            veStr_Copy(CmdVars.online[index].texts[score ? kOnlineScoreText : kOnlineMoneyText], kVarTextSize, text);
    } else if (VarSlot* slot = FindSlot(key, true)) {
        veStr_Copy(slot->value, sizeof slot->value, text);
    }
    // Only player 0's score and money reach the display texts and the head-up display; the other
    // indices end here.
    if (index != 0)
        return;
    if (score) {
        SetNumber(CmdVars.scoreText, sizeof CmdVars.scoreText, text);
        // The record follows the score upwards and never falls with it. It is settled before the
        // copies below, so the display gets both numbers in step.
        if (Cmd_ReadInt(CmdVars.scoreText) >= Cmd_ReadInt(CmdVars.bestScoreText))
            veStr_Copy(CmdVars.bestScoreText, sizeof CmdVars.bestScoreText, CmdVars.scoreText);
        veStr_Copy(ClientHudState.score, sizeof ClientHudState.score, CmdVars.scoreText);
        veStr_Copy(ClientHudState.record, sizeof ClientHudState.record, CmdVars.bestScoreText);
    } else if (money) {
        SetNumber(CmdVars.moneyText, sizeof CmdVars.moneyText, text);
        veStr_Copy(ClientHudState.money, sizeof ClientHudState.money, CmdVars.moneyText);
    }
}

int Var_Get(char* out, int index, const char* name)
{
    char key[kVarTextSize];
    veStr_Copy(key, sizeof key, name);
    // Set before any lookup, so that an empty name, an unknown name or an index without a record
    // all leave "0" in out. The name was copied first and may therefore share memory with out.
    veStr_Copy(out, kVarTextSize, "0");
    if (key[0] == '\0')
        return 0;
    // Tested before the table, so a name holding ".act" always gives a count: "05_llave.act"
    // counts the entries that hold object 5. The match is in lower case only.
    if (std::strstr(key, ".act")) {
        veStr_Format(out, kVarTextSize, "%i", InventoryCount(index, ObjectNumber(key)));
    } else if (Cmd_OnlineServer() && (IsScore(key) || IsMoney(key))) {
        if (ValidIndex(index))
            veStr_Copy(out, kVarTextSize, CmdVars.online[index].texts[IsScore(key) ? kOnlineScoreText : kOnlineMoneyText]);
    } else if (const VarSlot* slot = FindSlot(key, false)) {
        // The lookup does not create, so reading an unknown name takes no slot.
        veStr_Copy(out, kVarTextSize, slot->value);
    }
    return Cmd_ReadInt(out);
}

void Var_ResetForLevel(int width, int height)
{
    CmdVarsGlobals& v = CmdVars;
    for (int i = 1; i <= kVarSlots; ++i) {
        VarSlot& slot = v.table.slots[i];
        if (slot.name[0] == '\0')
            continue;
        // After a level change the two values stay in the table. The per-player records below are
        // reset whatever the mark says.
        if (v.levelChangeMark && (IsScore(slot.name) || IsMoney(slot.name)))
            continue;
        // Only the value goes; the name keeps its slot, as FindSlot needs the taken slots without
        // gaps.
        veStr_Copy(slot.value, sizeof slot.value, "0");
    }
    for (OnlinePlayerVarsRecord& record : v.online)
        for (int t = 0; t < kOnlinePlayerTexts; ++t)
            veStr_Copy(record.texts[t], kVarTextSize, t == kOnlineAnswerText ? "" : "0");

    struct Carried {
        char* text;
        const char* name;
    };
    // Runs after the records are cleared, because on an online server Var_Set writes these values
    // into record 0. A carried text is used once and put back to "NOHAY". With nothing carried,
    // the "0" also resets the display texts, which the loops above leave alone; after a level
    // change neither happens and score and money stay as they were.
    for (const Carried& c : {Carried{v.carriedScore, "PUNTUACION"}, Carried{v.carriedMoney, "DINERO"}}) {
        if (std::strcmp(c.text, "NOHAY") == 0) {
            if (!v.levelChangeMark)
                Var_Set(c.name, 0, "0");
        } else {
            Var_Set(c.name, 0, c.text);
            veStr_Copy(c.text, kVarTextSize, "NOHAY");
        }
    }

    v.screenWidth = width;
    v.screenHeight = height;
    SetInt("ANCHO_RESOLUCION", width);
    SetInt("ALTO_RESOLUCION", height);
    // Applied last, so a pair from the command line wins over the reset, a carried value and even
    // the screen size variables.
    for (const PredefinedVar& pair : v.predefined)
        if (pair.name[0] != '\0')
            Var_Set(pair.name, 0, pair.value);
}

void Cmd_SetDefaultTeamNames(void)
{
    static const char* const kSpanish[kTeamNameRows] = {"Rojo",        "Verde",   "Azul claro", "Amarillo",
                                                        "Azul oscuro", "Magenta", "Blanco",     "Negro"};
    static const char* const kEnglish[kTeamNameRows] = {"Red",       "Green",   "Light blue", "Yellow",
                                                        "Dark blue", "Magenta", "White",      "Black"};
    // Rows count from 1 and the lists from 0, so row 1 is "Rojo" or "Red". The text itself is
    // stored: a later change of language shows only after another call.
    for (int row = 1; row <= kTeamNameRows; ++row)
        veStr_Copy(CmdVars.teamNames[row], kVarTextSize, Game_Text(kSpanish[row - 1], kEnglish[row - 1]));
}

void Inventory_ClearObjectNames(void)
{
    // The whole row goes, not only its three texts: an object that this
    // level does not register must not keep the last level's prices and
    // action texts.
    Inventory_ClearObjects();
}

void CmdFile_SetEventVariables(ServerApi* api, const Element* player, const Element* second)
{
    // Without a player these variables are not cleared: they keep what an earlier run set.
    if (player) {
        SetPosition("POSICION_X_JUGADOR", player->position.x);
        SetPosition("POSICION_Y_JUGADOR", player->position.y);
        SetPosition("POSICION_Z_JUGADOR", player->position.z);
        SetInt("TIENE_ARMADURA_JUGADOR", player->hasItem[kArmourEntry] ? 1 : 0);
        char name[kVarTextSize];
        for (int w = 1; w <= 4; ++w) {
            veStr_Format(name, sizeof name, "TIENE_ARMA_%d_JUGADOR", w);
            // Weapons are numbered from 1 in the scripts and from 0 in the item arrays, so
            // TIENE_ARMA_1_JUGADOR reads hasItem[0].
            SetInt(name, player->hasItem[w - 1] ? 1 : 0);
        }
        SetInt("NIVEL_ARMADURA_JUGADOR", player->itemAmount[kArmourEntry]);
        SetInt("VIDAS_JUGADOR", player->itemAmount[ItemEntry_Lives]);
        for (int w = 1; w <= 4; ++w) {
            veStr_Format(name, sizeof name, "NIVEL_ARMA_%d_JUGADOR", w);
            SetInt(name, player->itemAmount[w - 1]);
        }
        SetInt("SALUD_JUGADOR", player->health);
    }
    // Rounded to a whole number like the positions: a time of 12.7 reads "13".
    SetPosition("TIEMPO_SISTEMA", api && api->GetGameTime ? static_cast<double>(api->GetGameTime(api->owner)) : 0.0);

    const bool server = Cmd_OnlineServer();
    if (server && player) {
        SetInt("EVENTO_JUGADOR_SRV_ONLINE", player->itemAmount[ItemEntry_HostPlayer] != 0 ? 1 : 0);
        SetInt("EVENTO_NUM_PERSONAJE_ONLINE", CharacterOfActor(player));
        Var_Set("EVENTO_NOM_PERSONAJE_ONLINE", 0, player->playerName);
        SetInt("EVENTO_NUM_JUGADOR_ONLINE", PlayerNumber(player));
        const int team = TeamNumber(player);
        Var_Set("EVENTO_NOM_EQUIPO_ONLINE", 0, CmdVars.teamNames[team]);
        SetInt("EVENTO_NUM_EQUIPO_ONLINE", team);
    }

    // The host's own player, and a run without a player, use inventory record 0; another player on
    // the server uses the record of its character number.
    int record = 0;
    if (player && server && player->itemAmount[ItemEntry_HostPlayer] == 0)
        record = Cmd_PlayerIndex(player);
    SetInt("INVENTARIO", InventoryObjects(record));

    char botName[kVarTextSize] = "0";
    const Element* other = nullptr;
    // A bot's class is "Bot_Actor" for every bot; the name it stores is
    // its start entity's, which tells the level's bots apart. An element
    // without one keeps its class name.
    if (second && second->clientSlot < 0)
        veStr_Copy(botName, sizeof botName, second->playerName[0] ? second->playerName : second->className);
    else if (second && server)
        other = second;
    // These names are written on every server run, also without a second player, so that a
    // condition cannot see the one of an earlier event. A bot does not count as a second player;
    // it only gives its name.
    if (server) {
        SetInt("EVENTOSEC_NUM_JUGADOR_ONLINE", other ? PlayerNumber(other) : 0);
        SetInt("EVENTOSEC_NUM_PERSONAJE_ONLINE", other ? CharacterOfActor(other) : 0);
        SetInt("EVENTOSEC_NUM_EQUIPO_ONLINE", other ? TeamNumber(other) : 0);
        Var_Set("EVENTOSEC_NOM_PERSONAJE_ONLINE", 0, other ? other->playerName : "0");
        const char* axes[3] = {"EVENTOSEC_POSICION_X_JUGADOR", "EVENTOSEC_POSICION_Y_JUGADOR",
                               "EVENTOSEC_POSICION_Z_JUGADOR"};
        const veFloat coords[3] = {other ? other->position.x : 0, other ? other->position.y : 0,
                                   other ? other->position.z : 0};
        for (int a = 0; a < 3; ++a) {
            if (other)
                SetPosition(axes[a], coords[a]);
            else
                Var_Set(axes[a], 0, "");
        }
    }
    // Set on every run, online or not; "0" means that no bot took part.
    Var_Set("EVENTO_NOM_BOT", 0, botName);
}

int Cmd_EvalCondition(const char* text)
{
    if (!text || text[0] == '\0')
        return 1;
    const char* op = nullptr;
    // The operators are tried in this order over the whole text, so the leftmost one does not
    // always win: "A>B=C" splits at '=' into the name "A>B" and the value "C".
    for (const char kind : {'=', '!', '>', '<'})
        if ((op = std::strchr(text, kind)) != nullptr)
            break;
    if (!op)
        return 0;
    char name[kVarTextSize];
    veStr_CopyN(name, sizeof name, text, static_cast<size_t>(op - text));
    int index = 0;
    if (Cmd_Online()) {
        char value[kVarTextSize];
        // Both tests are needed: a text such as "abc" also reads as 0, but only an exact "0",
        // which a name never set gives too, moves the condition to another player's record. For
        // the host the index stays 0.
        if (Var_Get(value, 0, "EVENTO_JUGADOR_SRV_ONLINE") == 0 && std::strcmp(value, "0") == 0) {
            // The script can set this variable: it picks a per-player record
            // only within the table.
            const int character = Var_Get(value, 0, "EVENTO_NUM_PERSONAJE_ONLINE");
            index = ValidIndex(character) ? character : 0;
        }
    }
    char current[kVarTextSize];
    const int currentNumber = Var_Get(current, index, name);
    char wanted[kCmdTextSize];
    const char* value = op + 1;
    // Only the first pair of the value is replaced, and the name to the left of the operator is
    // not substituted. With PRECIO at 50, "DINERO>%PRECIO%" tests whether DINERO is above 50.
    if (std::strchr(value, '%')) {
        Cmd_SubstituteOne(value, wanted, index);
        value = wanted;
    }
    switch (*op) {
    case '=':
        // Equality compares the texts exactly, case and leading zeros included: "05" is not equal
        // to "5". The order tests compare leading integers, so there the two count as the same.
        return std::strcmp(current, value) == 0;
    case '!':
        return std::strcmp(current, value) != 0;
    case '>':
        return currentNumber > Cmd_ReadInt(value);
    default:
        return currentNumber < Cmd_ReadInt(value);
    }
}

int Cmd_EvalConditions(const char* text)
{
    if (!text || text[0] == '\0')
        return 1;
    return Cmd_SplitJoined(text, "COND", [](char* condition) { return Cmd_EvalCondition(condition); });
}

int Cmd_SubstituteOne(const char* text, char* out, int index)
{
    const char* first = text ? std::strchr(text, '%') : nullptr;
    const char* second = first ? std::strchr(first + 1, '%') : nullptr;
    // A single '%' is plain text and stays in the copy.
    if (!second) {
        veStr_Copy(out, kCmdTextSize, text);
        return -1;
    }
    char name[kVarTextSize];
    veStr_CopyN(name, sizeof name, first + 1, static_cast<size_t>(second - first - 1));
    char value[kVarTextSize];
    Var_Get(value, index, name);
    char result[kCmdTextSize];
    veStr_CopyN(result, sizeof result, text, static_cast<size_t>(first - text));
    veStr_Append(result, sizeof result, value);
    veStr_Append(result, sizeof result, second + 1);
    // The result is built in a local buffer and copied last, which lets text and out be the same
    // buffer, as Cmd_SubstituteVariables passes them. With N at 7, "a%N%b" becomes "a7b".
    veStr_Copy(out, kCmdTextSize, result);
    return 1;
}

void Cmd_SubstituteVariables(const char* text, int index, char* out)
{
    char work[kCmdTextSize];
    veStr_Copy(work, sizeof work, text);
    // Each round searches from the start again, so a pair that came in with a value is replaced
    // too. The limit ends the loop for a variable whose value holds its own name.
    for (int n = 0; n < kMaxSubstitutions; ++n)
        if (Cmd_SubstituteOne(work, work, index) < 0)
            break;
    veStr_Copy(out, kCmdTextSize, work);
}

void Cmd_CopyRange(const char* text, char* out, size_t outSize, int from, int to)
{
    if (outSize == 0)
        return;
    out[0] = '\0';
    if (!text || from < 0 || to <= from)
        return;
    const size_t length = std::strlen(text);
    if (static_cast<size_t>(from) >= length)
        return;
    // An end past the text is cut to its length: from 2 to 4 of "abcdef" gives "cd", and from 2 to
    // 99 gives "cdef".
    const size_t end = static_cast<size_t>(to) < length ? static_cast<size_t>(to) : length;
    veStr_CopyN(out, outSize, text + from, end - static_cast<size_t>(from));
}

uint16_t Cmd_FindPos(const char* text, const char* needle)
{
    if (!text || !needle)
        return 0xFFFF;
    // An empty needle is found at position 0.
    const char* found = std::strstr(text, needle);
    if (!found || found - text >= 0xFFFF)
        return 0xFFFF;
    return static_cast<uint16_t>(found - text);
}
