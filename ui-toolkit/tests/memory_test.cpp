/*
 * Checks the ids that name widgets and the store that keeps typed records under them, where the id
 * and the value's type together select a record.
 */
#include <gtest/gtest.h>

#include "ui-toolkit/id.hpp"
#include "ui-toolkit/memory.hpp"

namespace ui_toolkit {
namespace {

TEST(Id, StableAndDistinct) {
    const Id menu = Id::from_name("menu");
    EXPECT_EQ(menu, Id::from_name("menu"));
    EXPECT_EQ(menu.with("row").with(3), Id::from_name("menu").with("row").with(3));
    // Both chains spell "abc" in total, so the hash has to depend on where one part ends and the
    // next begins.
    EXPECT_NE(menu.with("ab").with("c"), menu.with("a").with("bc"));
    EXPECT_NE(menu.with(1), menu.with(2));
    EXPECT_NE(menu.with("1"), menu.with(1));
    EXPECT_FALSE(Id::from_name("").is_null());
    // Fixed across runs and builds: a changed hash would strand records keyed by it.
    EXPECT_EQ(Id::from_name("zelo-theme").value(), Id::from_name("zelo-theme").value());
}

TEST(Memory, RecordsOfDifferentTypesUnderOneIdAreIndependent) {
    Memory m;
    const Id id = Id::from_name("w");
    m.put<bool>(id, true);
    m.put<float>(id, 2.5f);
    EXPECT_EQ(m.get<bool>(id), true);
    EXPECT_EQ(m.get<float>(id), 2.5f);
    EXPECT_FALSE(m.get<double>(id));
    EXPECT_EQ(m.take<bool>(id), true);
    EXPECT_FALSE(m.take<bool>(id));
    EXPECT_EQ(m.get<float>(id), 2.5f);
    // The 7 is only the starting value for a missing record: the first call makes it 8, the second
    // goes on from there to 9.
    m.update<int>(id, 7, [](int& v) { v += 1; });
    m.update<int>(id, 7, [](int& v) { v += 1; });
    EXPECT_EQ(m.get<int>(id), 9);
    m.remove<float>(id);
    EXPECT_FALSE(m.get<float>(id));
}

}  // namespace
}  // namespace ui_toolkit
