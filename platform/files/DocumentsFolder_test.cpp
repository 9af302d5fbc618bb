/*
 * Checks the lookup order with a table of override and environment values, pointing HOME at a
 * made-up folder so the expected paths don't depend on the account running the test.
 */
#include "platform/files/DocumentsFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DocumentsFolder, OverrideBeatsEnvironmentBeatsHome) {
    struct Case {
        const char* programOverride; // "" = none
        const char* environment;     // nullptr = unset
        const char* expected;
    } cases[] = {
        {"", nullptr, "/home/tester/Documents/Orvex Tools"},
        {"", "", "/home/tester/Documents/Orvex Tools"}, // empty variable = unset
        {"", "/data/docs", "/data/docs"},
        {"/cli/docs", "/data/docs", "/cli/docs"},
        {"/cli/docs", nullptr, "/cli/docs"},
    };
    const char* savedHome = std::getenv("HOME");
    // Copied because the setenv() below may invalidate the pointer from getenv().
    const std::string home = savedHome ? savedHome : "";
    setenv("HOME", "/home/tester", 1);
    for (const Case& c : cases) {
        if (c.environment)
            setenv("ORVEX_DOCUMENTS", c.environment, 1);
        else
            unsetenv("ORVEX_DOCUMENTS");
        // Set in every case, so "" clears the override left by the case before.
        setDocumentsFolderOverride(c.programOverride);
        EXPECT_EQ(documentsFolder(), std::filesystem::path(c.expected))
            << "override " << c.programOverride << ", environment "
            << (c.environment ? c.environment : "(unset)");
    }
    // Override and environment are process-wide, so they are reset for later tests.
    setDocumentsFolderOverride({});
    unsetenv("ORVEX_DOCUMENTS");
    if (savedHome)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
} // namespace platform
