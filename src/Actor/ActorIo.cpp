/*
 * Reads bounded text lines and little-endian numbers from a veVFile and reports failure by
 * returning 0. ReadI32 and ReadF32 go through ReadU32, which joins single bytes, so the host's
 * byte order does not matter. BytesLeft ties the rest together: the line readers use it to tell a
 * last line without a line feed from a cut one, and CountFits uses it to bound a record count
 * before anything is allocated for it.
 */
#include "Actor/ActorIo.h"

#include "Base/Text.h"
#include "Vfs/Vfs.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace veActorIo {

int ReadLine(veVFile* file, char* buffer, uint32_t size)
{
    if (!file || !buffer || size < 2)
        return 0;
    buffer[0] = '\0';
    if (!veVfs_GetS(file, size, buffer))
        return 0;
    const size_t len = std::strlen(buffer);
    if (len > 0 && buffer[len - 1] == '\n')
        return 1;
    // No line end: only the file's last line may lack one.
    return BytesLeft(file) == 0 ? 1 : 0;
}

int ReadLineHead(veVFile* file, char* buffer, uint32_t size, int* cut)
{
    *cut = 0;
    if (!file || !buffer || size < 2)
        return 0;
    buffer[0] = '\0';
    if (!veVfs_GetS(file, size, buffer))
        return 0;
    size_t len = std::strlen(buffer);
    if ((len > 0 && buffer[len - 1] == '\n') || BytesLeft(file) == 0)
        return 1;
    *cut = 1;
    char tail[256];
    // Reads the rest of the line in pieces of up to 255 characters and drops them, so the next
    // read starts on a new line.
    do {
        // A disk file keeps back a last line without a line end; the tail
        // then ends with the file.
        if (!veVfs_GetS(file, sizeof tail, tail))
            break;
        len = std::strlen(tail);
    } while (!(len > 0 && tail[len - 1] == '\n') && BytesLeft(file) > 0);
    return 1;
}

int ReadBytes(veVFile* file, void* out, uint32_t count)
{
    return file && veVfs_Read(file, count, out) ? 1 : 0;
}

int ReadU32(veVFile* file, uint32_t* value)
{
    uint8_t b[4];
    if (!ReadBytes(file, b, 4))
        return 0;
    *value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
             (static_cast<uint32_t>(b[3]) << 24);
    return 1;
}

int ReadI32(veVFile* file, int32_t* value)
{
    uint32_t u = 0;
    if (!ReadU32(file, &u))
        return 0;
    *value = static_cast<int32_t>(u);
    return 1;
}

int ReadI16(veVFile* file, int16_t* value)
{
    // The cast brings back the sign: bytes FE FF join to 65534, which becomes -2.
    uint8_t b[2];
    if (!ReadBytes(file, b, 2))
        return 0;
    *value = static_cast<int16_t>(b[0] | (b[1] << 8));
    return 1;
}

int ReadF32(veVFile* file, float* value)
{
    uint32_t u = 0;
    if (!ReadU32(file, &u))
        return 0;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(value, &u, 4);
    return 1;
}

uint64_t BytesLeft(veVFile* file)
{
    uint32_t pos = 0, size = 0;
    // A position past the end counts as nothing left, since the unsigned subtraction below would
    // wrap round to a huge number.
    if (!file || !veVfs_Tell(file, &pos) || !veVfs_Size(file, &size) || pos > size)
        return 0;
    return size - pos;
}

int CountFits(veVFile* file, int64_t count, uint64_t recordSize)
{
    if (count < 0)
        return 0;
    if (recordSize == 0 || count == 0)
        return 1;
    // Dividing avoids the overflow that count * recordSize could have. With 10 bytes left and
    // records of 4, two fit and three do not.
    return static_cast<uint64_t>(count) <= BytesLeft(file) / recordSize ? 1 : 0;
}

int ParseVersion(const char* text, int32_t* version)
{
    unsigned major = 0, minor = 0;
    if (!text || std::sscanf(text, "%X.%X", &major, &minor) != 2)
        return 0;
    // Only a handful of small versions exist; anything huge is simply unknown.
    const uint64_t v = static_cast<uint64_t>(major) * 256u + minor;
    *version = v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(v);
    return 1;
}

const char* AfterKeyword(const char* line, const char* keyword)
{
    if (!line || !keyword || !veStr_IStartsWith(line, keyword))
        return nullptr;
    return line + std::strlen(keyword);
}

void StripLineEnd(char* text)
{
    size_t len = std::strlen(text);
    if (len > 0 && text[len - 1] == '\n')
        text[--len] = '\0';
    if (len > 0 && text[len - 1] == '\r')
        text[--len] = '\0';
}

int IsFinite(float value)
{
    return std::isfinite(value) ? 1 : 0;
}

} // namespace veActorIo
