/*
 * Reads level entities by a field's place in its class. Cfg_OpenData turns the class's linked
 * field list into an indexed array, and the typed readers go through FieldAt, which checks place,
 * type and bounds before a byte is copied. A CfgEntity owns nothing: it points into the world's
 * data and the class's field records, so it must not outlive them. Cfg_Next supplies the entities
 * to open.
 */
#include "Game/LevelConfig.h"

#include <cmath>
#include <cstring>

#include "Base/Text.h"
#include "World/Entities.h"

namespace {
const veEntityField* FieldAt(const CfgEntity* e, int place, int32_t kind)
{
    if (!e || place < 0 || place >= e->fieldCount)
        return nullptr;
    const veEntityField* field = e->fields[place];
    if (!field || !field->type || field->type->id != kind)
        return nullptr;
    // Subtracting the size from dataSize, instead of adding it to the offset, keeps a huge offset
    // from overflowing. In a 40-byte block a 4-byte field passes at offset 36 and fails at 37.
    if (field->offset < 0 || field->offset > e->dataSize - field->type->size)
        return nullptr;
    return field;
}

bool ContainsNoCase(const char* text, const char* part)
{
    const size_t n = std::strlen(part);
    for (const char* p = text; *p; ++p)
        if (veStr_INCompare(p, part, n) == 0)
            return true;
    return false;
}
} // namespace

int Cfg_Open(CfgEntity* out, const veWorld* world, const veLevelEntity* entity)
{
    return Cfg_OpenData(out, world, entity ? veEntity_GetClass(entity) : nullptr,
                        entity ? veEntity_GetData(entity) : nullptr);
}

int Cfg_OpenData(CfgEntity* out, const veWorld* world, const veFieldType* cls, const void* data)
{
    *out = CfgEntity{};
    out->world = world;
    // The cleared fieldCount already makes FieldAt refuse every place, so a caller may ignore the
    // 0 and read on.
    if (!cls || !data)
        return 0;
    out->data = static_cast<const uint8_t*>(data);
    out->dataSize = cls->dataSize;
    for (const veEntityField* f = cls->fields; f && out->fieldCount < kCfgMaxFields; f = f->next)
        out->fields[out->fieldCount++] = f;
    return 1;
}

int32_t Cfg_Int(const CfgEntity* e, int place, int32_t fallback)
{
    if (const veEntityField* f = FieldAt(e, place, veField_Int)) {
        int32_t value;
        std::memcpy(&value, e->data + f->offset, sizeof value);
        return value;
    }
    // NAN marks a missing field here, so one finiteness test covers that and bad data. The 2.0e9
    // limit stays below the int32_t maximum of 2147483647, beyond which the cast is undefined;
    // -3.7 becomes -3.
    const float value = Cfg_Float(e, place, NAN);
    if (!std::isfinite(value) || std::fabs(value) > 2.0e9f)
        return fallback;
    return static_cast<int32_t>(value);
}

float Cfg_Float(const CfgEntity* e, int place, float fallback)
{
    if (const veEntityField* f = FieldAt(e, place, veField_Float)) {
        float value;
        std::memcpy(&value, e->data + f->offset, sizeof value);
        return std::isfinite(value) ? value : fallback;
    }
    if (const veEntityField* f = FieldAt(e, place, veField_Int)) {
        int32_t value;
        std::memcpy(&value, e->data + f->offset, sizeof value);
        return static_cast<float>(value);
    }
    return fallback;
}

veVec3 Cfg_Point(const CfgEntity* e, int place, veVec3 fallback)
{
    const veEntityField* f = FieldAt(e, place, veField_Point);
    if (!f)
        f = FieldAt(e, place, veField_Color);
    if (!f)
        return fallback;
    float v[3];
    std::memcpy(v, e->data + f->offset, sizeof v);
    // One bad component drops the whole point, so level and fallback values are not mixed.
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        return fallback;
    return veVec3{v[0], v[1], v[2]};
}

const char* Cfg_String(const CfgEntity* e, int place)
{
    const veEntityField* f = FieldAt(e, place, veField_String);
    if (!f)
        return nullptr;
    const void* text = veEntity_ReadRef(e->world, e->data, e->dataSize, f->offset);
    // Null is kept for a missing field; one that refers to nothing gives an empty text.
    return text ? static_cast<const char*>(text) : "";
}

void* Cfg_Ref(const CfgEntity* e, int place, int32_t kind)
{
    const veEntityField* f = FieldAt(e, place, kind);
    return f ? veEntity_ReadRef(e->world, e->data, e->dataSize, f->offset) : nullptr;
}

int Cfg_RefPoint(const CfgEntity* e, int place, veVec3* out)
{
    const void* data = Cfg_Ref(e, place, veField_Class);
    if (!data)
        return 0;
    // The reference holds only the data block: its entity, and with it the
    // block's layout, is found among the level's entities.
    veWorld* world = const_cast<veWorld*>(e->world);
    for (const veLevelEntity* it = Cfg_Next(world, nullptr, nullptr); it; it = Cfg_Next(world, nullptr, it)) {
        if (veEntity_GetData(it) != data)
            continue;
        CfgEntity named;
        if (!Cfg_Open(&named, world, it) || named.fieldCount == 0 || named.fields[0]->offset != 0)
            return 0;
        // Cfg_Point returns finite numbers or this fallback whole, so testing x alone tells
        // whether a point was read.
        const veVec3 none{NAN, NAN, NAN};
        const veVec3 p = Cfg_Point(&named, 0, none);
        if (std::isnan(p.x))
            return 0;
        *out = p;
        return 1;
    }
    return 0;
}

float Cfg_Clamp(float value, float low, float high)
{
    // A NaN fails both comparisons and comes back unchanged, so it has to be caught earlier, as
    // Cfg_Float does for field values.
    return value < low ? low : (value > high ? high : value);
}

int32_t Cfg_ClampInt(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

int Cfg_MakePath(char* out, size_t size, const char* folder, const char* text, const char* ext)
{
    if (!text || text[0] == '\0')
        return 0;
    veStr_Copy(out, size, folder ? folder : "");
    veStr_Append(out, size, text);
    // The match may lie anywhere in the text: with ".wav", "a.wav.old" gets nothing appended.
    if (ext && !ContainsNoCase(text, ext))
        veStr_Append(out, size, ext);
    return 1;
}

const veLevelEntity* Cfg_Next(veWorld* world, const char* className, const veLevelEntity* previous)
{
    // The set is looked up again at each step, so previous is the walk's whole state.
    veEntityGroup* set = world ? veWorld_FindEntitySet(world, className) : nullptr;
    return set ? veEntity_NextInSet(set, previous) : nullptr;
}

int Cfg_Count(veWorld* world, const char* className)
{
    int count = 0;
    for (const veLevelEntity* e = Cfg_Next(world, className, nullptr); e; e = Cfg_Next(world, className, e))
        ++count;
    return count;
}
