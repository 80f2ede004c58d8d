#pragma once
// A writer of collection files ("VF00", "CF00" when scrambled, directory
// "DT01") built from a list of files and folders, independent of the
// engine's own writer so that tests check one against the other.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct DatakitEntry {
    std::string path;              // below the root, "\"-separated, Windows-1252
    std::vector<uint8_t> data;     // empty for a directory
    bool directory = false;
    uint64_t time = 0;
    uint32_t attributes = 0;       // bit 0 read-only; bit 1 is added for directories
    std::vector<uint8_t> hints;
};

inline DatakitEntry Datakit_File(const std::string& path, std::vector<uint8_t> data)
{
    DatakitEntry e;
    e.path = path;
    e.data = std::move(data);
    return e;
}
inline DatakitEntry Datakit_Folder(const std::string& path)
{
    DatakitEntry e;
    e.path = path;
    e.directory = true;
    return e;
}

// The key's scramble byte: bit i is the lowest bit of the key's character i
// (the first 8 characters; none gives 0).
uint8_t Datakit_ScrambleByte(const char* key);

// Builds a collection meant to start at position base of its parent. Entries
// are created in order, and a folder a path needs but the list lacks is
// created before it. Returns false for an empty component, a name given twice
// (without regard to ASCII case) or a collection over 2 GB.
bool Datakit_BuildCollection(const std::vector<DatakitEntry>& entries, const char* key, uint32_t base, std::vector<uint8_t>& out);

// Lists a host folder recursively: folders before their contents, names
// sorted, converted to Windows-1252.
bool Datakit_ReadFolder(const std::string& hostDir, std::vector<DatakitEntry>& out);
// Writes the entries below a host folder (created as needed).
bool Datakit_WriteFolder(const std::string& hostDir, const std::vector<DatakitEntry>& entries);
bool Datakit_WriteFile(const std::string& hostPath, const std::vector<uint8_t>& bytes);
bool Datakit_ReadFile(const std::string& hostPath, std::vector<uint8_t>& bytes);
