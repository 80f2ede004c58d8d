#pragma once
// The one bounded reader for binary data: a span and a cursor. Every read
// checks the bytes that remain and fails instead of reading past the end;
// once a read fails the reader stays failed, so a loader may read a record
// field by field and test ok() once. Values are little-endian on disk and on
// the wire.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct veReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool failed = false;

    veReader() = default;
    veReader(const void* d, size_t n) : data(static_cast<const uint8_t*>(d)), size(n) {}

    bool ok() const { return !failed; }
    size_t remaining() const { return failed ? 0 : size - pos; }
    // True when count records of recordSize bytes fit in what remains;
    // guards a count read from the input before anything is allocated.
    bool fits(uint64_t count, uint64_t recordSize) const
    {
        if (failed)
            return false;
        if (recordSize == 0)
            return true;
        return count <= remaining() / recordSize;
    }

    bool bytes(void* out, size_t n)
    {
        if (failed || n > size - pos) {
            failed = true;
            return false;
        }
        if (n)
            std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    bool skip(size_t n)
    {
        if (failed || n > size - pos) {
            failed = true;
            return false;
        }
        pos += n;
        return true;
    }
    // Moves the cursor to an absolute offset within the span.
    bool seek(size_t offset)
    {
        if (failed || offset > size) {
            failed = true;
            return false;
        }
        pos = offset;
        return true;
    }
    // A view of the next n bytes, or null (and failed) when they are not there.
    const uint8_t* view(size_t n)
    {
        if (failed || n > size - pos) {
            failed = true;
            return nullptr;
        }
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    }
    // A reader over the next n bytes; this reader moves past them.
    veReader sub(size_t n)
    {
        const uint8_t* p = view(n);
        veReader r(p, p ? n : 0);
        r.failed = p == nullptr;
        return r;
    }

    uint8_t u8() { uint8_t v = 0; bytes(&v, 1); return v; }
    uint16_t u16() { uint8_t b[2] = {}; bytes(b, 2); return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
    uint32_t u32()
    {
        uint8_t b[4] = {};
        bytes(b, 4);
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    uint64_t u64() { uint64_t lo = u32(); uint64_t hi = u32(); return lo | (hi << 32); }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() { uint32_t u = u32(); float f; std::memcpy(&f, &u, 4); return f; }
};

// The writing twin, over a growing byte buffer owned by the caller's vector-like
// container; used by tools and by the engine's own writers.
template <typename Buffer>
struct veWriter {
    Buffer& out;
    explicit veWriter(Buffer& b) : out(b) {}
    void bytes(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) { u8(static_cast<uint8_t>(v)); u8(static_cast<uint8_t>(v >> 8)); }
    void u32(uint32_t v) { u16(static_cast<uint16_t>(v)); u16(static_cast<uint16_t>(v >> 16)); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float f) { uint32_t u; std::memcpy(&u, &f, 4); u32(u); }
    size_t size() const { return out.size(); }
    // Overwrites a 32-bit value written earlier (a size or count patched later).
    void patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};
