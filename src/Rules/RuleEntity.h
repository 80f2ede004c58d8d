#pragma once
// The entity of a spawned element opened by its class for reading by
// place, as the level's classes declare their fields. A place the class
// does not declare, or declares with another type, reads as the fallback,
// so a level made for another version of a class never feeds the rules
// garbage. Shared by the rules' entity classes.
#include <cstdint>

#include "Base/Math.h"
#include "Game/LevelConfig.h"
#include "Game/ServerApi.h"
#include "World/Entities.h"

struct veBspModel;

struct RuleEntity {
    CfgEntity cfg{};

    // 0 without a world, a class of that name or data.
    int Open(ServerApi* api, const char* className, const void* data)
    {
        const veWorld* world = ServerApi_GetWorld(api);
        return Cfg_OpenData(&cfg, world, world ? veEntity_FindType(world, className) : nullptr, data);
    }
    int32_t Int(int place, int32_t fallback = 0) const { return Cfg_Int(&cfg, place, fallback); }
    float Float(int place, float fallback = 0) const { return Cfg_Float(&cfg, place, fallback); }
    veVec3 Point(int place) const { return Cfg_Point(&cfg, place, veVec3{0, 0, 0}); }
    // Never null: a missing text reads as empty.
    const char* Text(int place) const
    {
        const char* s = Cfg_String(&cfg, place);
        return s ? s : "";
    }
    // What a reference field of that kind stands for (veField_Model: the
    // world's model; veField_Class: the other entity's data block).
    void* Ref(int place, int32_t kind) const
    {
        if (place < 0 || place >= cfg.fieldCount)
            return nullptr;
        const veEntityField* f = cfg.fields[place];
        if (!f || !f->type || f->type->id != kind)
            return nullptr;
        return veEntity_ReadRef(cfg.world, cfg.data, cfg.dataSize, f->offset);
    }
    veBspModel* Model(int place) const { return static_cast<veBspModel*>(Ref(place, veField_Model)); }
};
