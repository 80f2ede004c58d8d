/*
 * Fixes the layout of a level class with compile-time constants alone: nothing runs here and no
 * state is held. The enum numbers the fields, and the table holds the name and type text for the
 * same number, so one index finds both a value in the entity data and its row. Static assertions
 * tie the two together at chosen places. A new field therefore needs its enumerator and its row at
 * the same position, and the assertion on the last place has to follow the new size.
 */
#pragma once
// The level's declaration of the BotActorStart class: its fields in their
// order, which is how the spawn reads them (by place, 4 bytes each after
// the 12-byte origin). Level writers declare the class from this table so
// that the two never drift apart.

constexpr const char* kBotActorClass = "Bot_Actor";
constexpr const char* kBotActorStartClass = "BotActorStart";
constexpr const char* kBlockActorClass = "BlockActor";
// The places where bot clients enter a level, offline and online: level
// entities whose first field is their origin.
constexpr const char* kBotMatchStartClass = "BotMatchStart";
constexpr const char* kBotDeathMatchStartClass = "BotDeathMatchStart";

// Places of the fields the spawn reads.
enum BotStartField : int {
    // The origin fills 12 bytes but takes one place, so a later place n starts at byte 4n + 8.
    // BotField_Respawn (1) is at 12 and BotField_Health (14) at 64.
    BotField_Origin = 0,
    BotField_Respawn,
    BotField_ExplodeOnDeath,
    BotField_Rearm,
    BotField_Skill,
    BotField_Character,
    // Weapons and their ammunition run shredder, grenade, rocket, blaster here. The fire-at-once
    // and range rows further down run blaster, grenades, rockets, shredder, so one index cannot
    // serve both groups.
    BotField_CarriesShredder,
    BotField_CarriesGrenade,
    BotField_CarriesRocket,
    BotField_CarriesBlaster,
    BotField_AmmoShredder,
    BotField_AmmoGrenade,
    BotField_AmmoRocket,
    BotField_AmmoBlaster,
    BotField_Health,
    BotField_DeathFile,
    BotField_Static,
    BotField_Bursts,
    BotField_RespawnDelay,
    BotField_Speed,
    BotField_TouchDamage,
    BotField_Armed,
    BotField_NoDash,
    BotField_Patience,
    BotField_Retreat,
    BotField_CloseRange,
    BotField_VoiceSet,
    BotField_VoiceWord,
    BotField_VoiceInterval,
    BotField_Route,
    BotField_Rethink,
    BotField_Distance,
    BotField_StayPercent,
    BotField_RetreatPercent,
    BotField_RoutePercent,
    BotField_Walks,
    BotField_Push,
    BotField_TouchFile,
    BotField_Scale,
    BotField_Patrol1,
    // Points 2 to 4 have no enumerator and are reached as BotField_Patrol1 + 1 to + 3; the jump of
    // 4 keeps their places free.
    BotField_Patrol5 = BotField_Patrol1 + 4,
    BotField_Immunity,
    BotField_StraightOff,
    // First of four places in a row, one per weapon; the range block after it is built the same
    // way. That gives 46-49 here, 50-53 for the ranges and 54 for BotField_EnergyImmunity.
    BotField_FireAtOnce0,
    BotField_Range0 = BotField_FireAtOnce0 + 4,
    BotField_EnergyImmunity = BotField_Range0 + 4,
    BotField_DeathKick,
    BotField_ZoneLow,
    BotField_ZoneHigh,
    BotField_DamageFile,
    BotField_LosesHealth,
    BotField_HurtDuration,
    BotField_LavaImmune,
    BotField_BurstStop,
    BotField_SwimMotion,
    BotField_Sinks,
    BotField_MaxStep,
    BotField_MaxDrop,
    BotField_Armour,
    BotField_Lives,
    BotField_SeeksHealth,
    BotField_SeeksAmmo,
    BotField_Bleeds,
    BotField_HealthMarker,
    BotField_Radar,
    BotField_Touch,
    BotField_TouchRadius,
    BotField_Dodge,
    BotField_FixedPattern,
    BotField_Team,
    BotField_Element,
    BotField_Count,
};
// Solves 4n + 8 = 324 for n, which is 79. A field added or dropped before the last one moves it
// and stops the build here.
static_assert(BotField_Element == 324 / 4 - 2, "the element field closes the block at 324");

struct BotEntityField {
    const char* name;
    const char* type;   // "point", "int", "veFloat", "string", "ptr" or the patrol class
};

// The class of the entities a patrol point refers to: any class whose first
// field is its origin serves.
constexpr const char* kBotPatrolClass = "BotPatrolPoint";

// Rows must stand in enum order. A row too many does not compile, while a row too few would leave
// null pointers in the last place.
inline constexpr BotEntityField kBotActorStartFields[BotField_Count] = {
    {"origin", "point"},        {"reaparece", "int"},        {"explota", "int"},         {"rearmar", "int"},
    {"nivel", "int"},           {"personaje", "int"},        {"shredder", "int"},        {"lanzagranadas", "int"},
    {"lanzacohetes", "int"},    {"blaster", "int"},          {"mun_shredder", "int"},    {"mun_granadas", "int"},
    {"mun_cohetes", "int"},     {"mun_blaster", "int"},      {"salud", "int"},           {"fichero_muerte", "string"},
    {"estatico", "int"},        {"rafagas", "int"},          {"reaparicion", "veFloat"}, {"velocidad", "veFloat"},
    {"dano_contacto", "int"},   {"dispara", "int"},          {"sin_carrera", "int"},     {"paciencia", "veFloat"},
    {"retirada", "int"},        {"corta_distancia", "int"},  {"voz", "int"},             {"voz2", "int"},
    {"intervalo_voz", "veFloat"}, {"ruta", "int"},           {"repensar", "int"},        {"distancia", "veFloat"},
    {"pct_quedarse", "int"},    {"pct_retirada", "int"},     {"pct_ruta", "int"},        {"andar", "int"},
    {"empujar", "int"},         {"fichero_contacto", "string"}, {"escala", "veFloat"},
    {"patrulla1", kBotPatrolClass}, {"patrulla2", kBotPatrolClass}, {"patrulla3", kBotPatrolClass},
    {"patrulla4", kBotPatrolClass}, {"patrulla5", kBotPatrolClass},
    {"inmunidad", "int"},       {"sin_aproximacion", "int"},
    {"inmediato_blaster", "int"}, {"inmediato_granadas", "int"}, {"inmediato_cohetes", "int"},
    {"inmediato_shredder", "int"},
    {"alcance_blaster", "veFloat"}, {"alcance_granadas", "veFloat"}, {"alcance_cohetes", "veFloat"},
    {"alcance_shredder", "veFloat"},
    {"inmunidad_energia", "int"}, {"impulso_muerte", "veFloat"}, {"zona_baja", "veFloat"}, {"zona_alta", "veFloat"},
    {"fichero_dano", "string"}, {"pierde_salud", "int"},     {"duracion_dolor", "veFloat"}, {"inmune_lava", "int"},
    {"parar_rafaga", "veFloat"}, {"nadar", "string"},        {"se_hunde", "int"},        {"altura_subir", "veFloat"},
    {"altura_bajar", "veFloat"}, {"armadura", "int"},        {"vidas", "int"},           {"busca_salud", "int"},
    {"busca_municion", "int"},  {"sangra", "int"},           {"marcador_salud", "int"},  {"radar", "int"},
    {"contacto", "int"},        {"radio_contacto", "veFloat"}, {"esquivar", "int"},      {"patron_fijo", "int"},
    {"equipo", "int"},          {"elemento", "ptr"},
};
// Samples four places by type, which catches a shift that puts another type there. With a row
// missing, the last type is null and reading its first letter is no constant expression, so the
// build stops as well.
static_assert(kBotActorStartFields[BotField_Element].type[0] == 'p' && kBotActorStartFields[BotField_Team].type[0] == 'i' &&
                  kBotActorStartFields[BotField_SwimMotion].type[0] == 's' &&
                  kBotActorStartFields[BotField_Patrol5].type == kBotPatrolClass,
              "every field of the class has its row");
