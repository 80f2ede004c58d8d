/*
 * Turns plain descriptions of actors into the bytes of their files. Small helpers append
 * little-endian numbers or format text. The key writers use them, path writing wraps the keys, and
 * motion writing joins paths with events and names. Geometry is written on its own, then packed
 * with its bitmaps into a body collection, which becomes one file inside the outer actor
 * collection. Each writer returns a fresh buffer that its caller appends whole, so no state is
 * shared, and the order of the appends is the file layout. Input is not checked.
 */
#include "datakit/ActorWriter.h"

#include "datakit/Collection.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace datakit {

namespace {

// Little-endian appends.
struct Out {
    // A reference, so the buffer must outlive this object. Nothing else may append to it between
    // two calls if the layout is to hold.
    ActorBytes& b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) { u8(static_cast<uint8_t>(v)); u8(static_cast<uint8_t>(v >> 8)); }
    void u32(uint32_t v) { u16(static_cast<uint16_t>(v)); u16(static_cast<uint16_t>(v >> 16)); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    // Keeps the low 16 bits, so a parent of -1 becomes the bytes FF FF. Counts and indices written
    // through here must fit in 16 bits.
    void i16(int v) { u16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
    // Copies the bit pattern, not the numeric value: 1.0f becomes the bytes 00 00 80 3F.
    void f32(float f) { uint32_t u; std::memcpy(&u, &f, 4); u32(u); }
    void bytes(const void* p, size_t n) { const uint8_t* s = static_cast<const uint8_t*>(p); b.insert(b.end(), s, s + n); }
    void text(const std::string& s) { bytes(s.data(), s.size()); }
    void append(const ActorBytes& more) { b.insert(b.end(), more.begin(), more.end()); }
};

// Floats in text forms are written to round-trip exactly, so that the text
// and binary forms of one set of keys read to the same values.
std::string F(float v)
{
    char buf[32];
    // Nine significant digits are enough to tell any two floats apart; with fewer, neighbouring
    // values could read back as the same number. 0.1f becomes "0.100000001".
    std::snprintf(buf, sizeof(buf), "%.9g", static_cast<double>(v));
    return buf;
}

// Joins the values with single spaces and ends the line. There is no leading space, so a caller
// that puts a tag in front gets it glued to the first number.
std::string Line(std::initializer_list<float> values)
{
    std::string s;
    for (float v : values) {
        if (!s.empty())
            s += ' ';
        s += F(v);
    }
    return s + "\n";
}

// Only the first two times are looked at, so a regular channel must have equally spaced keys: 0,
// 0.5, 1 gives 0.5, and a later uneven key would lose its own time. With fewer than two keys the
// step is 0.
float Step(const std::vector<float>& times)
{
    return times.size() > 1 ? times[1] - times[0] : 0.0f;
}

template <typename Key>
std::vector<float> Times(const std::vector<Key>& keys)
{
    std::vector<float> t;
    for (const Key& k : keys)
        t.push_back(k.time);
    return t;
}

// The angle of a key that turns about the channel's axis.
float AngleOf(const ActorQuatKey& k, const float axis[3])
{
    // The vector part of a unit quaternion is the axis times the sine of half the angle, so its
    // dot product with a unit axis gives that sine, sign included. For a quarter turn about z, w
    // and z are both about 0.7071, atan2 gives pi/4, and the result is pi/2 radians. An axis of
    // another length would skew the angle.
    const float s = k.x * axis[0] + k.y * axis[1] + k.z * axis[2];
    return 2.0f * std::atan2(s, k.w);
}

// Builds one binary key block: size, flags, key count, then the times together, followed by the
// key data together. The caller passes times, values and angles in the same key order, since
// nothing else ties them to each other. Only one of values and angles is written, depending on
// axisAngle.
ActorBytes Block(bool rotation, int interpolation, bool looped, bool regular, bool axisAngle, const float axis[3],
                 const std::vector<float>& times, const std::vector<std::vector<float>>& values, const std::vector<float>& angles)
{
    ActorBytes body;
    Out o{body};
    // Bit 0 is looped, bit 8 axis and angle, bit 9 regular, and bits 16 to 23 hold the
    // interpolation. A looped slerp channel with plain keys gives 0x00010001.
    uint32_t flags = static_cast<uint32_t>(interpolation & 0xFF) << 16;
    if (looped)
        flags |= 1u;
    if (rotation && axisAngle)
        flags |= 1u << 8;
    if (regular)
        flags |= 1u << 9;
    o.u32(flags);
    o.i32(static_cast<int32_t>(times.size()));
    // A regular block stores two floats, start and step, in place of one time per key.
    if (regular) {
        o.f32(times.empty() ? 0.0f : times[0]);
        o.f32(Step(times));
    } else {
        for (float t : times)
            o.f32(t);
    }
    if (rotation && axisAngle) {
        o.f32(axis[0]);
        o.f32(axis[1]);
        o.f32(axis[2]);
        for (float a : angles)
            o.f32(a);
    } else {
        for (const std::vector<float>& v : values)
            for (float f : v)
                o.f32(f);
    }
    ActorBytes out;
    Out w{out};
    // The size leaves out its own four bytes. The body is built first because its length is not
    // known until the keys are written. One plain rotation key gives 4 + 4 + 4 + 16 = 28.
    w.i32(static_cast<int32_t>(body.size()));
    w.append(body);
    return out;
}

// Maps the channel's 0, 1, 2 to the numbers of the 0.F0 text form, which differ by channel:
// rotation gives 0, 2, 3 and translation gives 0, 1, 7. Values other than 0 and 1 are treated like
// 2.
int OldInterpolationValue(bool rotation, int interpolation)
{
    if (rotation)
        return interpolation == 0 ? 0 : (interpolation == 1 ? 2 : 3);
    return interpolation == 0 ? 0 : (interpolation == 1 ? 1 : 7);
}

// Keys go out as full quaternions with their own times; the regular and axisAngle settings have no
// effect in this form. Start and end come from the first and last key, so the keys must be in time
// order.
std::string OldRotationChannel(const ActorRotationChannel& c)
{
    std::string s = "CHNL0.F0\n";
    s += "InterpolationType " + std::to_string(OldInterpolationValue(true, c.interpolation)) + "\n";
    s += "StartTime " + F(c.keys.empty() ? 0.0f : c.keys.front().time) + "\n";
    s += "EndTime " + F(c.keys.empty() ? 0.0f : c.keys.back().time) + "\n";
    s += "KeyList " + std::to_string(c.keys.size()) + "\n";
    const char* tag = c.interpolation == 0 ? "QKFL" : (c.interpolation == 1 ? "QKFS" : "QKFQ");
    for (const ActorQuatKey& k : c.keys) {
        s += F(k.time) + " \n";
        s += tag;
        // The squad form has eight numbers per key, so the quaternion is written twice; the other
        // two tags take four.
        if (c.interpolation == 2)
            s += Line({k.w, k.x, k.y, k.z, k.w, k.x, k.y, k.z});
        else
            s += Line({k.w, k.x, k.y, k.z});
    }
    return s;
}

// Both Hermite kinds share the tag VKFH and nine numbers per key; only the InterpolationType line,
// 1 or 7, tells them apart.
std::string OldTranslationChannel(const ActorTranslationChannel& c)
{
    std::string s = "CHNL0.F0\n";
    s += "InterpolationType " + std::to_string(OldInterpolationValue(false, c.interpolation)) + "\n";
    s += "StartTime " + F(c.keys.empty() ? 0.0f : c.keys.front().time) + "\n";
    s += "EndTime " + F(c.keys.empty() ? 0.0f : c.keys.back().time) + "\n";
    s += "KeyList " + std::to_string(c.keys.size()) + "\n";
    for (const ActorVecKey& k : c.keys) {
        s += F(k.time) + " \n";
        if (c.interpolation == 0) {
            s += "VKFL" + Line({k.x, k.y, k.z});
        } else {
            // Tangents are recomputed when the path is prepared.
            s += "VKFH" + Line({k.x, k.y, k.z, 0, 0, 0, 0, 0, 0});
        }
    }
    return s;
}

void WriteStringTable(Out& o, const std::vector<std::string>& strings)
{
    // Offsets count from the start of the table, so the first string lies just past the offsets,
    // four bytes for each string. For "ab" and "c" the offsets are 8 and 11, the 11 including the
    // zero that ends "ab".
    uint32_t offset = static_cast<uint32_t>(strings.size()) * 4;
    for (const std::string& s : strings) {
        o.u32(offset);
        offset += static_cast<uint32_t>(s.size()) + 1;
    }
    for (const std::string& s : strings) {
        o.text(s);
        o.u8(0);
    }
}

} // namespace

ActorBytes Actor_WriteRotationKeys(const ActorRotationChannel& c, bool looped, ActorForm form)
{
    const std::vector<float> times = Times(c.keys);
    if (form == ActorForm::Binary) {
        std::vector<std::vector<float>> values;
        std::vector<float> angles;
        for (const ActorQuatKey& k : c.keys) {
            values.push_back({k.w, k.x, k.y, k.z});
            angles.push_back(AngleOf(k, c.axis));
        }
        return Block(true, c.interpolation, looped, c.regular, c.axisAngle, c.axis, times, values, angles);
    }
    // These text flags are numbered differently from the binary ones: 1 is axis and angle, 2 is
    // regular, and both together give 3. Looping and interpolation are separate numbers on the
    // same line.
    const int flags = (c.axisAngle ? 1 : 0) | (c.regular ? 2 : 0);
    std::string s = "Keys " + std::to_string(c.keys.size()) + " " + std::to_string(c.interpolation) + " " +
                    std::to_string(flags) + " " + (looped ? "1" : "0") + "\n";
    if (c.regular)
        s += Line({times.empty() ? 0.0f : times[0], Step(times)});
    if (c.axisAngle)
        s += Line({c.axis[0], c.axis[1], c.axis[2]});
    for (const ActorQuatKey& k : c.keys) {
        // A regular channel leaves the time out of each line, as the start and step above already
        // give it. The line thus has one, two, four or five numbers, and a reader needs the flags
        // to know which.
        if (c.axisAngle)
            s += c.regular ? Line({AngleOf(k, c.axis)}) : Line({k.time, AngleOf(k, c.axis)});
        else
            s += c.regular ? Line({k.w, k.x, k.y, k.z}) : Line({k.time, k.w, k.x, k.y, k.z});
    }
    return ActorBytes(s.begin(), s.end());
}

ActorBytes Actor_WriteTranslationKeys(const ActorTranslationChannel& c, bool looped, ActorForm form)
{
    const std::vector<float> times = Times(c.keys);
    if (form == ActorForm::Binary) {
        std::vector<std::vector<float>> values;
        for (const ActorVecKey& k : c.keys)
            values.push_back({k.x, k.y, k.z});
        const float axis[3] = {0, 0, 0};
        return Block(false, c.interpolation, looped, c.regular, false, axis, times, values, {});
    }
    const int flags = c.regular ? 2 : 0;
    std::string s = "Keys " + std::to_string(c.keys.size()) + " " + std::to_string(c.interpolation) + " " +
                    std::to_string(flags) + " " + (looped ? "1" : "0") + "\n";
    if (c.regular)
        s += Line({times.empty() ? 0.0f : times[0], Step(times)});
    for (const ActorVecKey& k : c.keys)
        s += c.regular ? Line({k.x, k.y, k.z}) : Line({k.time, k.x, k.y, k.z});
    return ActorBytes(s.begin(), s.end());
}

ActorBytes Actor_WritePath(const ActorPathDesc& p, ActorPathForm form)
{
    ActorBytes out;
    Out o{out};
    // A channel without keys counts as absent: its flag is 0 and no block follows.
    const bool hasRotation = !p.rotation.keys.empty();
    const bool hasTranslation = !p.translation.keys.empty();
    switch (form) {
    case ActorPathForm::Binary: {
        uint32_t word = 0x1001u << 16;
        // Bits 0 and 1 tell which channels follow, bits 2 to 8 hold the rotation interpolation and
        // bits 9 to 15 the translation's. With both channels present, slerp and linear, the low
        // half is 1 + 2 + 4 = 7 and the word is 0x10010007.
        word |= (hasRotation ? 1u : 0u) | (hasTranslation ? 2u : 0u);
        word |= static_cast<uint32_t>(p.rotation.interpolation & 0x7F) << 2;
        word |= static_cast<uint32_t>(p.translation.interpolation & 0x7F) << 9;
        o.u32(word);
        // Translation comes before rotation here, the reverse of the text forms. The flags do not
        // record the order, so it must stay.
        if (hasTranslation)
            o.append(Actor_WriteTranslationKeys(p.translation, p.looped, ActorForm::Binary));
        if (hasRotation)
            o.append(Actor_WriteRotationKeys(p.rotation, p.looped, ActorForm::Binary));
        break;
    }
    case ActorPathForm::Text0F1:
    case ActorPathForm::Text0F2: {
        const bool two = form == ActorPathForm::Text0F2;
        o.text(two ? "PATH0.F2\n" : "PATH0.F1\n");
        // The 0.F2 form adds the interpolation after the flag, even when the channel is absent;
        // that is its only difference from 0.F1 besides the first line.
        o.text(std::string("Rotation ") + (hasRotation ? "1" : "0") +
               (two ? " " + std::to_string(p.rotation.interpolation) : std::string()) + "\n");
        if (hasRotation)
            o.append(Actor_WriteRotationKeys(p.rotation, p.looped, ActorForm::Text));
        o.text(std::string("Translation ") + (hasTranslation ? "1" : "0") +
               (two ? " " + std::to_string(p.translation.interpolation) : std::string()) + "\n");
        if (hasTranslation)
            o.append(Actor_WriteTranslationKeys(p.translation, p.looped, ActorForm::Text));
        break;
    }
    case ActorPathForm::Text0F0: {
        o.text("PATH0.F0\n");
        // Looping is stated once for the whole path here; the other forms repeat it in each key
        // block.
        o.text(std::string("Looped ") + (p.looped ? "1" : "0") + "\n");
        o.text(std::string("Rotation ") + (hasRotation ? "1" : "0") + "\n");
        if (hasRotation)
            o.text(OldRotationChannel(p.rotation));
        o.text(std::string("Translation ") + (hasTranslation ? "1" : "0") + "\n");
        if (hasTranslation)
            o.text(OldTranslationChannel(p.translation));
        break;
    }
    }
    return out;
}

ActorBytes Actor_WriteStrings(const std::vector<std::string>& strings, ActorForm form)
{
    ActorBytes out;
    Out o{out};
    if (form == ActorForm::Binary) {
        o.text("SBKB");
        // Must match what WriteStringTable appends: an offset, the text and a closing zero per
        // string. "ab" and "c" give 7 + 6 = 13. The tag, count and size itself are not included.
        uint32_t size = 0;
        for (const std::string& s : strings)
            size += 4 + static_cast<uint32_t>(s.size()) + 1;
        o.i32(static_cast<int32_t>(strings.size()));
        o.u32(size);
        WriteStringTable(o, strings);
        return out;
    }
    o.text("SBLK0.F0\nStrings " + std::to_string(strings.size()) + "\n");
    // Each string ends at its line break, so one that contains a line break would spread over two
    // lines and upset the count.
    for (const std::string& s : strings)
        o.text(s + "\n");
    return out;
}

ActorBytes Actor_WriteEvents(const std::vector<ActorEvent>& events, ActorForm form)
{
    ActorBytes out;
    Out o{out};
    std::vector<int32_t> offsets;
    std::string data;
    for (const ActorEvent& e : events) {
        // The offset is taken before the text is added, so it points at the event's first
        // character. Events "a" and "bc" get offsets 0 and 2 and a data size of 5, closing zeros
        // included. Equal texts are stored again, not shared.
        offsets.push_back(static_cast<int32_t>(data.size()));
        data += e.text;
        data.push_back('\0');
    }
    if (form == ActorForm::Binary) {
        o.text("TKEB");
        o.i32(0xF0);
        o.i32(static_cast<int32_t>(data.size()));
        o.text(data);
        o.i32(static_cast<int32_t>(events.size()));
        o.i32(8);
        for (size_t i = 0; i < events.size(); ++i) {
            o.f32(events[i].time);
            o.i32(offsets[i]);
        }
        return out;
    }
    o.text("TKEV0.F0\nDataSize " + std::to_string(data.size()) + "\nTimeKeys " + std::to_string(events.size()) + "\n");
    for (size_t i = 0; i < events.size(); ++i) {
        // The text form keeps the offsets and data size of the binary layout, although the texts
        // themselves stand on lines of their own.
        o.text(F(events[i].time) + " " + std::to_string(offsets[i]) + "\n");
        o.text(events[i].text + "\n");
    }
    return out;
}

// Depends on the order of the names but not on the order of letters within one. For "ab" and "c":
// 3 * (0 + 195) = 585, then 3 * (585 + 99) = 2052. An empty list gives 0.
int32_t Actor_NameChecksum(const std::vector<std::string>& names)
{
    uint32_t c = 0;
    for (const std::string& s : names) {
        uint32_t sum = 0;
        // The cast to signed char makes the result the same whether or not plain char is signed:
        // byte 0xE9 adds -23. The unsigned sum wraps on overflow, where a signed one would be
        // undefined.
        for (char ch : s)
            sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch)));
        c = 3u * (c + sum);
    }
    return static_cast<int32_t>(c);
}

// The forms are chosen separately, so a binary motion can hold text events, names or paths. The
// path count comes from paths and the checksum from jointNames; the two lists should have one
// entry each per joint, in the same order, and this is not checked.
ActorBytes Actor_WriteMotion(const ActorMotionDesc& m, const ActorMotionForms& forms)
{
    ActorBytes out;
    Out o{out};
    const bool hasEvents = !m.events.empty();
    const bool hasNames = !m.jointNames.empty();
    const int32_t checksum = Actor_NameChecksum(m.jointNames);
    if (forms.motion == ActorForm::Binary) {
        o.text("MTNB");
        o.i32(0xF0);
        const uint32_t nameLength = m.name.empty() ? 0 : static_cast<uint32_t>(m.name.size()) + 1;
        // The length includes the closing zero, or is 0 without a name. It shares the word with
        // the flag in bit 16, so it must stay below 65536. "run" with kept names gives 0x02010004.
        o.u32(nameLength | (m.keepsNames ? 1u << 16 : 0u) | (2u << 24));
        if (nameLength) {
            o.text(m.name);
            o.u8(0);
        }
        o.i32(static_cast<int32_t>(m.paths.size()));
        o.i32(checksum);
        o.u32((hasEvents ? 1u : 0u) | (hasNames ? 2u : 0u));
        if (hasEvents)
            o.append(Actor_WriteEvents(m.events, forms.events));
        if (hasNames)
            o.append(Actor_WriteStrings(m.jointNames, forms.strings));
    } else {
        o.text("MOTN0.F0\n");
        if (!m.name.empty())
            o.text("NameID " + m.name + "\n");
        o.text(std::string("MaintainNames ") + (m.keepsNames ? "1" : "0") + "\n");
        o.text("PathCount " + std::to_string(m.paths.size()) + "\n");
        o.text("NameChecksum " + std::to_string(checksum) + "\n");
        o.text(std::string("Events ") + (hasEvents ? "1" : "0") + "\n");
        if (hasEvents)
            o.append(Actor_WriteEvents(m.events, forms.events));
        o.text(std::string("NameArray ") + (hasNames ? "1" : "0") + "\n");
        if (hasNames)
            o.append(Actor_WriteStrings(m.jointNames, forms.strings));
        o.text("PathArray " + std::to_string(m.paths.size()) + "\n");
    }
    for (const ActorPathDesc& p : m.paths)
        o.append(Actor_WritePath(p, forms.paths));
    return out;
}

// Counts come before their records, and names follow as one string block after all bones or all
// materials. The names are therefore gathered while the records are written, which keeps both in
// the same order.
ActorBytes Actor_WriteGeometry(const ActorBodyDesc& b)
{
    ActorBytes out;
    Out o{out};
    o.text("BOD^");
    o.i32(0xF1);
    for (float f : b.boxMin)
        o.f32(f);
    for (float f : b.boxMax)
        o.f32(f);
    o.i16(static_cast<int>(b.vertices.size()));
    for (const ActorVertex& v : b.vertices) {
        o.f32(v.x);
        o.f32(v.y);
        o.f32(v.z);
        o.f32(v.u);
        o.f32(v.v);
        // The flag byte and the zero byte after it fill two bytes, making a vertex 24 bytes long;
        // a normal has the same tail and takes 16.
        o.u8(v.transform ? 1 : 0);
        o.u8(0);
        o.i16(v.bone);
    }
    o.i16(static_cast<int>(b.normals.size()));
    for (const ActorNormal& n : b.normals) {
        o.f32(n.x);
        o.f32(n.y);
        o.f32(n.z);
        o.u8(n.transform ? 1 : 0);
        o.u8(0);
        o.i16(n.bone);
    }
    o.i16(static_cast<int>(b.bones.size()));
    std::vector<std::string> boneNames;
    for (const ActorBone& bone : b.bones) {
        for (float f : bone.boxMin)
            o.f32(f);
        for (float f : bone.boxMax)
            o.f32(f);
        for (float f : bone.attachment)
            o.f32(f);
        o.i16(bone.parent);
        o.i16(0);
        boneNames.push_back(bone.name);
    }
    o.append(Actor_WriteStrings(boneNames, b.nameForm));
    o.i16(static_cast<int>(b.materials.size()));
    std::vector<std::string> materialNames;
    for (const ActorMaterial& m : b.materials) {
        // A nonzero bitmapWord is written as given, whether or not there is a file; otherwise the
        // word is 1 with a file and 0 without.
        o.u32(m.bitmapWord ? m.bitmapWord : (m.bitmapFile.empty() ? 0u : 1u));
        o.f32(m.r);
        o.f32(m.g);
        o.f32(m.b);
        materialNames.push_back(m.name);
    }
    o.append(Actor_WriteStrings(materialNames, b.nameForm));
    // Level and face counts take 32 bits, unlike the 16-bit counts above. Each face is 14 bytes:
    // three vertex indices, three normal indices and the material.
    o.i32(static_cast<int32_t>(b.levels.size()));
    for (const std::vector<ActorFace>& level : b.levels) {
        o.i32(static_cast<int32_t>(level.size()));
        for (const ActorFace& f : level) {
            for (int c = 0; c < 3; ++c)
                o.i16(f.vertex[c]);
            for (int c = 0; c < 3; ++c)
                o.i16(f.normal[c]);
            o.i16(f.material);
        }
    }
    return out;
}

ActorBytes Actor_WriteBody(const ActorBodyDesc& b)
{
    std::vector<DatakitEntry> entries = {Datakit_File("Geometry", Actor_WriteGeometry(b)), Datakit_Folder("Bitmaps")};
    for (size_t i = 0; i < b.materials.size(); ++i)
        if (!b.materials[i].bitmapFile.empty())
            entries.push_back(Datakit_File("Bitmaps\\" + std::to_string(i), b.materials[i].bitmapFile));
    ActorBytes out;
    Datakit_BuildCollection(entries, nullptr, 0, out);
    return out;
}

ActorBytes Actor_WriteHeader(const ActorFileDesc& f)
{
    ActorBytes out;
    Out o{out};
    o.text("ACTR");
    o.i32(f.version);
    o.i32(f.hasBody ? 1 : 0);
    // kFromList lies outside the 32-bit range, so it cannot clash with a count a caller wants
    // written, -1 included.
    o.i32(f.motionCountField == kFromList ? static_cast<int32_t>(f.motions.size()) : static_cast<int32_t>(f.motionCountField));
    return out;
}

// The body is a complete collection stored as a single file inside this one, and motions are bytes
// already written, copied in list order. Without motionsDirectory the motions are left out, but
// the header's count is still worked out as before.
ActorBytes Actor_WriteFile(const ActorFileDesc& f)
{
    std::vector<DatakitEntry> entries = {Datakit_File("Header", Actor_WriteHeader(f))};
    if (f.hasBody)
        entries.push_back(Datakit_File("Body", Actor_WriteBody(f.body)));
    if (f.motionsDirectory) {
        entries.push_back(Datakit_Folder("Motions"));
        for (size_t i = 0; i < f.motions.size(); ++i)
            entries.push_back(Datakit_File("Motions\\" + std::to_string(i), f.motions[i]));
    }
    ActorBytes out;
    Datakit_BuildCollection(entries, nullptr, 0, out);
    return out;
}

} // namespace datakit
