/*
 * Turns a level description into the tables of a VBSP file, writes them out as chunks, and offers
 * helpers that fill descriptions with rooms, lights, movers and sample levels. Compiling cuts the
 * space of each model into box-shaped cells along brush faces, gives the cells their contents and
 * collects the sides where solid meets open as faces. The open cells of model 0 are then grouped
 * into areas, which doors link through portals, and clusters follow from the areas. Trees are
 * numbered locally first, so every index must gain its model's base before it reaches the output
 * tables.
 */
#include "datakit/LevelWriter.h"

#include "Base/Reader.h"
#include "Vfs/Vfs.h"
#include "datakit/ActorWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace datakit {
namespace {

// At a texture scale of 1 a full piece takes 512 / 16 + 1 = 33 texels a side, or 34 when its edges
// fall between multiples of 16.
constexpr float kFacePiece = 512.0f;     // lightmap extent stays within 36 texels
// Sides lying on the border of a region get no faces, so a door whose region ended at its own
// brushes would come out without any.
constexpr float kModelMargin = 8.0f;     // a model's cell around its brushes
// The one contents bit that closes a cell; a brush with other bits alone, such as 0x20 or 0x30,
// leaves its cells open.
constexpr int32_t kSolid = 1;

// An axis-aligned box with mn <= mx on each axis, which the overlap tests rely on.
struct Box {
    float mn[3];
    float mx[3];
};

// The two corners may come in any order; the smaller coordinate of each axis goes to mn.
Box ToBox(const veVec3& a, const veVec3& b)
{
    return Box{{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}, {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}};
}

// The comparisons are strict, so boxes that merely touch do not overlap: 0..16 and 16..32 fail
// because 16 > 16 is false. Build depends on this to drop brushes that end at a cell's border.
bool Overlaps(const Box& a, const Box& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(a.mn[i] < b.mx[i] && a.mx[i] > b.mn[i]))
            return false;
    return true;
}

// Shared borders count as inside, so a brush contains a cell of exactly its own size.
bool Contains(const Box& outer, const Box& inner)
{
    for (int i = 0; i < 3; ++i)
        if (inner.mn[i] < outer.mn[i] || inner.mx[i] > outer.mx[i])
            return false;
    return true;
}

veVec3 V(float x, float y, float z) { return veVec3{x, y, z}; }

// One brush as the compiler sees it: solid brushes fill cells; splitters
// (doors seen from model 0) only cut cells so door leaves can be told apart.
struct CBrush {
    // Corners already sorted by ToBox, whatever order the level brush gave them in.
    Box box;
    int source;  // index into desc.brushes
    bool splitter;
};

// A cell that no brush face crosses, so each brush covers it wholly or not at all. Build sets the
// box, the links into the tree and the door mark; Run adds contents and brush afterwards, and area
// for model 0 alone.
struct CLeaf {
    Box box;
    int32_t contents = 0;
    int brush = -1;      // a solid brush filling it (for its faces), or -1
    bool door = false;   // inside a door brush (model 0 only)
    int parent = -1;     // local node
    int depth = 0;
    int side[6];         // tightest bounding split per direction (-x,+x,-y,+y,-z,+z): local node or -1
    int area = 0;
};

// A cut across one axis at dist. Its box is the cell clipped to the model's brushes, so it can be
// smaller than the space that its children divide.
struct CNode {
    Box box;
    int axis;
    float dist;
    // Leaf c is stored as -1 - c, so leaf 0 is -1 and leaf 3 is -4. child[0] is the side above the
    // plane, child[1] the side below.
    int child[2];  // local: >= 0 node, < 0 leaf -1-c
    int parent;
    int depth;
};

// One model's cells in local numbers: node 0 is the root, and nodes and leaves each count from 0
// until Run adds the bases.
struct Tree {
    Box region;
    std::vector<CNode> nodes;
    std::vector<CLeaf> leaves;
    int root = 0;  // local child code
};

// Grows one model's tree. The brushes, the tree and the bounds belong to Run and must outlive the
// call to Build.
struct Builder {
    const std::vector<CBrush>* brushes;
    Tree* tree;
    Box tight;  // bounds of the model's brushes, for node boxes

    // Cuts region in two along a brush face and recurses until no face crosses a cell, then
    // returns the code of the node or leaf made. Every cut lies strictly inside its cell and comes
    // from the finite set of brush faces, so the recursion ends. sides holds, for each direction,
    // the node that last bounded the cell, or -1 for the region's own border.
    int Build(const Box& region, std::vector<int>& list, int parent, int depth, const int* sides)
    {
        // Children search only the brushes that reach into this cell, which keeps the lists short
        // further down.
        std::vector<int> here;
        here.reserve(list.size());
        for (int b : list)
            if (Overlaps((*brushes)[b].box, region))
                here.push_back(b);
        // Candidate planes: brush faces strictly inside the cell.
        int bestAxis = -1;
        float bestDist = 0;
        // Starts below any real extent, so the first axis that has a candidate is taken.
        float bestExtent = -1;
        std::vector<float> cands;
        for (int axis = 0; axis < 3; ++axis) {
            cands.clear();
            // A face on the cell's border is left out; cutting there would make an empty child and
            // the same cell again.
            for (int b : here) {
                const Box& bb = (*brushes)[b].box;
                if (bb.mn[axis] > region.mn[axis] && bb.mn[axis] < region.mx[axis])
                    cands.push_back(bb.mn[axis]);
                if (bb.mx[axis] > region.mn[axis] && bb.mx[axis] < region.mx[axis])
                    cands.push_back(bb.mx[axis]);
            }
            if (cands.empty())
                continue;
            float extent = region.mx[axis] - region.mn[axis];
            // The longest axis that a face crosses wins, and on a tie the lower axis number stays.
            if (extent > bestExtent) {
                // Puts the middle candidate in place without sorting the rest. Faces at 160, 32
                // and 96 give index 1, so the cut is at 96 and the brushes fall roughly evenly on
                // both sides.
                std::nth_element(cands.begin(), cands.begin() + cands.size() / 2, cands.end());
                bestExtent = extent;
                bestAxis = axis;
                bestDist = cands[cands.size() / 2];
            }
        }
        // No face crosses the cell, so it becomes a leaf. The sides are copied because the caller
        // reuses its array for the other child.
        if (bestAxis < 0) {
            CLeaf leaf;
            leaf.box = region;
            leaf.parent = parent;
            leaf.depth = depth;
            std::copy(sides, sides + 6, leaf.side);
            // No face inside the cell: every brush here covers all of it.
            for (int b : here)
                if ((*brushes)[b].splitter)
                    leaf.door = true;
            tree->leaves.push_back(leaf);
            // The leaf was just appended, so its number is size - 1; the first leaf returns -1.
            return -1 - static_cast<int>(tree->leaves.size() - 1);
        }
        // The node takes its number before its children exist, so a parent always precedes them
        // and the first call makes node 0.
        int index = static_cast<int>(tree->nodes.size());
        CNode node;
        node.box = region;
        // Clipping to the brush bounds keeps the margin around a model out of its node boxes.
        for (int i = 0; i < 3; ++i) {
            node.box.mn[i] = std::max(region.mn[i], tight.mn[i]);
            node.box.mx[i] = std::min(region.mx[i], tight.mx[i]);
        }
        node.axis = bestAxis;
        node.dist = bestDist;
        node.parent = parent;
        node.depth = depth;
        tree->nodes.push_back(node);
        Box front = region, back = region;
        // Both halves share the plane: the front one starts at it and the back one ends at it.
        front.mn[bestAxis] = bestDist;
        back.mx[bestAxis] = bestDist;
        int childSides[6];
        std::copy(sides, sides + 6, childSides);
        childSides[bestAxis * 2] = index;  // front cell: bounded below on this axis
        int f = Build(front, here, index, depth + 1, childSides);
        std::copy(sides, sides + 6, childSides);
        // The back cell has the plane as its upper bound, hence the odd slot: a cut on axis 1
        // fills slot 2 for the front cell and slot 3 for the back one.
        childSides[bestAxis * 2 + 1] = index;
        int bk = Build(back, here, index, depth + 1, childSides);
        // Written through the index, because the recursive calls may have grown the vector and
        // moved its nodes.
        tree->nodes[index].child[0] = f;
        tree->nodes[index].child[1] = bk;
        return index;
    }
};

// Leaves of the tree whose cells overlap box (with positive area on the two
// axes other than a flat box's own).
void QueryLeaves(const Tree& t, int code, const Box& box, std::vector<int>& out)
{
    // Walks down in a loop and recurses only where the box straddles a plane. Results are
    // appended, so the caller clears the list first.
    while (code >= 0) {
        const CNode& n = t.nodes[code];
        // A box that only touches the plane counts for one side, so the cell beyond a mere contact
        // is not reported.
        bool front = box.mx[n.axis] > n.dist;
        bool back = box.mn[n.axis] < n.dist;
        if (front && back) {
            QueryLeaves(t, n.child[0], box, out);
            code = n.child[1];
        } else {
            code = front ? n.child[0] : n.child[1];
        }
    }
    out.push_back(-1 - code);
}

// Finds the lowest node above both leaves. For two cells that touch over a real rectangle, that
// node's plane is the very plane between them, since it alone puts one in front and the other
// behind; this is how a face finds the node it lies on. Both leaves need a parent node, which Run
// ensures even for a tree with a single cell.
int CommonAncestor(const Tree& t, int leafA, int leafB)
{
    int a = t.leaves[leafA].parent, b = t.leaves[leafB].parent;
    while (a != b) {
        // The deeper side climbs, and a climbs on a tie. From depths 3 and 1, a goes up to depth
        // 1; if the nodes still differ, a and then b move to the root, where they meet.
        if (t.nodes[a].depth >= t.nodes[b].depth)
            a = t.nodes[a].parent;
        else
            b = t.nodes[b].parent;
    }
    return a;
}

// A face piece before layout: on local node `node` of model tree `model`.
struct PendingFace {
    // Run stores node and leaf with the model's base already added, because the lists they index
    // span all models.
    int node;       // local node
    int leaf;       // local open leaf that lists it
    int axis;
    // The values 1 and 0 match the odd and even directions in Run's loop; EmitFace picks the side
    // and the winding from them.
    int front;      // 1: the face looks along +axis
    float dist;
    float lo[3], hi[3];  // rectangle (axis coordinate equal)
    int brush;
};

// Fills the output tables for one description. It keeps references to both the description and the
// tables, so they must outlive it, and its two maps let equal planes and texture records be
// shared.
struct Compiler {
    const LevelDesc& desc;
    LevelTables& out;
    // A copy of the description's list, so that a default texture can be added when the list is
    // empty.
    std::vector<LevelTexture> textures;
    // The key compares distances exactly. That works because cuts and faces copy their coordinates
    // from the same brush corners without further arithmetic.
    std::map<std::pair<int, float>, int> planeIndex;
    std::map<std::pair<std::pair<int, std::pair<float, float>>, std::pair<int, int>>, int> texInfoIndex;  // ((texture, (alpha, scale)), (axis, flags))

    Compiler(const LevelDesc& d, LevelTables& o) : desc(d), out(o) {}

    // Returns the index of the plane and adds it on first use. Normals point along the positive
    // axis here; faces and leaf sides that look the other way say so with a side value of their
    // own.
    int Plane(int axis, float dist)
    {
        auto key = std::make_pair(axis, dist);
        auto it = planeIndex.find(key);
        if (it != planeIndex.end())
            return it->second;
        veVbspPlane p{};
        float n[3] = {0, 0, 0};
        n[axis] = 1;
        p.normal = V(n[0], n[1], n[2]);
        p.distance = dist;
        p.type = axis;
        out.planes.push_back(p);
        int index = static_cast<int>(out.planes.size() - 1);
        planeIndex[key] = index;
        return index;
    }

    // Faces share a record when texture, flags, alpha, scale and axis all agree, because the axis
    // decides the texture directions.
    int TexInfo(int texture, int axis, int32_t flags, float alpha, float scale)
    {
        auto key = std::make_pair(std::make_pair(texture, std::make_pair(alpha, scale)), std::make_pair(axis, static_cast<int>(flags)));
        auto it = texInfoIndex.find(key);
        if (it != texInfoIndex.end())
            return it->second;
        veVbspTexInfo ti{};
        float s[3] = {0, 0, 0}, t[3] = {0, 0, 0};
        // The texture runs along the two axes that follow the normal in cyclic order: a floor
        // (axis 2) has s along x and t along y, a wall facing x has s along y and t along z.
        s[(axis + 1) % 3] = scale;
        t[(axis + 2) % 3] = scale;
        ti.sAxis = V(s[0], s[1], s[2]);
        ti.tAxis = V(t[0], t[1], t[2]);
        ti.sScale = 1;
        ti.tScale = 1;
        ti.flags = flags;
        ti.alpha = alpha;
        ti.texture = texture;
        out.texInfos.push_back(ti);
        int index = static_cast<int>(out.texInfos.size() - 1);
        texInfoIndex[key] = index;
        return index;
    }

    // Appends one rectangle with four vertices of its own, its styles and its lightmap. Faces do
    // not share vertices, so each corner can take the colour of its brush.
    void EmitFace(const PendingFace& pf)
    {
        const LevelBrush& lb = desc.brushes[pf.brush];
        veVbspFace f{};
        f.firstIndex = static_cast<int32_t>(out.faceVertexIndices.size());
        f.vertexCount = 4;
        f.plane = Plane(pf.axis, pf.dist);
        // The plane's normal points along the positive axis, so side 1 marks a face looking the
        // negative way.
        f.side = pf.front ? 0 : 1;
        f.texInfo = TexInfo(lb.texture, pf.axis, lb.texFlags, lb.alpha, lb.texScale);
        const int b = (pf.axis + 1) % 3, c = (pf.axis + 2) % 3;
        // In this order the corners run counter-clockwise seen from the positive side of the axis.
        float corners[4][2] = {{pf.lo[b], pf.lo[c]}, {pf.hi[b], pf.lo[c]}, {pf.hi[b], pf.hi[c]}, {pf.lo[b], pf.hi[c]}};
        for (int k = 0; k < 4; ++k) {
            // Reading the corners backwards turns the winding over for a face that looks along the
            // negative axis.
            int i = pf.front ? k : 3 - k;
            float p[3];
            p[pf.axis] = pf.dist;
            p[b] = corners[i][0];
            p[c] = corners[i][1];
            out.faceVertexIndices.push_back(static_cast<int32_t>(out.vertices.size()));
            out.vertices.push_back(V(p[0], p[1], p[2]));
            out.faceVertexColors.push_back(lb.color);
        }
        // The slots start as end markers, so a brush with fewer styles leaves a closed list;
        // styles beyond kFaceStyles are dropped.
        f.styles[0] = f.styles[1] = f.styles[2] = f.styles[3] = kFaceStyleEnd;
        const size_t styleCount = std::min<size_t>(lb.styles.size(), kFaceStyles);
        for (size_t k = 0; k < styleCount; ++k)
            f.styles[k] = lb.styles[k];
        if (lb.texFlags & veTexInfo_NoLightmap) {
            // Width and height stay zero from the initialisation above, and no light data is
            // written.
            f.lightmapOffset = -1;
        } else {
            // Extent along the texture axes (s = axis b, t = axis c), as the
            // surfaces compute it: floor and ceil in 16-unit texels, plus one.
            const float k = lb.texScale;
            // For a piece from 40 to 72 at scale 1: ceil(4.5) is 5, floor(2.5) is 2, and 5 - 2 + 1
            // gives 4 texels. If this differed from the surfaces' own figure, the layers would be
            // read with the wrong stride.
            int w = static_cast<int>(std::ceil(pf.hi[b] * k / 16.0f) - std::floor(pf.lo[b] * k / 16.0f)) + 1;
            int h = static_cast<int>(std::ceil(pf.hi[c] * k / 16.0f) - std::floor(pf.lo[c] * k / 16.0f)) + 1;
            f.lightmapWidth = w;
            f.lightmapHeight = h;
            // The offset has to be taken before the leading byte goes in. A face without styles
            // keeps its width and height but gets -1.
            f.lightmapOffset = styleCount == 0 ? -1 : static_cast<int32_t>(out.lightmapData.size());
            if (styleCount > 0)
                out.lightmapData.push_back(0);  // the data starts one byte after the offset
            // Layers follow each other without gaps at three bytes a texel: 7 x 5 texels in two
            // styles take 210 bytes, plus the one in front.
            for (size_t layer = 0; layer < styleCount; ++layer)
                for (int j = 0; j < w * h; ++j) {
                    // Without flat light the texels cycle through three steps: light 120 gives
                    // 120, 124 and 128 in the first two channels and 124, 126 and 128 in the
                    // third. The cap at 255 keeps bright brushes from wrapping round.
                    const uint8_t v = lb.flatLight ? lb.light : static_cast<uint8_t>(std::min(255, lb.light + (j % 3) * 4));
                    out.lightmapData.push_back(v);
                    out.lightmapData.push_back(v);
                    out.lightmapData.push_back(lb.flatLight ? v : static_cast<uint8_t>(v / 2 + 64));
                }
        }
        out.faces.push_back(f);
    }

    void Run();
};

// Does the whole compile in stages that build on each other: trees, global numbers, pending faces,
// areas, portals, clusters, and only then the output records. Faces are held back until all trees
// are done, so that they can be written node by node.
void Compiler::Run()
{
    textures = desc.textures;
    // Brushes with texture index 0 then still have a record to refer to.
    if (textures.empty())
        textures.push_back(LevelTexture{});

    int modelCount = 1;
    // A gap in the model numbers still yields a model: brushes of models 0 and 2 give three, with
    // model 1 empty.
    for (const LevelBrush& b : desc.brushes)
        modelCount = std::max(modelCount, b.model + 1);

    // What each model keeps between the stages: its tree, the bases of its global numbers, and the
    // bounds of its brushes without the margin.
    struct ModelOut {
        Tree tree;
        int nodeBase, leafBase;
        Box tight;
        bool hasBrushes;
    };
    std::vector<ModelOut> models(static_cast<size_t>(modelCount));

    // Build every model's tree.
    for (int m = 0; m < modelCount; ++m) {
        ModelOut& mo = models[m];
        std::vector<CBrush> cb;
        Box tight{{0, 0, 0}, {0, 0, 0}};
        bool any = false;
        // A model gathers its own brushes. Model 0 also takes those of every higher model as
        // splitters, so that the cells of a doorway end exactly at the door.
        for (size_t i = 0; i < desc.brushes.size(); ++i) {
            const LevelBrush& b = desc.brushes[i];
            bool mine = b.model == m;
            if (!mine && !(m == 0 && b.model > 0))
                continue;
            Box box = ToBox(b.min, b.max);
            cb.push_back(CBrush{box, static_cast<int>(i), !mine});
            if (!mine && m != 0)
                continue;
            // The first brush sets the bounds instead of widening the zero box, which would
            // otherwise pull the origin into every model.
            if (!any) {
                tight = box;
                any = true;
            } else {
                for (int k = 0; k < 3; ++k) {
                    tight.mn[k] = std::min(tight.mn[k], box.mn[k]);
                    tight.mx[k] = std::max(tight.mx[k], box.mx[k]);
                }
            }
        }
        if (!any)
            tight = Box{{-64, -64, -64}, {64, 64, 64}};
        mo.tight = tight;
        mo.hasBrushes = any;
        Box region = tight;
        // The world gets no margin, so the outer sides of its shell lie on the region's border and
        // produce no faces.
        if (m > 0)
            for (int k = 0; k < 3; ++k) {
                region.mn[k] -= kModelMargin;
                region.mx[k] += kModelMargin;
            }
        mo.tree.region = region;
        Builder builder{&cb, &mo.tree, tight};
        std::vector<int> all(cb.size());
        for (size_t i = 0; i < cb.size(); ++i)
            all[i] = static_cast<int>(i);
        int sides[6] = {-1, -1, -1, -1, -1, -1};
        mo.tree.root = builder.Build(region, all, -1, 0, sides);
        // This happens for a world made of a single brush, and for a model without brushes.
        if (mo.tree.root < 0) {
            // A model whose cell is one leaf still needs a root node: cut the
            // cell in two along x.
            CLeaf whole = mo.tree.leaves.back();
            mo.tree.leaves.clear();
            CNode n;
            n.box = tight;
            n.axis = 0;
            n.dist = (region.mn[0] + region.mx[0]) * 0.5f;
            n.parent = -1;
            n.depth = 0;
            // The codes -1 and -2 are leaves 0 and 1, so the front half must be pushed first
            // below.
            n.child[0] = -1;
            n.child[1] = -2;
            mo.tree.nodes.push_back(n);
            CLeaf front = whole, back = whole;
            front.box.mn[0] = n.dist;
            back.box.mx[0] = n.dist;
            front.parent = back.parent = 0;
            front.depth = back.depth = 1;
            // Each half is bounded by the new node 0, the front one from below and the back one
            // from above; their other sides stay on the region's border.
            front.side[0] = 0;
            back.side[1] = 0;
            mo.tree.leaves.push_back(front);
            mo.tree.leaves.push_back(back);
            mo.tree.root = 0;
        }
        // Leaf contents from the brushes that fill each cell.
        for (CLeaf& leaf : mo.tree.leaves) {
            leaf.contents = 0;
            leaf.brush = -1;
            for (const CBrush& b : cb) {
                // Splitters add nothing, so in the world a door's cells stay open and can take an
                // area.
                if (b.splitter || !Contains(b.box, leaf.box))
                    continue;
                // Contents of overlapping brushes are joined, but the faces come from one brush:
                // the last solid one, or the first of any kind if none is solid.
                leaf.contents |= desc.brushes[b.source].contents;
                if (leaf.brush < 0 || (desc.brushes[b.source].contents & kSolid))
                    leaf.brush = b.source;
            }
        }
    }

    // Global numbering: model m's nodes and leaves follow model m-1's.
    int nodeTotal = 0, leafTotal = 0;
    // Running totals: if models 0 and 1 have 5 and 3 nodes, their bases are 0 and 5, and a third
    // model would start at 8.
    for (ModelOut& mo : models) {
        mo.nodeBase = nodeTotal;
        mo.leafBase = leafTotal;
        nodeTotal += static_cast<int>(mo.tree.nodes.size());
        leafTotal += static_cast<int>(mo.tree.leaves.size());
    }
    // Keeps the leaf encoding while shifting it: code -3 is leaf 2, and with a leaf base of 10 it
    // becomes leaf 12, written as -13.
    auto globalChild = [&](const ModelOut& mo, int code) { return code >= 0 ? code + mo.nodeBase : -1 - (-1 - code + mo.leafBase); };
    auto isOpen = [](const CLeaf& l) { return (l.contents & kSolid) == 0; };

    // Faces: every side of a solid leaf that an open leaf of the same tree
    // touches, cut to that leaf's cell and to 512-unit pieces.
    std::vector<std::vector<PendingFace>> nodeFaces(static_cast<size_t>(nodeTotal));
    // Filled only while the faces are written, because a face has no final number before that.
    std::vector<std::vector<int>> leafFaceLists(static_cast<size_t>(leafTotal));
    std::vector<PendingFace> pending;
    std::vector<int> hits;
    for (int m = 0; m < modelCount; ++m) {
        ModelOut& mo = models[m];
        const Tree& t = mo.tree;
        for (size_t li = 0; li < t.leaves.size(); ++li) {
            const CLeaf& leaf = t.leaves[li];
            if (isOpen(leaf) || leaf.brush < 0)
                continue;
            for (int dir = 0; dir < 6; ++dir) {
                // Directions run -x, +x, -y, +y, -z, +z: direction 3 is axis 1 at its upper side.
                const int axis = dir / 2;
                const int front = dir & 1;  // 1: the side at max, looking +axis
                const float c = front ? leaf.box.mx[axis] : leaf.box.mn[axis];
                // Nothing lies beyond the region's border. The exact comparison holds because
                // cells copy the border's coordinates unchanged.
                if (c == (front ? t.region.mx[axis] : t.region.mn[axis]))
                    continue;
                // A thin slab just outside this side, as wide as the leaf on the other two axes,
                // so the query returns the cells that may touch the side.
                Box probe = leaf.box;
                probe.mn[axis] = front ? c : c - 1e-3f;
                probe.mx[axis] = front ? c + 1e-3f : c;
                hits.clear();
                QueryLeaves(t, t.root, probe, hits);
                for (int ni : hits) {
                    const CLeaf& other = t.leaves[ni];
                    if (!isOpen(other))
                        continue;
                    float lo[3], hi[3];
                    bool area = true;
                    for (int k = 0; k < 3; ++k) {
                        if (k == axis)
                            continue;
                        // The part of the side shared by both cells. A large wall is thus cut
                        // wherever the open cells in front of it change, and each piece belongs to
                        // one open leaf.
                        lo[k] = std::max(leaf.box.mn[k], other.box.mn[k]);
                        hi[k] = std::min(leaf.box.mx[k], other.box.mx[k]);
                        // Cells that meet only along an edge or a corner have no face between
                        // them.
                        if (!(hi[k] > lo[k]))
                            area = false;
                    }
                    if (!area)
                        continue;
                    lo[axis] = hi[axis] = c;
                    // The face is filed under the node whose plane separates the two cells.
                    const int node = CommonAncestor(t, static_cast<int>(li), ni);
                    const int b = (axis + 1) % 3, cc = (axis + 2) % 3;
                    // Pieces are counted from the rectangle's own corner: a length of 1100
                    // starting at 0 gives 0..512, 512..1024 and 1024..1100.
                    for (float u = lo[b]; u < hi[b]; u += kFacePiece)
                        for (float v = lo[cc]; v < hi[cc]; v += kFacePiece) {
                            PendingFace pf{};
                            pf.node = node + mo.nodeBase;
                            pf.leaf = ni + mo.leafBase;
                            pf.axis = axis;
                            pf.front = front;
                            pf.dist = c;
                            pf.lo[axis] = pf.hi[axis] = c;
                            pf.lo[b] = u;
                            pf.hi[b] = std::min(hi[b], u + kFacePiece);
                            pf.lo[cc] = v;
                            pf.hi[cc] = std::min(hi[cc], v + kFacePiece);
                            pf.brush = leaf.brush;
                            nodeFaces[static_cast<size_t>(pf.node)].push_back(pf);
                        }
                }
            }
        }
    }

    // Areas: connected open leaves of model 0; door cells do not connect.
    Tree& world = models[0].tree;
    // For each open world cell, the open cells it shares a rectangle with; solid cells keep an
    // empty list.
    std::vector<std::vector<int>> neighbours(world.leaves.size());
    for (size_t li = 0; li < world.leaves.size(); ++li) {
        const CLeaf& leaf = world.leaves[li];
        if (!isOpen(leaf))
            continue;
        for (int dir = 1; dir < 6; dir += 2) {  // +x, +y, +z: each pair found once
            const int axis = dir / 2;
            const float c = leaf.box.mx[axis];
            if (c == world.region.mx[axis])
                continue;
            Box probe = leaf.box;
            probe.mn[axis] = c;
            probe.mx[axis] = c + 1e-3f;
            hits.clear();
            QueryLeaves(world, world.root, probe, hits);
            for (int ni : hits) {
                const CLeaf& other = world.leaves[ni];
                if (!isOpen(other))
                    continue;
                bool area = true;
                for (int k = 0; k < 3; ++k)
                    if (k != axis && !(std::min(leaf.box.mx[k], other.box.mx[k]) > std::max(leaf.box.mn[k], other.box.mn[k])))
                        area = false;
                if (!area)
                    continue;
                // Recorded both ways, so the fill below can cross the border from either cell.
                neighbours[li].push_back(ni);
                neighbours[static_cast<size_t>(ni)].push_back(static_cast<int>(li));
            }
        }
    }
    int areaCount = 1;  // area 0: no area
    std::vector<int> stack;
    for (size_t li = 0; li < world.leaves.size(); ++li) {
        CLeaf& start = world.leaves[li];
        // Each open cell that still has no area starts a new one; door cells wait for the pass
        // after this.
        if (!isOpen(start) || start.door || start.area)
            continue;
        // Cells are numbered when they are pushed, not when they are popped, so none enters the
        // stack twice.
        start.area = areaCount;
        stack.assign(1, static_cast<int>(li));
        while (!stack.empty()) {
            int cur = stack.back();
            stack.pop_back();
            for (int ni : neighbours[static_cast<size_t>(cur)]) {
                CLeaf& n = world.leaves[static_cast<size_t>(ni)];
                // Stopping at door cells is what keeps two rooms joined by a doorway in separate
                // areas.
                if (n.door || n.area)
                    continue;
                n.area = areaCount;
                stack.push_back(ni);
            }
        }
        ++areaCount;
    }
    // Door cells join the area of a neighbour (or one of their own).
    for (size_t li = 0; li < world.leaves.size(); ++li) {
        CLeaf& leaf = world.leaves[li];
        if (!isOpen(leaf) || !leaf.door || leaf.area)
            continue;
        for (int ni : neighbours[li])
            if (!world.leaves[static_cast<size_t>(ni)].door && world.leaves[static_cast<size_t>(ni)].area) {
                // The first numbered neighbour decides, so a door cell between areas 1 and 2
                // belongs to just one of them.
                leaf.area = world.leaves[static_cast<size_t>(ni)].area;
                break;
            }
        if (!leaf.area)
            leaf.area = areaCount++;
    }

    // Door areas and portals: a door model touching exactly two areas.
    std::vector<std::pair<int, int>> doorAreas(static_cast<size_t>(modelCount), {0, 0});
    // Sized only now, because door cells without a numbered neighbour may have added areas just
    // above.
    std::vector<std::vector<veVbspAreaPortal>> portals(static_cast<size_t>(areaCount));
    for (int m = 1; m < modelCount; ++m) {
        if (!models[m].hasBrushes)
            continue;
        // Collects the distinct areas next to the cells that lie inside this model's brushes;
        // other door cells are passed over, since they belong to no room.
        std::vector<int> touched;
        for (size_t li = 0; li < world.leaves.size(); ++li) {
            const CLeaf& leaf = world.leaves[li];
            if (!leaf.door || !isOpen(leaf))
                continue;
            bool inModel = false;
            for (const LevelBrush& b : desc.brushes)
                if (b.model == m && Contains(ToBox(b.min, b.max), leaf.box))
                    inModel = true;
            if (!inModel)
                continue;
            for (int ni : neighbours[li]) {
                const CLeaf& n = world.leaves[static_cast<size_t>(ni)];
                if (!n.door && n.area && std::find(touched.begin(), touched.end(), n.area) == touched.end())
                    touched.push_back(n.area);
            }
        }
        // A door standing within one area, or touching three or more, separates no pair: it gets
        // no portal and its model keeps the areas 0 and 0.
        if (touched.size() != 2)
            continue;
        doorAreas[m] = {touched[0], touched[1]};
        // One portal is stored on each side, so a walk can pass the door from either area.
        portals[touched[0]].push_back(veVbspAreaPortal{m, touched[1]});
        portals[touched[1]].push_back(veVbspAreaPortal{m, touched[0]});
    }
    for (int a = 0; a < areaCount; ++a) {
        // The first portal's index is the table size before this area's portals are appended. Area
        // 0 gets a record too, so area numbers can index the table directly.
        veVbspArea area{static_cast<int32_t>(portals[a].size()), static_cast<int32_t>(out.areaPortals.size())};
        out.areas.push_back(area);
        out.areaPortals.insert(out.areaPortals.end(), portals[a].begin(), portals[a].end());
    }

    // Clusters: cluster a-1 for area a; rows reach every area joined through portals.
    const int clusterCount = areaCount - 1;
    // Areas that can be reached from each other through any chain of portals share a group, named
    // after its lowest area. Whether a door is shut plays no part here.
    std::vector<int> group(static_cast<size_t>(areaCount), -1);
    for (int a = 1; a < areaCount; ++a) {
        if (group[a] >= 0)
            continue;
        group[a] = a;
        stack.assign(1, a);
        while (!stack.empty()) {
            int cur = stack.back();
            stack.pop_back();
            for (const veVbspAreaPortal& p : portals[cur])
                if (group[p.otherArea] < 0) {
                    group[p.otherArea] = a;
                    stack.push_back(p.otherArea);
                }
        }
    }
    // One bit per cluster, rounded up to whole bytes: 8 clusters take 1 byte and 9 take 2.
    const int rowBytes = (clusterCount + 7) / 8;
    for (int cl = 0; cl < clusterCount; ++cl) {
        out.clusterVisOffsets.push_back(static_cast<int32_t>(out.visData.size()));
        size_t row = out.visData.size();
        out.visData.resize(row + static_cast<size_t>(rowBytes), 0);
        // Each cluster sees its whole group, itself included. Two rooms joined by a door get the
        // row 3 each, and cluster 10 would be bit 2 of byte 1.
        for (int other = 0; other < clusterCount; ++other)
            if (group[other + 1] == group[cl + 1])
                out.visData[row + static_cast<size_t>(other / 8)] |= static_cast<uint8_t>(1u << (other % 8));
    }

    // Faces in node order, so each node's faces are contiguous.
    std::vector<int32_t> nodeFirst(static_cast<size_t>(nodeTotal)), nodeCount(static_cast<size_t>(nodeTotal));
    for (int n = 0; n < nodeTotal; ++n) {
        nodeFirst[n] = static_cast<int32_t>(out.faces.size());
        for (const PendingFace& pf : nodeFaces[n]) {
            // The face's number is the table size before EmitFace appends it, so these two lines
            // must keep their order.
            leafFaceLists[static_cast<size_t>(pf.leaf)].push_back(static_cast<int>(out.faces.size()));
            EmitFace(pf);
        }
        nodeCount[n] = static_cast<int32_t>(out.faces.size()) - nodeFirst[n];
    }

    // Nodes, leaves and leaf sides.
    for (int m = 0; m < modelCount; ++m) {
        const ModelOut& mo = models[m];
        for (const CNode& n : mo.tree.nodes) {
            veVbspNode vn{};
            vn.children[0] = globalChild(mo, n.child[0]);
            vn.children[1] = globalChild(mo, n.child[1]);
            // The node's place in its vector, found from its address, plus the base; this gives
            // the index used for nodeFirst and nodeCount.
            int g = static_cast<int>(&n - mo.tree.nodes.data()) + mo.nodeBase;
            vn.firstFace = nodeFirst[g];
            vn.faceCount = nodeCount[g];
            // Cuts that carry no face may add their plane to the table only here.
            vn.plane = Plane(n.axis, n.dist);
            vn.boxMin = V(n.box.mn[0], n.box.mn[1], n.box.mn[2]);
            vn.boxMax = V(n.box.mx[0], n.box.mx[1], n.box.mx[2]);
            out.nodes.push_back(vn);
        }
        // Leaves are written model by model in local order, which is what makes the bases computed
        // earlier match the final table.
        for (size_t li = 0; li < mo.tree.leaves.size(); ++li) {
            const CLeaf& l = mo.tree.leaves[li];
            veVbspLeaf vl{};
            vl.contents = l.contents;
            vl.boxMin = V(l.box.mn[0], l.box.mn[1], l.box.mn[2]);
            vl.boxMax = V(l.box.mx[0], l.box.mx[1], l.box.mx[2]);
            const std::vector<int>& lf = leafFaceLists[li + static_cast<size_t>(mo.leafBase)];
            vl.firstLeafFace = static_cast<int32_t>(out.leafFaces.size());
            vl.leafFaceCount = static_cast<int32_t>(lf.size());
            out.leafFaces.insert(out.leafFaces.end(), lf.begin(), lf.end());
            const bool open = isOpen(l);
            // Cluster numbers are one less than areas, so area 1 is cluster 0. Solid cells and the
            // cells of other models get -1.
            vl.cluster = (m == 0 && open && l.area > 0) ? l.area - 1 : -1;
            vl.area = m == 0 && open ? l.area : 0;
            vl.firstLeafSide = static_cast<int32_t>(out.leafSides.size());
            // A direction without a node is the region's border and yields no side, so a leaf has
            // between none and six.
            for (int dir = 0; dir < 6; ++dir) {
                if (l.side[dir] < 0)
                    continue;
                const CNode& n = mo.tree.nodes[l.side[dir]];
                // Sides look outward: a cell above the plane (front) uses it negated.
                out.leafSides.push_back(veVbspLeafSide{Plane(n.axis, n.dist), (dir % 2 == 0) ? 1 : 0});
            }
            vl.leafSideCount = static_cast<int32_t>(out.leafSides.size()) - vl.firstLeafSide;
            out.leaves.push_back(vl);
        }
        veVbspModel vm{};
        vm.rootNode = globalChild(mo, mo.tree.root);
        vm.boxMin = V(mo.tight.mn[0], mo.tight.mn[1], mo.tight.mn[2]);
        vm.boxMax = V(mo.tight.mx[0], mo.tight.mx[1], mo.tight.mx[2]);
        // A given origin wins. Otherwise the world sits at zero and a model at the centre of its
        // brushes: a door at x 264..280 gets x 272.
        if (static_cast<size_t>(m) < desc.modelOrigins.size())
            vm.origin = desc.modelOrigins[m];
        else
            vm.origin = m == 0 ? V(0, 0, 0) : V((mo.tight.mn[0] + mo.tight.mx[0]) / 2, (mo.tight.mn[1] + mo.tight.mx[1]) / 2, (mo.tight.mn[2] + mo.tight.mx[2]) / 2);
        vm.firstLeaf = mo.leafBase;
        vm.leafCount = static_cast<int32_t>(mo.tree.leaves.size());
        vm.clusterCount = m == 0 ? clusterCount : 0;
        vm.areaA = doorAreas[m].first;
        vm.areaB = doorAreas[m].second;
        out.models.push_back(vm);
    }

    // Textures, pixels and palettes.
    for (const LevelTexture& lt : textures) {
        veVbspTexture t{};
        // The record starts zeroed and one byte is left alone, so a long name is cut but still
        // ends in a zero.
        std::strncpy(t.name, lt.name.c_str(), sizeof(t.name) - 1);
        t.flags = lt.flags;
        t.width = lt.width;
        t.height = lt.height;
        // The offset points at the layout byte, and the pixels follow directly after it.
        t.pixelOffset = static_cast<int32_t>(out.texturePixels.size());
        t.palette = lt.palette;
        out.texturePixels.push_back(lt.layout);
        const int texel = lt.layout == kTexturePixelsArgb ? 4 : 3;
        const size_t drawn = static_cast<size_t>(lt.width) * static_cast<size_t>(lt.height) * static_cast<size_t>(texel);
        // Supplied pixels are taken only when their size matches exactly; any other size, none
        // included, falls through to the drawn pattern.
        if (lt.pixels.size() == drawn) {
            out.texturePixels.insert(out.texturePixels.end(), lt.pixels.begin(), lt.pixels.end());
            out.textures.push_back(t);
            continue;
        }
        // Draws a checkerboard of single texels: where x and y differ in their lowest bit the
        // channels are 200, 160, 120, otherwise 60, 90, 120.
        for (int y = 0; y < lt.height; ++y)
            for (int x = 0; x < lt.width; ++x)
                for (int k = 0; k < texel; ++k)
                    out.texturePixels.push_back(static_cast<uint8_t>(((x ^ y) & 1) ? 200 - k * 40 : 60 + k * 30));
        out.textures.push_back(t);
    }
    // Red rises with the index, green falls, and blue is mixed with the palette's number, so entry
    // 0 has blue 0 in palette 0 and 37 in palette 1.
    for (int p = 0; p < desc.paletteCount; ++p) {
        veVbspPalette pal{};
        for (int i = 0; i < 256; ++i) {
            pal.rgb[i][0] = static_cast<uint8_t>(i);
            pal.rgb[i][1] = static_cast<uint8_t>(255 - i);
            pal.rgb[i][2] = static_cast<uint8_t>(i ^ (p * 37));
        }
        out.palettes.push_back(pal);
    }

    // Five bytes, so the terminating zero is copied along with the tag.
    std::memcpy(out.header.tag, "VBSP", 5);
    out.header.version = kVbspVersion;
    out.sky.axis = desc.skyAxis;
    out.sky.speed = desc.skySpeed;
    // Every side of the sky shows the same texture.
    for (int32_t& t : out.sky.textures)
        t = desc.skyTexture;
    out.sky.extent = 1.0f;

    out.entityData = Level_EncodeEntities(desc.entities);

    if (!desc.motions.empty()) {
        std::string text = "Vestrel_Motion_File 1.0\n";
        text += "NumMotions " + std::to_string(desc.motions.size()) + "\n";
        // A motion's text must end in a newline of its own, or the next "ModelNum" would run on
        // from its last line.
        for (const LevelMotion& m : desc.motions)
            text += "ModelNum " + std::to_string(m.model) + "\n" + m.text;
        out.motionsText = text;
    }
}

// Writes the type, the record size, the count and then the records as they lie in memory, so T
// must be a plain record laid out as in the file. An empty table still gets its 12-byte header.
template <typename T>
void PutChunk(veWriter<std::vector<uint8_t>>& w, int32_t type, const std::vector<T>& items)
{
    w.i32(type);
    w.i32(static_cast<int32_t>(sizeof(T)));
    w.i32(static_cast<int32_t>(items.size()));
    if (!items.empty())
        w.bytes(items.data(), items.size() * sizeof(T));
}

// A chunk of exactly one record.
template <typename T>
void PutRecord(veWriter<std::vector<uint8_t>>& w, int32_t type, const T& record)
{
    w.i32(type);
    w.i32(static_cast<int32_t>(sizeof(T)));
    w.i32(1);
    w.bytes(&record, sizeof(T));
}

} // namespace

LevelTables Level_Compile(const LevelDesc& desc)
{
    // The compiler writes straight into this local through its reference, and the filled tables
    // are returned once Run is done.
    LevelTables out;
    Compiler c(desc, out);
    c.Run();
    return out;
}

// Writes the header record, the tables, the motions if there are any, and the end marker. Indices
// were settled by the compile, so nothing is renumbered here.
std::vector<uint8_t> Level_Serialize(const LevelTables& t)
{
    std::vector<uint8_t> bytes;
    veWriter<std::vector<uint8_t>> w(bytes);
    // Hides the template of the same name in order to skip chunk types listed in leftOut. The
    // header, the sky and the motions are written by other means, so that list does not affect
    // them.
    auto PutChunk = [&t](veWriter<std::vector<uint8_t>>& out, int32_t type, const auto& items) {
        if (std::find(t.leftOut.begin(), t.leftOut.end(), type) == t.leftOut.end())
            datakit::PutChunk(out, type, items);
    };
    PutRecord(w, veVbsp_Header, t.header);
    PutChunk(w, veVbsp_Models, t.models);
    PutChunk(w, veVbsp_Nodes, t.nodes);
    PutChunk(w, veVbsp_Leaves, t.leaves);
    PutChunk(w, veVbsp_LeafSides, t.leafSides);
    PutChunk(w, veVbsp_Planes, t.planes);
    PutChunk(w, veVbsp_Faces, t.faces);
    PutChunk(w, veVbsp_LeafFaces, t.leafFaces);
    PutChunk(w, veVbsp_FaceVertexIndices, t.faceVertexIndices);
    PutChunk(w, veVbsp_Vertices, t.vertices);
    PutChunk(w, veVbsp_FaceVertexColors, t.faceVertexColors);
    PutChunk(w, veVbsp_TexInfos, t.texInfos);
    PutChunk(w, veVbsp_Textures, t.textures);
    PutChunk(w, veVbsp_TexturePixels, t.texturePixels);
    PutChunk(w, veVbsp_Palettes, t.palettes);
    PutChunk(w, veVbsp_LightmapData, t.lightmapData);
    PutChunk(w, veVbsp_ClusterVisOffsets, t.clusterVisOffsets);
    PutChunk(w, veVbsp_VisData, t.visData);
    PutChunk(w, veVbsp_Areas, t.areas);
    PutChunk(w, veVbsp_AreaPortals, t.areaPortals);
    PutRecord(w, veVbsp_Sky, t.sky);
    PutChunk(w, veVbsp_EntityData, t.entityData);
    if (!t.motionsText.empty()) {
        // Size and count of this chunk are not read; they give its byte length.
        w.i32(veVbsp_Motions);
        w.i32(1);
        w.i32(static_cast<int32_t>(t.motionsText.size()));
        w.bytes(t.motionsText.data(), t.motionsText.size());
    }
    // The end marker is a full chunk header with size and count zero, which is also where
    // Level_ListChunks stops.
    w.i32(kVbspEndChunk);
    w.i32(0);
    w.i32(0);
    return bytes;
}

// Writes the entity count, then for each entity its number of pairs and its keys and values, each
// behind its length. The order of the pairs is kept.
std::vector<uint8_t> Level_EncodeEntities(const std::vector<LevelEntity>& entities)
{
    std::vector<uint8_t> bytes;
    // No entities give no bytes at all, rather than a count of zero.
    if (entities.empty())
        return bytes;
    veWriter<std::vector<uint8_t>> w(bytes);
    w.i32(static_cast<int32_t>(entities.size()));
    for (const LevelEntity& e : entities) {
        w.i32(static_cast<int32_t>(e.size()));
        for (const auto& kv : e) {
            // Lengths include the terminating zero, which is written too: "classname" has 9
            // letters and is stored with length 10.
            w.i32(static_cast<int32_t>(kv.first.size() + 1));
            w.bytes(kv.first.c_str(), kv.first.size() + 1);
            w.i32(static_cast<int32_t>(kv.second.size() + 1));
            w.bytes(kv.second.c_str(), kv.second.size() + 1);
        }
    }
    return bytes;
}

// A class declaration is stored as an ordinary entity whose class is "%typedef%"; after the two
// leading pairs come the field names with their types, in the order given.
void Level_AddTypedef(LevelDesc& desc, const std::string& className, const std::vector<std::pair<std::string, std::string>>& fields)
{
    LevelEntity e{{"classname", "%typedef%"}, {"%typename%", className}};
    e.insert(e.end(), fields.begin(), fields.end());
    desc.entities.push_back(e);
}

void Level_AddBrush(LevelDesc& desc, veVec3 mn, veVec3 mx, int32_t contents, int texture)
{
    LevelBrush b;
    b.min = mn;
    b.max = mx;
    b.contents = contents;
    b.texture = texture;
    desc.brushes.push_back(b);
}

void Level_AddRoom(LevelDesc& desc, veVec3 mn, veVec3 mx, float wall, int texture)
{
    // The walls lie outside the given box, so the room's inside is exactly mn..mx and the shell
    // grows by the wall thickness on each side.
    const veVec3 a{mn.x - wall, mn.y - wall, mn.z - wall};
    const veVec3 b{mx.x + wall, mx.y + wall, mx.z + wall};
    auto add = [&](veVec3 p, veVec3 q) {
        LevelBrush br;
        br.min = p;
        br.max = q;
        br.texture = texture;
        desc.brushes.push_back(br);
    };
    // The x walls take the full outer height and depth, the y walls fit between them, and floor
    // and ceiling fit between all four. No two slabs overlap, so each corner belongs to one brush.
    add(a, V(mn.x, b.y, b.z));            // -x wall
    add(V(mx.x, a.y, a.z), b);            // +x wall
    add(V(mn.x, a.y, a.z), V(mx.x, mn.y, b.z));  // -y
    add(V(mn.x, mx.y, a.z), V(mx.x, b.y, b.z));  // +y
    add(V(mn.x, mn.y, a.z), V(mx.x, mx.y, mn.z));  // floor
    add(V(mn.x, mn.y, mx.z), V(mx.x, mx.y, b.z));  // ceiling
}

namespace {
std::string Triple(veVec3 v)
{
    char text[96];
    // "%g" keeps six significant digits: 150.5 stays as it is, while 1234567 would become
    // 1.23457e+06.
    std::snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
    return text;
}
} // namespace

void Level_AddLightClasses(LevelDesc& desc)
{
    Level_AddTypedef(desc, "light", {{"radius", "int"}, {"color", "color"}, {"style", "int"}, {"origin", "point"}});
    Level_AddTypedef(desc, "spotlight",
                     {{"style", "int"}, {"radius", "int"}, {"color", "color"}, {"falloff", "int"}, {"origin", "point"},
                      {"angles", "point"}, {"cone", "int"}});
}

// Adds only the entity; the class comes from Level_AddLightClasses, whose field order the keys
// follow.
void Level_AddLight(LevelDesc& desc, veVec3 origin, veVec3 colour, int radius, int style)
{
    desc.entities.push_back({{"classname", "light"}, {"radius", std::to_string(radius)}, {"color", Triple(colour)},
                             {"style", std::to_string(style)}, {"origin", Triple(origin)}});
}

void Level_AddSpotlight(LevelDesc& desc, veVec3 origin, veVec3 colour, int radius, veVec3 angles, int cone)
{
    desc.entities.push_back({{"classname", "spotlight"}, {"style", "0"}, {"radius", std::to_string(radius)},
                             {"color", Triple(colour)}, {"falloff", "0"}, {"origin", Triple(origin)},
                             {"angles", Triple(angles)}, {"cone", std::to_string(cone)}});
}

void Level_AddFogLight(LevelDesc& desc, veVec3 position, veVec3 colour, float brightness, float radius)
{
    char b[32], r[32];
    std::snprintf(b, sizeof(b), "%g", brightness);
    std::snprintf(r, sizeof(r), "%g", radius);
    desc.entities.push_back({{"classname", "FogLight"}, {"pos", Triple(position)}, {"color", Triple(colour)},
                             {"brightness", b}, {"radius", r}});
}

// Four tag bytes and a version line. The stub reader parses 0.EF as hexadecimal, major 0 and minor
// 239.
std::string Level_MinimalMotion() { return "MOTN0.EF\n"; }

void Level_AddMoverClasses(LevelDesc& desc)
{
    // The game reads the fields by place; the names are the editor's.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"model", "model"},           {"loop", "int"},           {"needs_use_key", "int"},
        {"origin", "point"},          {"touch_file", "string"},  {"shot_file", "string"},
        {"other_file", "string"},     {"opens_when_shot", "int"}, {"opens_for_others", "int"},
        {"starts_moving", "int"},     {"opens_for_players", "int"}, {"retrigger_while_moving", "int"},
        {"sounds", "int"},            {"action_key_order", "int"}, {"debounce_mode", "int"},
        {"element", "ptr"},
    };
    Level_AddTypedef(desc, "Door", fields);
    Level_AddTypedef(desc, "MovingPlat", fields);
}

// Adds two entities: one that names the brush model, such as "*1" for model 1, and the mover,
// which refers to the first by name. A mover called puerta1 gets the model entity puerta1_modelo,
// so mover names must be unique within a level.
void Level_AddMover(LevelDesc& desc, const LevelMoverDesc& m)
{
    const std::string modelName = m.name + "_modelo";
    desc.entities.push_back({{"classname", "DoorModel"}, {"%Name%", modelName}, {"Model", "*" + std::to_string(m.model)}});
    auto n = [](int v) { return std::to_string(v); };
    desc.entities.push_back({{"classname", m.className}, {"%Name%", m.name}, {"model", modelName}, {"loop", n(m.loop)},
                             {"needs_use_key", n(m.needsUseKey)}, {"origin", Triple(m.origin)},
                             {"touch_file", m.touchFile}, {"shot_file", m.shotFile}, {"other_file", m.otherFile},
                             {"opens_when_shot", n(m.opensWhenShot)}, {"opens_for_others", n(m.opensForOthers)},
                             {"starts_moving", n(m.startsMoving)}, {"opens_for_players", n(m.opensForPlayers)},
                             {"retrigger_while_moving", n(m.retriggerWhileMoving)}, {"sounds", n(m.sounds)},
                             {"action_key_order", n(m.actionKeyOrder)}, {"debounce_mode", n(m.debounceMode)}});
}

namespace {
ActorPathDesc SlidePath(veVec3 offset, float moveSeconds, float holdSeconds)
{
    ActorPathDesc path;
    // With 2 seconds of movement and 3 of hold, the mover is open at 2, starts back at 5 and is
    // closed at 7. moveSeconds must be above zero, or the first two keys would share the time 0.
    const float opened = moveSeconds, closing = moveSeconds + holdSeconds, closed = closing + moveSeconds;
    // The same rotation at both ends, so the mover slides without turning while the track spans
    // the whole movement.
    path.rotation.keys = {{0, 1, 0, 0, 0}, {closed, 1, 0, 0, 0}};
    path.translation.interpolation = 0;
    path.translation.keys = {{0, 0, 0, 0}, {opened, offset.x, offset.y, offset.z}};
    // Key times must rise: without a hold the way back starts at once.
    if (holdSeconds > 0)
        path.translation.keys.push_back({closing, offset.x, offset.y, offset.z});
    path.translation.keys.push_back({closed, 0, 0, 0});
    return path;
}
} // namespace

std::string Level_SlideMotion(veVec3 offset, float moveSeconds, float holdSeconds)
{
    return Level_SlideMotionPaths(offset, moveSeconds, holdSeconds, 1);
}

std::string Level_SlideMotionPaths(veVec3 offset, float moveSeconds, float holdSeconds, int pathCount)
{
    ActorMotionDesc motion;
    motion.name = "Puerta";
    motion.keepsNames = false;
    for (int i = 0; i < pathCount; ++i) {
        // Only the first path carries the real offset. Any further one goes ten times as far, 900
        // units instead of 90, so following the wrong path shows at once.
        const float k = i == 0 ? 1.0f : 10.0f;
        motion.paths.push_back(SlidePath(veVec3{offset.x * k, offset.y * k, offset.z * k}, moveSeconds, holdSeconds));
    }
    const ActorBytes bytes = Actor_WriteMotion(motion);
    std::string text(bytes.begin(), bytes.end());
    // Run joins motion texts directly, so the closing newline is ensured here.
    if (text.empty() || text.back() != '\n')
        text += '\n';
    return text;
}

LevelDesc Level_DemoDesc()
{
    LevelDesc d;
    // The order counts: the door below uses texture 1 and the sky texture 2.
    d.textures.push_back(LevelTexture{"PIEDRA", 16, 16, 9, 0, 1});
    d.textures.push_back(LevelTexture{"PUERTA", 8, 8, 17, 0, 0});
    d.textures.push_back(LevelTexture{"CIELO", 4, 4, 9, 0, 1});
    // Two rooms 256 x 256 x 128 side by side along x, a 32-unit wall between
    // them at x 256..288 with a doorway 64 wide and 96 high.
    Level_AddRoom(d, V(0, 0, 0), V(544, 256, 128), 16);
    auto wall = [&](veVec3 a, veVec3 b) {
        LevelBrush br;
        br.min = a;
        br.max = b;
        d.brushes.push_back(br);
    };
    wall(V(256, 0, 0), V(288, 96, 128));
    wall(V(256, 160, 0), V(288, 256, 128));
    wall(V(256, 96, 96), V(288, 160, 128));
    LevelBrush door;
    door.min = V(264, 96, 0);
    door.max = V(280, 160, 96);
    door.model = 1;
    door.texture = 1;
    door.light = 120;
    d.brushes.push_back(door);
    // Entry 1 puts the door model's origin at the brush's lower corner, in place of the centre
    // (272, 128, 48) that the compiler would choose.
    d.modelOrigins = {V(0, 0, 0), V(264, 96, 0)};
    d.paletteCount = 2;
    d.skyTexture = 2;
    d.skyAxis = V(0, 0, 1);
    d.skySpeed = 2.5f;

    Level_AddTypedef(d, "PlayerStart", {{"pos", "point"}, {"angle", "float"}});
    Level_AddTypedef(d, "Light", {{"pos", "point"}, {"color", "color"}, {"radius", "veFloat"}, {"style", "int"}});
    Level_AddMoverClasses(d);
    d.entities.push_back({{"classname", "worldspawn"}, {"message", "Dos salas"}});
    d.entities.push_back({{"classname", "PlayerStart"}, {"pos", "64 128 24"}, {"angle", "90"}});
    d.entities.push_back({{"classname", "Light"}, {"pos", "128 128 100"}, {"color", "255 200 150"}, {"radius", "300"}, {"style", "0"}});
    LevelMoverDesc mover;
    // The centre of the door brush, unlike the model origin set above.
    mover.origin = V(272, 128, 48);
    Level_AddMover(d, mover);
    // The smallest motion keeps the level readable by the world tests'
    // stand-in motion reader; a level that the game plays gives the door a
    // path of its own (Level_SlideMotion).
    d.motions.push_back(LevelMotion{1, Level_MinimalMotion()});
    return d;
}

// Makes a closed room holding nx by ny by nz boxes. A size below spacing leaves gaps between them;
// with equal values neighbouring boxes would touch and lose the faces between them.
LevelDesc Level_GridDesc(int nx, int ny, int nz, float size, float spacing)
{
    LevelDesc d;
    const float margin = spacing;
    const veVec3 mn{0, 0, 0};
    // One spacing of margin at each end: 4 boxes at a spacing of 64 give 2 * 64 + 4 * 64 = 384
    // units.
    const veVec3 mx{margin * 2 + spacing * static_cast<float>(nx), margin * 2 + spacing * static_cast<float>(ny), margin * 2 + spacing * static_cast<float>(nz)};
    Level_AddRoom(d, mn, mx, 16);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                LevelBrush b;
                b.min = V(margin + spacing * static_cast<float>(x), margin + spacing * static_cast<float>(y), margin + spacing * static_cast<float>(z));
                b.max = V(b.min.x + size, b.min.y + size, b.min.z + size);
                // Varies the light from box to box within 100..199, which always fits a byte.
                b.light = static_cast<uint8_t>(100 + (x * 7 + y * 3 + z) % 100);
                d.brushes.push_back(b);
            }
    d.entities.push_back({{"classname", "worldspawn"}});
    return d;
}

// Lists each chunk's type with the byte offset of its header, stepping over the data by size times
// count.
std::vector<std::pair<int32_t, size_t>> Level_ListChunks(const std::vector<uint8_t>& file)
{
    std::vector<std::pair<int32_t, size_t>> chunks;
    veReader r(file.data(), file.size());
    while (r.remaining() >= sizeof(veVbspChunk)) {
        size_t at = r.pos;
        int32_t type = r.i32();
        int32_t size = r.i32();
        int32_t count = r.i32();
        // Recorded before the checks, so the end marker and a chunk with bad or cut-off data are
        // still listed as the last entry.
        chunks.emplace_back(type, at);
        // Negative values must stop the walk here, since converting them to size_t would make huge
        // lengths.
        if (type == kVbspEndChunk || size < 0 || count < 0)
            break;
        if (!r.skip(static_cast<size_t>(size) * static_cast<size_t>(count)))
            break;
    }
    return chunks;
}

// Reads a level from memory through a read-only memory file, which is closed again before
// returning. Gives null if that file cannot be opened, otherwise what veWorld_Build returns.
veWorld* Level_BuildWorld(const std::vector<uint8_t>& bytes, const veEngine* engine)
{
    static const uint8_t kEmpty = 0;
    // An empty vector may have a null data pointer, so a static byte stands in for it with the
    // size still 0.
    veVfsMemoryBlock block{const_cast<uint8_t*>(bytes.empty() ? &kEmpty : bytes.data()),
                           static_cast<uint32_t>(bytes.size())};
    veVFile* f = veVfs_OpenSystem(nullptr, veVfsKind_Memory, nullptr, &block, veVfsFlag_ReadOnly);
    if (!f)
        return nullptr;
    veWorld* world = veWorld_Build(f, engine);
    veVfs_Close(f);
    return world;
}

} // namespace datakit
