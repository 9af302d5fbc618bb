/*
 * Checks poses, the corners of a house item and the text forms of item kinds. A quarter turn with
 * translation (2, 3, 4) serves both the pose tests and the corner test, since its results are easy
 * to work out by hand: a local point (x, y, z) lands at (2 + z, 3 + y, 4 − x). The validity table
 * mostly makes small edits to the identity, several of them right at a limit.
 */
#include "VantrelKit/Models/HouseItem.h"
#include "VantrelKit/Models/ItemKind.h"
#include "VantrelKit/Models/Pose.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vantrel {
namespace {

Matrix4 withEntry(Matrix4 m, int index, float value) {
    m[index] = value;
    return m;
}

Matrix4 scaled(float sx, float sy, float sz) {
    Matrix4 m = identityMatrix;
    m[0] = sx;
    m[5] = sy;
    m[10] = sz;
    return m;
}

// 90° about +y: local +x maps to world −z, local +z to world +x.
Matrix4 quarterTurnAboutY() {
    // Each group of four is one column; the last holds the translation.
    return {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2, 3, 4, 1};
}

TEST(PoseTest, DefaultIsIdentity) {
    const Pose pose;
    EXPECT_EQ(pose.values.size(), 16u);
    EXPECT_EQ(pose.matrix(), identityMatrix);
    EXPECT_TRUE(pose.valid());
    EXPECT_EQ(pose.position(), (Point3{0, 0, 0}));
}

TEST(PoseTest, MatrixPositionAndTransform) {
    const Pose pose(quarterTurnAboutY());
    EXPECT_EQ(pose.values[12], 2);
    EXPECT_EQ(pose.position(), (Point3{2, 3, 4}));
    // Only z changes from the translation: −1 × 1 + 4 = 3.
    EXPECT_EQ(pose.transform({1, 0, 0}), (Point3{2, 3, 3}));
    EXPECT_EQ(pose.transform({0, 0, 1}), (Point3{3, 3, 4}));
    EXPECT_TRUE(pose.valid());
}

TEST(PoseTest, MalformedListReadsAsIdentityAndIsInvalid) {
    // One entry short. Had the twos been used, the position would be (2, 2, 2).
    const Pose pose(std::vector<float>(15, 2.0f));
    EXPECT_EQ(pose.matrix(), identityMatrix);
    EXPECT_EQ(pose.position(), (Point3{0, 0, 0}));
    EXPECT_FALSE(pose.valid());
    EXPECT_FALSE(Pose(std::vector<float>{}).valid());
}

TEST(PoseTest, Validity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Matrix4 m;
        bool valid;
    };
    // The limits are strict. −0.001f has exactly the magnitude of the tolerance, and 0.5 and 1.5
    // are exact in binary, so these rows fail only because equality is refused. Entries 3, 7 and
    // 11 are the bottom row of the first three columns and are compared with 0, entry 15 with 1.
    const Case cases[] = {
        {"identity", identityMatrix, true},
        {"rotation with translation", quarterTurnAboutY(), true},
        {"mirror (determinant −1)", scaled(-1, 1, 1), true},
        {"entry 15 off by 0.0009", withEntry(identityMatrix, 15, 1.0009f), true},
        {"entry 15 off by 0.002", withEntry(identityMatrix, 15, 1.002f), false},
        {"entry 3 at 0.0009", withEntry(identityMatrix, 3, 0.0009f), true},
        {"entry 3 at −0.001", withEntry(identityMatrix, 3, -0.001f), false},
        {"entry 7 at 0.01", withEntry(identityMatrix, 7, 0.01f), false},
        {"entry 11 at 0.01", withEntry(identityMatrix, 11, 0.01f), false},
        {"scaled by 2 (determinant 8)", scaled(2, 2, 2), false},
        {"determinant 0.5", scaled(0.5f, 1, 1), false},
        {"determinant 0.51", scaled(0.51f, 1, 1), true},
        {"determinant 1.49", scaled(1.49f, 1, 1), true},
        {"determinant 1.5", scaled(1.5f, 1, 1), false},
        {"singular", scaled(0, 1, 1), false},
        {"NaN translation", withEntry(identityMatrix, 12, nan), false},
        {"infinite entry", withEntry(identityMatrix, 4, inf), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pose(c.m).valid(), c.valid) << c.what;
}

TEST(PoseTest, DeterminantInDoublePrecision) {
    // Upper triangular: the determinant is the product of the diagonal.
    const Matrix4 triangular{2, 0, 0, 0, 7, 3, 0, 0, -5, 11, 4, 0, 9, 8, 6, 0.5f};
    // 2 × 3 × 4 × 0.5 = 12; the entries above the diagonal must not contribute.
    EXPECT_DOUBLE_EQ(determinant(triangular), 12.0);
    // Swapping two axes flips the sign.
    const Matrix4 swapped{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_DOUBLE_EQ(determinant(swapped), -1.0);
    // A general matrix (reference value by cofactor expansion).
    const Matrix4 general{1, 2, 0, 1, 3, 1, 1, 0, 0, 2, 1, 3, 1, 0, 2, 1};
    // The six products in the order of the function's sum: 25 − 2 − 6 − 12 − 1 + 2 = 6.
    EXPECT_DOUBLE_EQ(determinant(general), 6.0);
}

TEST(HouseItemTest, CornersInOrderWithMinimumHalfSize) {
    HouseItem item;
    item.dimensions = {0, 2, 4}; // zero width is raised to 2 × 0.0125
    item.pose = Pose(quarterTurnAboutY());
    // The four corners of the −z face come first, then those of the +z face in the same order.
    // Corner 0 is local (−0.0125, −1, −2) and lands at (0, 2, 4.0125).
    const auto c = item.corners();
    const float h = HouseItem::minimumHalfSize;
    // Local corner i, then mapped: world = (2 + z, 3 + y, 4 − x).
    const Point3 local[8] = {{-h, -1, -2}, {h, -1, -2}, {h, 1, -2}, {-h, 1, -2},
                             {-h, -1, 2},  {h, -1, 2},  {h, 1, 2},  {-h, 1, 2}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(c[i].x, 2 + local[i].z) << i;
        EXPECT_FLOAT_EQ(c[i].y, 3 + local[i].y) << i;
        EXPECT_FLOAT_EQ(c[i].z, 4 - local[i].x) << i;
    }
}

TEST(ItemKindTest, RawValuesTitlesAndOrder) {
    const char* raws[] = {"object", "wall", "door", "window", "opening", "floor"};
    const char* titles[] = {"Object", "Wall", "Door", "Window", "Opening", "Floor"};
    // Stops the test on a mismatch, as the loop would index past the six-entry arrays if a kind
    // were added.
    ASSERT_EQ(allItemKinds.size(), 6u);
    for (std::size_t i = 0; i < allItemKinds.size(); ++i) {
        EXPECT_EQ(rawValue(allItemKinds[i]), raws[i]);
        EXPECT_EQ(title(allItemKinds[i]), titles[i]);
        EXPECT_EQ(itemKindFromRaw(raws[i]), allItemKinds[i]);
    }
    // Matching is exact: a title, an unknown word and empty text give no kind.
    EXPECT_FALSE(itemKindFromRaw("Wall"));
    EXPECT_FALSE(itemKindFromRaw("ceiling"));
    EXPECT_FALSE(itemKindFromRaw(""));
}

} // namespace
} // namespace vantrel
