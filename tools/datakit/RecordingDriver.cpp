/*
 * Stands in for a render driver: the plain functions gathered in the constructor's table log what
 * they receive into whichever recorder is bound. Pass entries go through Pass and polygon entries
 * through Poly, and both ask Take first, which decides whether the call succeeds. Bind must come
 * before the first recorded call. Afterwards a test reads the log with Count and Polys, or hands
 * it to Replay, which makes the same calls on another table.
 */
#include "datakit/RecordingDriver.h"

namespace datakit {
namespace {

RecordingDriver* g_current = nullptr;

// A return of 1 also promises that g_current is set, so callers use it unchecked after that. A
// refused call leaves no trace in the log or the counters.
int Take(DriverCall call)
{
    RecordingDriver* r = g_current;
    if (!r)
        return 0;
    // The failure is spent before returning: with failCall WorldPoly, the first world polygon gets
    // 0 and the second is recorded as usual.
    if (r->failOn && r->failCall == call) {
        r->failOn = false;
        return 0;
    }
    return 1;
}

int Pass(DriverCall call)
{
    if (!Take(call))
        return 0;
    if (!g_current->countOnly) {
        RecordedCall c;
        c.call = call;
        g_current->calls.push_back(c);
    }
    return 1;
}

// Counters go up before the countOnly test, so they hold in both modes. Shadow polygons have no
// counter, so under countOnly they are accepted without a trace.
int Poly(DriverCall call, const DriverVertex* v, int n, uint32_t flags, THandle* texture, const DriverTexMapping* mapping,
         veSurface* lightmap)
{
    if (!Take(call))
        return 0;
    RecordingDriver* r = g_current;
    if (call == DriverCall::WorldPoly) {
        ++r->worldPolys;
        r->record.WorldPolyCount++;
        // The constructor leaves PrepareLightmap unset, so it is tested before use. Under
        // countOnly the lightmap is still prepared; just the result is not kept.
        if (r->prepareLightmaps && lightmap && r->record.PrepareLightmap) {
            int changed = 0;
            r->record.PrepareLightmap(lightmap, &changed);
            if (!r->countOnly)
                r->prepared.emplace_back(lightmap, changed);
        }
    } else if (call == DriverCall::MeshPoly) {
        ++r->meshPolys;
    } else if (call == DriverCall::ShadedPoly) {
        ++r->shadedPolys;
    }
    if (r->countOnly)
        return 1;
    RecordedCall c;
    c.call = call;
    c.flags = flags;
    c.texture = texture;
    c.lightmap = lightmap;
    if (mapping)
        c.mapping = *mapping;
    // The vertices are copied, since the caller's array may be reused after the call. Texture and
    // lightmap stay bare pointers and must still be alive at a Replay.
    if (v && n > 0)
        c.vertices.assign(v, v + n);
    r->calls.push_back(c);
    return 1;
}

int BeginWorld() { return Pass(DriverCall::BeginWorld); }
int EndWorld() { return Pass(DriverCall::EndWorld); }
int BeginModels() { return Pass(DriverCall::BeginModels); }
int EndModels() { return Pass(DriverCall::EndModels); }
int BeginMeshes() { return Pass(DriverCall::BeginMeshes); }
int EndMeshes() { return Pass(DriverCall::EndMeshes); }
int BeginShadows() { return Pass(DriverCall::BeginShadows); }
int EndShadows() { return Pass(DriverCall::EndShadows); }

int DrawWorldPoly(const DriverVertex* v, int n, THandle* texture, const DriverTexMapping* mapping, veSurface* lightmap,
                  uint32_t flags)
{
    return Poly(DriverCall::WorldPoly, v, n, flags, texture, mapping, lightmap);
}

int DrawMeshPoly(const DriverVertex* v, int n, THandle* texture, uint32_t flags)
{
    return Poly(DriverCall::MeshPoly, v, n, flags, texture, nullptr, nullptr);
}

int DrawShadedPoly(const DriverVertex* v, int n, uint32_t flags)
{
    return Poly(DriverCall::ShadedPoly, v, n, flags, nullptr, nullptr, nullptr);
}

int DrawShadowPoly(const DriverVertex* v, int n, uint32_t flags)
{
    return Poly(DriverCall::ShadowPoly, v, n, flags, nullptr, nullptr, nullptr);
}

int ShadeShadows(float r, float g, float b, float a)
{
    if (!Take(DriverCall::ShadeShadows))
        return 0;
    if (!g_current->countOnly) {
        RecordedCall c;
        c.call = DriverCall::ShadeShadows;
        c.shadowLight = g_current->record.ShadowLight;
        c.shade[0] = r;
        c.shade[1] = g;
        c.shade[2] = b;
        c.shade[3] = a;
        g_current->calls.push_back(c);
    }
    return 1;
}

int Succeed() { return 1; }

int IgnoreFog(int, float, float, float, float, float) { return 1; }

} // namespace

RecordingDriver::RecordingDriver()
{
    record.Description = "recording driver";
    record.VersionMajor = kDriverVersionMajor;
    record.VersionMinor = kDriverVersionMinor;
    record.StopDriver = Succeed;
    record.ResetTextures = Succeed;
    record.ApplyFog = IgnoreFog;
    record.BeginWorld = BeginWorld;
    record.EndWorld = EndWorld;
    record.BeginModels = BeginModels;
    record.EndModels = EndModels;
    record.BeginMeshes = BeginMeshes;
    record.EndMeshes = EndMeshes;
    record.BeginShadows = BeginShadows;
    record.EndShadows = EndShadows;
    record.ShadowLight = 1;
    record.DrawShadedPoly = DrawShadedPoly;
    record.DrawWorldPoly = DrawWorldPoly;
    record.DrawMeshPoly = DrawMeshPoly;
    record.DrawShadowPoly = DrawShadowPoly;
    record.ShadeShadows = ShadeShadows;
    // Points into this very object, so the record must not outlive the recorder.
    record.Preferences = &preferences;
}

RecordingDriver::~RecordingDriver()
{
    // A recorder bound later stays current when an older one is destroyed.
    if (g_current == this)
        g_current = nullptr;
}

// Every recorder's table holds the same functions, so after this call even a record handed out
// earlier by another recorder logs here.
DriverInterface* RecordingDriver::Bind()
{
    g_current = this;
    return &record;
}

// Leaves the binding, the options and an armed failOn as they are.
void RecordingDriver::Clear()
{
    calls.clear();
    prepared.clear();
    worldPolys = meshPolys = shadedPolys = 0;
    record.WorldPolyCount = 0;
}

int RecordingDriver::Count(DriverCall call) const
{
    int n = 0;
    for (const RecordedCall& c : calls)
        n += c.call == call;
    return n;
}

// The pointers lead into calls: a further recorded call or Clear may invalidate them.
std::vector<const RecordedCall*> RecordingDriver::Polys(DriverCall call) const
{
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& c : calls)
        if (c.call == call)
            out.push_back(&c);
    return out;
}

// Return values are ignored, so a refused call does not stop the rest. The list must not be the
// one d records into, since appending to it would invalidate the loop's iterators.
void Replay(const std::vector<RecordedCall>& calls, DriverInterface* d)
{
    for (const RecordedCall& c : calls) {
        const DriverVertex* v = c.vertices.data();
        const int n = static_cast<int>(c.vertices.size());
        switch (c.call) {
        case DriverCall::BeginWorld: d->BeginWorld(); break;
        case DriverCall::EndWorld: d->EndWorld(); break;
        case DriverCall::BeginModels: d->BeginModels(); break;
        case DriverCall::EndModels: d->EndModels(); break;
        case DriverCall::BeginMeshes: d->BeginMeshes(); break;
        case DriverCall::EndMeshes: d->EndMeshes(); break;
        case DriverCall::BeginShadows: d->BeginShadows(); break;
        case DriverCall::EndShadows: d->EndShadows(); break;
        case DriverCall::WorldPoly: d->DrawWorldPoly(v, n, c.texture, &c.mapping, c.lightmap, c.flags); break;
        case DriverCall::MeshPoly: d->DrawMeshPoly(v, n, c.texture, c.flags); break;
        case DriverCall::ShadedPoly: d->DrawShadedPoly(v, n, c.flags); break;
        case DriverCall::ShadowPoly: d->DrawShadowPoly(v, n, c.flags); break;
        case DriverCall::ShadeShadows: d->ShadeShadows(c.shade[0], c.shade[1], c.shade[2], c.shade[3]); break;
        }
    }
}

} // namespace datakit
