#pragma once
// Shared helpers of the actor tests: memory files over written bytes, the
// error-log trail, and reading the actor library's records from datakit
// descriptions.
#include "Actor/Actor.h"
#include "Base/Error.h"
#include "Engine/Engine.h"
#include "Engine/ModuleTable.h"
#include "Vfs/Vfs.h"
#include "World/Render.h"
#include "World/World.h"
#include "datakit/ActorWriter.h"
#include "datakit/StandInModules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace actortest {

// A read-only memory file over bytes the caller keeps alive.
struct MemFile {
    std::vector<uint8_t> bytes;
    veVFile* file = nullptr;
    explicit MemFile(std::vector<uint8_t> b) : bytes(std::move(b))
    {
        static const uint8_t kEmpty = 0;
        veVfsMemoryBlock block{bytes.empty() ? const_cast<uint8_t*>(&kEmpty) : bytes.data(), static_cast<uint32_t>(bytes.size())};
        file = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    }
    explicit MemFile(const std::string& text) : MemFile(std::vector<uint8_t>(text.begin(), text.end())) {}
    ~MemFile()
    {
        if (file)
            veVfs_Close(file);
    }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    operator veVFile*() const { return file; }
};

inline std::string Entry(int fromNewest)
{
    const char* text = nullptr;
    if (!veError_GetEntry(veError_GetCount() - 1 - fromNewest, nullptr, &text) || !text)
        return "";
    return text;
}

// The entries added since it was made, newest first.
struct ErrorTrail {
    ErrorTrail() { veError_Add("marca", 1, nullptr); }
    std::vector<std::string> Since() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < kErrorLogCapacity; ++i) {
            const std::string e = Entry(i);
            if (e.empty() || e.rfind(" marca ", 0) == 0)
                break;
            out.push_back(e);
        }
        return out;
    }
    // Whether an entry of the module (its base name, "path", "actor") came.
    bool Names(const char* module) const
    {
        const std::string prefix = std::string(" ") + module + " ";
        for (const std::string& e : Since())
            if (e.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    bool Empty() const { return Since().empty(); }
    // Whether an entry holds the text, kept apart from the entry's line
    // number by a blank (" body 42 geometry: ...", never "42geometry").
    bool Says(const char* text) const
    {
        for (const std::string& e : Since())
            if (e.find(text) != std::string::npos && Separated(e))
                return true;
        return false;
    }
    // Whether every entry of the module since the marker keeps its text
    // apart from its line number.
    bool Readable(const char* module) const
    {
        const std::string prefix = std::string(" ") + module + " ";
        for (const std::string& e : Since())
            if (e.rfind(prefix, 0) == 0 && !Separated(e))
                return false;
        return true;
    }

private:
    // " name line" alone, or followed by a blank and the text.
    static bool Separated(const std::string& e)
    {
        const size_t name = e.find(' ', 1);
        if (name == std::string::npos)
            return false;
        size_t at = name + 1;
        if (at < e.size() && e[at] == '-')
            ++at;
        while (at < e.size() && e[at] >= '0' && e[at] <= '9')
            ++at;
        return at == e.size() || e[at] == ' ';
    }
};

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The world's, the renderer's and the actor library's entries, as the
// program has them.
inline veModuleTable ActorModules()
{
    veModuleTable t{};
    veWorld_FillModuleTable(&t);
    veRender_FillModuleTable(&t);
    veActor_FillModuleTable(&t);
    return t;
}

// A headless engine over ActorModules, made at first use.
inline veEngine* TestEngine()
{
    static datakit::EnginePtr engine = datakit::NewHeadlessEngine(ActorModules());
    return engine.get();
}

inline veActorTemplate* ReadTemplate(const std::vector<uint8_t>& bytes)
{
    MemFile f{bytes};
    return veActor_ReadTemplate(f);
}

// A template of the given body and motions written in their text form.
inline veActorTemplate* ReadTemplate(const datakit::ActorBodyDesc& body, const std::vector<datakit::ActorMotionDesc>& motions)
{
    datakit::ActorFileDesc f;
    f.body = body;
    for (const datakit::ActorMotionDesc& m : motions)
        f.motions.push_back(datakit::Actor_WriteMotion(m));
    return ReadTemplate(datakit::Actor_WriteFile(f));
}

} // namespace actortest
