#include "engine/record/PlannedNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace veldrix;

// Thousands of names, with no room made for them first: the index grows as they come,
// and every name is still found, with the last change made to it.
TEST(PlannedNames, KeepsEveryNameAndItsLastChangeAsTheyGrow)
{
    PlannedNames planned;
    EXPECT_TRUE(planned.empty());
    EXPECT_FALSE(planned.find("a"));
    constexpr int count = 5000;
    for (int i = 0; i < count; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".txt";
        planned.leaves(name);
        planned.takes("old-" + name, static_cast<std::uint64_t>(i) + 1, 8, name);
    }
    planned.takes("file-7.txt", 99, 4, "elsewhere");  // taken again by the step after
    for (int i = 0; i < count; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".txt";
        const auto left = planned.find(name);
        ASSERT_TRUE(left) << name;
        const auto taken = planned.find("old-" + name);
        ASSERT_TRUE(taken) << name;
        EXPECT_TRUE(taken->holds);
        EXPECT_EQ(taken->inode, static_cast<std::uint64_t>(i) + 1);
        EXPECT_EQ(taken->from, name);
        EXPECT_EQ(std::strlen(taken->from.data()), name.size()) << "from ends with a '\\0'";
        if (i != 7) {
            EXPECT_FALSE(left->holds) << name;
        }
    }
    const auto again = planned.find("file-7.txt");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->holds);
    EXPECT_EQ(again->inode, 99u);
    EXPECT_EQ(again->type, 4);
    EXPECT_EQ(again->from, "elsewhere");
    EXPECT_FALSE(planned.find("file-5000.txt"));
    EXPECT_FALSE(planned.find("file-1.tx"));
}
