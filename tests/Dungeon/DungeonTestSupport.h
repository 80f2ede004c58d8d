#pragma once
// What the generator's tests share: a scratch folder entered for the test,
// the generator's module reset with a fixed seed, and a reader of the .map
// text that gives back its entities and brushes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Dungeon/Mazmorra.h"

namespace dungeontest {

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Face {
    double p[3][3];
    std::string texture;
    int offsets[2];
};
struct Brush {
    std::vector<Face> faces;
};
struct Entity {
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<Brush> brushes;
    std::string Value(const std::string& key) const
    {
        for (const auto& kv : keys)
            if (kv.first == key)
                return kv.second;
        return "";
    }
    bool Has(const std::string& key) const
    {
        for (const auto& kv : keys)
            if (kv.first == key)
                return true;
        return false;
    }
};

// Reads a .map text; a line that is not of the format fails the test and
// gives what was read so far. Every line must end in CR LF.
inline std::vector<Entity> ParseMap(const std::string& text)
{
    std::vector<Entity> out;
    size_t at = 0;
    int depth = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF at byte " << at;
            return out;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line == "{") {
            if (depth == 0)
                out.emplace_back();
            else if (depth == 1)
                out.back().brushes.emplace_back();
            else {
                ADD_FAILURE() << "brace nested too deep";
                return out;
            }
            ++depth;
        } else if (line == "}") {
            if (depth == 0) {
                ADD_FAILURE() << "unmatched }";
                return out;
            }
            --depth;
        } else if (depth == 1 && !line.empty() && line[0] == '"') {
            const size_t k = line.find('"', 1);
            const size_t v = line.find('"', k + 1);
            const size_t ve = line.rfind('"');
            if (k == std::string::npos || v != k + 2 || ve <= v || line[k + 1] != ' ') {
                ADD_FAILURE() << "bad key line: " << line;
                return out;
            }
            out.back().keys.emplace_back(line.substr(1, k - 1), line.substr(v + 1, ve - v - 1));
        } else if (depth == 2) {
            Face f {};
            char tex[64];
            int rot = -1;
            double sx = 0, sy = 0;
            const int n = std::sscanf(line.c_str(),
                                      "( %lf %lf %lf ) ( %lf %lf %lf ) ( %lf %lf %lf ) %63s %d %d %d %lf %lf",
                                      &f.p[0][0], &f.p[0][1], &f.p[0][2], &f.p[1][0], &f.p[1][1], &f.p[1][2],
                                      &f.p[2][0], &f.p[2][1], &f.p[2][2], tex, &f.offsets[0], &f.offsets[1], &rot,
                                      &sx, &sy);
            if (n != 15 || rot != 0 || sx != 1.0 || sy != 1.0 || line.find(") " + std::string(tex)) == std::string::npos ||
                line.substr(line.size() - 17) != "1.000000 1.000000") {
                ADD_FAILURE() << "bad face line: " << line;
                return out;
            }
            f.texture = tex;
            out.back().brushes.back().faces.push_back(f);
        } else {
            ADD_FAILURE() << "unexpected line: " << line;
            return out;
        }
    }
    EXPECT_EQ(depth, 0) << "unclosed brace";
    return out;
}

// The plane of a face with its normal pointing out of the brush, taken as
// the level compiler takes it: (p0 - p1) x (p2 - p1).
inline void FacePlane(const Face& f, double n[3], double* d)
{
    const double a[3] = {f.p[0][0] - f.p[1][0], f.p[0][1] - f.p[1][1], f.p[0][2] - f.p[1][2]};
    const double b[3] = {f.p[2][0] - f.p[1][0], f.p[2][1] - f.p[1][1], f.p[2][2] - f.p[1][2]};
    n[0] = a[1] * b[2] - a[2] * b[1];
    n[1] = a[2] * b[0] - a[0] * b[2];
    n[2] = a[0] * b[1] - a[1] * b[0];
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 0)
        for (int i = 0; i < 3; ++i)
            n[i] /= len;
    *d = n[0] * f.p[1][0] + n[1] * f.p[1][1] + n[2] * f.p[1][2];
}

// An empty text when the brush is a closed convex box: six faces whose
// planes face out along +-x, +-y, +-z once each, bounding a volume with
// every face's points on the box and a texture on every face.
inline std::string CheckBoxBrush(const Brush& b)
{
    if (b.faces.size() != 6)
        return "brush of " + std::to_string(b.faces.size()) + " faces";
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (const Face& f : b.faces)
        for (const auto& p : f.p)
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], p[i]);
                hi[i] = std::max(hi[i], p[i]);
            }
    for (int i = 0; i < 3; ++i)
        if (!(hi[i] > lo[i]))
            return "flat brush";
    int seen[6] = {};
    for (const Face& f : b.faces) {
        if (f.texture.empty())
            return "face without texture";
        double n[3], d;
        FacePlane(f, n, &d);
        int axis = -1;
        for (int i = 0; i < 3; ++i)
            if (std::fabs(std::fabs(n[i]) - 1.0) < 1e-9)
                axis = i;
        if (axis < 0)
            return "face not along an axis";
        const int positive = n[axis] > 0;
        ++seen[axis * 2 + positive];
        const double want = positive ? hi[axis] : -lo[axis];
        if (std::fabs(d - want) > 1e-6)
            return "face plane not on the box's outside";
    }
    for (int s : seen)
        if (s != 1)
            return "faces do not close the box";
    return "";
}

// Enters a scratch folder for the test and resets the generator's module
// with a fixed seed; leaves and removes it afterwards.
class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        char pattern[] = "/tmp/zv_dungeon_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
        Mazmorra_Module = MazmorraModule {};
        Mazmorra_Module.seedFixed = 1;
        Mazmorra_Module.seed = 12345;
        state = std::make_unique<MazmorraState>();
    }
    void TearDown() override
    {
        Mazmorra_Module = MazmorraModule {};
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void Ini(const std::string& lines) { WriteText("mazmorra.ini", "[mazmorra]\r\n" + lines); }
    void DungeonMap(const std::string& text) { WriteText("vaultsmith/dungeon.txt", text); }
    std::string MapText() const { return ReadText("levels/mazmorra.map"); }

    std::unique_ptr<MazmorraState> state;

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

} // namespace dungeontest
