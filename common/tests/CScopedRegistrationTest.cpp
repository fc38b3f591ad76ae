#include "common/CScopedRegistration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Registrations declared one after another are undone in the reverse order
// when their scope ends, each once, including one registered later and one
// that only releases; an early Undo is not repeated.
TEST(CScopedRegistrationTest, DeclarationOrderIsTheReverseOfTheUndoOrder)
{
    std::vector<std::string> steps;
    {
        CScopedRegistration hook([&] { steps.push_back("set hook"); }, [&] { steps.push_back("undo hook"); });
        CScopedRegistration release([&] { steps.push_back("release"); });
        CScopedRegistration later;
        EXPECT_FALSE(later.IsRegistered());
        CScopedRegistration early([] {}, [&] { steps.push_back("undo early"); });
        early.Undo();
        early.Undo();
        later.Register([&] { steps.push_back("set later"); }, [&] { steps.push_back("undo later"); });
        EXPECT_TRUE(later.IsRegistered());
        steps.push_back("scope ends");
    }
    const std::vector<std::string> expected = {"set hook",   "undo early", "set later", "scope ends",
                                               "undo later", "release",    "undo hook"};
    EXPECT_EQ(steps, expected);
}

// Registering again undoes the registration held first.
TEST(CScopedRegistrationTest, RegisteringAgainUndoesTheFirst)
{
    int slot = 0;
    std::vector<int> undone;
    {
        CScopedRegistration target([&] { slot = 1; }, [&] { undone.push_back(1), slot = 0; });
        target.Register([&] { slot = 2; }, [&] { undone.push_back(2), slot = 0; });
        EXPECT_EQ(slot, 2);
        EXPECT_EQ(undone, std::vector<int>{1});
    }
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(undone, (std::vector<int>{1, 2}));
}
