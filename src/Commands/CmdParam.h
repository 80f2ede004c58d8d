#pragma once
// CAMBIAR_PARAMETRO ENTITY FIELD VALUES: one setting of one level entity
// changed while the level runs: a bot's behaviour and health, an item
// object's or command volume's place and radar marks, a light's colour,
// radius and place, a corona's colour and place, a specific actor's
// highlighting and colour, the radar's size, range and colour.
//
// The class follows from the entity name, which must begin with the class
// name (with regard to case) and be longer: BotActorStart, ItemObject,
// Command, DynamicLight, Corona, SpecificActor, ConfigRadar, tested in that
// order. Within the class the first entity whose name (its first 31
// characters) is ENTITY without regard to case changes. Field names are
// the level editor's, with regard to case; a field the class does not take,
// a name of no class, or a value that is not there changes nothing.
//
// On an online server a light, corona or specific actor change also goes to
// every client, a radar change to the recipients' clients (and runs here
// only when the send says so); bots, item objects and command volumes live
// on the server alone. One thread.
struct CmdContext;
struct ServerApi;
struct veWorld;

constexpr int kParamEntityToken = 32;     // 31 characters
constexpr int kParamFieldToken = 32;
constexpr int kParamValueToken = 16;      // each of the values, 15 characters

// The change on this side; 1 when an entity took it, 0 otherwise.
int Cmd_ChangeParameter(veWorld* world, const char* entityName, ServerApi* api, const char* field,
                        const char* values);

void CmdRow_ChangeParameter(const CmdContext& c);
