/*
 * Runs a table of names through ExportFilename::stem and compares each result, with the common
 * prefix added in the loop.
 */
#include "VantrelKit/HouseEditing/ExportFilename.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(ExportFilename, Stem) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F"
                               "\x91\xA7"; // one character of 18 bytes
    // The long cases sit around the 200-byte limit: 198 + 2 bytes fits exactly, 199 + 2 drops the
    // whole character, 182 + 18 fits and 190 + 18 does not. The split literals stop a hex escape
    // from taking the following letter as another digit.
    const struct {
        std::string name;
        std::string stem;
    } cases[] = {
        {"Kitchen/Living: 2nd floor", "Kitchen-Living- 2nd floor"},
        {"   ", "Untitled house"},
        {"", "Untitled house"},
        {"\t\n", "--"}, // replaced before trimming, so nothing is trimmed away
        {"Flat\nTwo", "Flat-Two"},
        {"a\\b//c", "a-b--c"},
        {"a\r\nb", "a--b"},
        {"a\x7f"
         "b\xC2\x85"
         "c",
         "a-b-c"},
        {"  The Amber House · Demo \u3000", "The Amber House · Demo"},
        {std::string(300, 'a'), std::string(200, 'a')},
        {std::string(198, 'a') + "\xC3\xA9" + "z", std::string(198, 'a') + "\xC3\xA9"},
        {std::string(199, 'a') + "\xC3\xA9", std::string(199, 'a')},
        {std::string(190, 'a') + family, std::string(190, 'a')},
        {std::string(182, 'a') + family + "b", std::string(182, 'a') + family},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportFilename::stem(c.name), "Nestorvale - " + c.stem) << c.name;
}

} // namespace
} // namespace vantrel
