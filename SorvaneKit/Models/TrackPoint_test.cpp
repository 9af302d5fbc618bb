/*
 * Checks the source words in both directions and, for each source, which point of a frame is
 * offered for sampling.
 */
#include "SorvaneKit/Models/TrackPoint.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(TrackPoint, EachSourceHasOneWordAndOnlyTheWithdrawnOnesLoseTheirPoint) {
    struct Case {
        TrackPointSource source;
        const char* word;
        bool withdrawn;
    };
    // One row per source; a new enumerator needs its own row here to be covered.
    const Case cases[] = {
        {TrackPointSource::seed, "seed", false},
        {TrackPointSource::vision, "vision", false},
        {TrackPointSource::manual, "manual", false},
        {TrackPointSource::lost, "lost", false},
        {TrackPointSource::objectOverlap, "object_overlap", true},
        {TrackPointSource::identityUncertain, "identity_uncertain", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toText(c.source), c.word);
        EXPECT_EQ(trackPointSourceFromText(c.word), c.source) << c.word;

        // A withdrawn point keeps nothing to sample, even when a file still
        // carries a sample point or a box for it.
        TrackPoint p{3, NormalizedBox{0.25, 0.5, 0.25, 0.125}, 0.9, c.source, std::nullopt, 3};
        EXPECT_EQ(p.withdrawn(), c.withdrawn) << c.word;
        // With no sample point, the box centre counts: 0.25 + 0.25 / 2 = 0.375 and 0.5 + 0.125 / 2
        // = 0.5625, both exact in binary, so plain equality works.
        EXPECT_EQ(p.point(),
                  c.withdrawn ? std::nullopt : std::optional(NormalizedPoint{0.375, 0.5625}))
            << c.word;
        // Set away from the centre, to show that the sample point wins over the box.
        p.samplePoint = NormalizedPoint{0.25, 0.45};
        EXPECT_EQ(p.point(), c.withdrawn ? std::nullopt : p.samplePoint) << c.word;
    }
    for (const char* other : {"", "Seed", "tracked", "object overlap", "identity_uncertain ", "ok"})
        EXPECT_EQ(trackPointSourceFromText(other), std::nullopt) << '"' << other << '"';
}

} // namespace
} // namespace sorvane
