/*
 * Checks how FolderPlan turns a folder's wanted renames into an ordered list of steps. Each test
 * builds a name-sorted FolderListing, calls start, then rename or refuse once per entry by its
 * index, then finish, and reads steps. The fixed cases pin the exact steps for chains, cycles
 * through a parked temporary name, names that stay, and conflicts that hold back the whole folder.
 * A randomized test replays the steps on a set of names, failing any step that would overwrite a
 * name or move one that is absent, and then checks the names that result.
 */
#include "engine/walk/FolderPlan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace veldrix;
using Kind = RenameBatch::Kind;

namespace {

// Every name is added as a file and then sorted, so entry indices follow name order.
FolderListing listingOf(const std::vector<std::string>& names)
{
    FolderListing listing;
    for (const std::string& name : names)
        listing.add(name, EntryKind::File);
    listing.sortByName();
    return listing;
}

// If the name is missing, this records a failure and returns 0, so the test goes on using entry 0.
std::uint32_t entryOf(const FolderListing& listing, const std::string& name)
{
    for (std::uint32_t e = 0; e < listing.entries().size(); ++e)
        if (listing.name(listing.entries()[e]) == name)
            return e;
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

// Plans the renames (old -> new) of a folder holding `names`.
const std::vector<FolderPlan::Step>& plan(FolderPlan& plan, const FolderListing& listing,
                                          const std::vector<std::pair<std::string, std::string>>& renames)
{
    plan.start(listing);
    for (const auto& [from, to] : renames)
        plan.rename(entryOf(listing, from), to);
    plan.finish();
    // The returned reference points into the plan, so the plan must outlive its use.
    return plan.steps();
}

std::string describe(const std::vector<FolderPlan::Step>& steps)
{
    // One letter for each kind, then from>to and any note in parentheses, each step ended by "; ".
    // A rename of a to x reads "R a>x; ".
    std::string out;
    for (const FolderPlan::Step& s : steps) {
        switch (s.kind) {
        case Kind::Rename: out += "R "; break;
        case Kind::SameName: out += "S "; break;
        case Kind::Park: out += "P "; break;
        case Kind::Unpark: out += "U "; break;
        case Kind::Conflict: out += "C "; break;
        case Kind::HeldBack: out += "H "; break;
        default: out += "? "; break;
        }
        out.append(s.from).append(">").append(s.to);
        if (!s.note.empty())
            out.append(" (").append(s.note).append(")");
        out += "; ";
    }
    return out;
}

// Does the steps on a folder of names, failing where a step would replace an entry or
// take a name that is not there: what a no-replace rename refuses.
std::set<std::string> replay(std::set<std::string> names, const std::vector<FolderPlan::Step>& steps)
{
    for (const FolderPlan::Step& s : steps) {
        // These kinds change nothing on disk; Rename, Park and Unpark move one name to another.
        if (s.kind == Kind::SameName || s.kind == Kind::Conflict || s.kind == Kind::HeldBack)
            continue;
        EXPECT_TRUE(names.contains(std::string(s.from))) << s.from << " is not there";
        // insert gives false when the target already exists, which is the case a no-replace rename
        // would refuse.
        EXPECT_TRUE(names.insert(std::string(s.to)).second) << s.to << " would be replaced";
        names.erase(std::string(s.from));
    }
    return names;
}

}  // namespace

TEST(FolderPlanTest, OrdersChainsAndCyclesOrRefusesConflicts)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::pair<std::string, std::string>> renames;
        std::string steps;
    };
    // A cycle parks its first entry under the lowest temporary number the folder lacks, and the
    // unpark step notes the name that was parked. Once any conflict appears, every other rename in
    // the folder is held back.
    const Case cases[] = {
        {"independent renames keep their order", {"a", "b"}, {{"a", "x"}, {"b", "y"}}, "R a>x; R b>y; "},
        {"a chain goes from its free end", {"1", "2", "3"}, {{"1", "2"}, {"2", "3"}, {"3", "4"}},
         "R 3>4; R 2>3; R 1>2; "},
        {"a swap goes through a temporary name", {"a", "b"}, {{"a", "b"}, {"b", "a"}},
         "P a>.veldrix-rename-1; R b>a; U .veldrix-rename-1>b (a); "},
        {"a cycle of three", {"a", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"c", "a"}},
         "P a>.veldrix-rename-1; R c>a; R b>c; U .veldrix-rename-1>b (a); "},
        {"the temporary name is one the folder lacks", {"a", "b", ".veldrix-rename-1"}, {{"a", "b"}, {"b", "a"}},
         "P a>.veldrix-rename-2; R b>a; U .veldrix-rename-2>b (a); "},
        {"a name that stays has its line", {"a", "b"}, {{"a", "a"}, {"b", "c"}}, "S a>a; R b>c; "},
        {"two into one: both refused, nothing renamed", {"a", "b", "c"}, {{"a", "x"}, {"b", "x"}, {"c", "y"}},
         "C a>x (b); C b>x (a); H c>y; "},
        {"a name held by an entry that stays", {"a", "keep"}, {{"a", "keep"}}, "C a>keep (keep); "},
        {"a name held by an entry staying under its own name", {"a", "b"}, {{"a", "b"}, {"b", "b"}},
         "C a>b (b); H b>b; "},
    };
    for (const Case& c : cases) {
        const FolderListing listing = listingOf(c.names);
        FolderPlan folderPlan;
        EXPECT_EQ(describe(plan(folderPlan, listing, c.renames)), c.steps) << c.what;
    }
}

TEST(FolderPlanTest, RefusedNamesStopTheWholeFolder)
{
    const FolderListing listing = listingOf({"a", "b"});
    FolderPlan folderPlan;
    folderPlan.start(listing);
    folderPlan.rename(entryOf(listing, "a"), "x");
    // A refusal with an empty name is listed as a conflict that keeps its error, and it holds back
    // a rename of a that was free of conflict.
    folderPlan.refuse(entryOf(listing, "b"), "", EINVAL);
    folderPlan.finish();
    ASSERT_EQ(describe(folderPlan.steps()), "H a>x; C b>; ");
    EXPECT_EQ(folderPlan.steps()[1].error, EINVAL);
}

// Any mapping of a folder's names onto distinct new names is planned into steps that a
// no-replace rename can do one after another, ending with exactly the wanted names.
TEST(FolderPlanTest, AnyPermutationPlansIntoStepsThatNeverReplace)
{
    // The fixed seed makes every round repeat the same way.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const int count = 1 + static_cast<int>(random() % 12);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back("n" + std::to_string(i));
        // New names from the same names and a few fresh ones, each used once.
        std::vector<std::string> targets = names;
        // count names plus three fresh ones are shuffled and the first count are used, so the new
        // names are distinct.
        for (int i = 0; i < 3; ++i)
            targets.push_back("m" + std::to_string(i));
        std::shuffle(targets.begin(), targets.end(), random);
        std::vector<std::pair<std::string, std::string>> renames;
        std::map<std::string, std::string> wanted;
        for (int i = 0; i < count; ++i) {
            // Roughly one name in four is left out of the renames.
            if (random() % 4 == 0) {
                wanted[names[i]] = names[i];  // not selected: it stays, and may block a rename
                continue;
            }
            renames.emplace_back(names[i], targets[i]);
            wanted[names[i]] = targets[i];
        }
        const FolderListing listing = listingOf(names);
        FolderPlan folderPlan;
        const auto& steps = plan(folderPlan, listing, renames);

        std::set<std::string> expected;
        for (const auto& [from, to] : wanted)
            expected.insert(to);
        // Example: if n0 stays and n1 is renamed to n0, wanted has two keys but expected has only
        // {n0}.
        const bool blocked = expected.size() < wanted.size();  // a rename onto a name that stays
        std::set<std::string> before(names.begin(), names.end());
        const std::set<std::string> after = replay(before, steps);
        if (blocked) {
            // A blocked folder must come out unchanged, with steps that report the conflict.
            EXPECT_EQ(after, before) << describe(steps);
            EXPECT_FALSE(steps.empty());
        } else {
            EXPECT_EQ(after, expected) << describe(steps);
        }
    }
}
