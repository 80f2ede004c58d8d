#pragma once
// Model controllers: each ModelController entity moves a world model along
// the first path of the animation the level gives that model, looping for
// as long as the level runs. Purely visual: the model is placed every frame
// (before the render, by the pool's tick) and pushes nothing.
//
// Fields by place (Game/LevelConfig.h): 0 clock (float, the program's own),
// 1 model (model), 2 active (int), 3 key (int; the commands blq0, blq1 and
// bloque_posicion address controllers by it).
//
// The models-stopped flag (the system value models_activos) holds every
// controller; it outlives levels. One thread.
#include <cstdint>

struct veBspModel;
struct veWorld;

constexpr int kModelCtlNameSize = 200;   // entity names in messages: 199 characters

struct ModelCtl {
    float clock;                  // seconds from the path's start, within one length
    veBspModel* model;
    int32_t active;
    int32_t key;
    char name[kModelCtlNameSize];
};

struct ModelCtlState {
    ModelCtl* controllers;
    int32_t count;
    veWorld* world;
    int32_t stopped;              // 1: no controller moves
};
extern ModelCtlState ModelCtls;

// Reads the level's controllers (nothing is placed yet); 1, or 0 when the
// records cannot be allocated.
int ModelCtl_Create(veWorld* world);
// Places every active controller's model on its path and advances its
// clock; 1, or 0 at the first controller without a model, an animation or
// a path (with its error-log entry under ".\Fx\ModelCtl").
int ModelCtl_Frame(veWorld* world, float step);
void ModelCtl_Destroy(void);
// Switches the controllers of a key (0: every controller); how many.
int ModelCtl_Switch(int32_t key, int32_t active);
// The system value models_activos: "si" lets the controllers run, anything
// else stops them.
void ModelCtl_SetModelsActive(const char* value);
