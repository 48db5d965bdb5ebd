// The per-vertex bone lists: up to four elements in place, more on the heap,
// and every copy a list of its own whichever way it is stored.
#include "model/InlineArray.h"

#include <gtest/gtest.h>

#include <vector>

using irr::u32;

namespace halvex_test
{
namespace
{

typedef irr::core::CInlineArray<irr::s32, 4> CList;

CList listOf(u32 count, irr::s32 first)
{
	CList list;
	for (u32 i = 0; i < count; ++i)
		list.push_back(first + static_cast<irr::s32>(i));
	return list;
}

void expectList(const CList& list, u32 count, irr::s32 first)
{
	ASSERT_EQ(list.size(), count);
	for (u32 i = 0; i < count; ++i)
		EXPECT_EQ(list[i], first + static_cast<irr::s32>(i)) << "element " << i;
}

// Lengths on both sides of the room in place.
const u32 Lengths[] = { 0, 1, 4, 5, 9 };

class InlineArray : public ::testing::TestWithParam<u32> {};

TEST_P(InlineArray, CopiesAndAssignmentsAreIndependent)
{
	const u32 n = GetParam();
	const CList original = listOf(n, 100);
	expectList(original, n, 100);

	CList copy(original);
	expectList(copy, n, 100);
	for (u32 length : Lengths)
	{
		SCOPED_TRACE(length);
		CList target = listOf(length, 500);
		target = original;
		expectList(target, n, 100);
		if (n)
			target[0] = -1;
		target.push_back(7);
		expectList(original, n, 100);
	}
	// Self-assignment keeps the elements.
	CList& same = copy;
	copy = same;
	expectList(copy, n, 100);
}

TEST_P(InlineArray, EmptiedListIsReusedAndGrowsAgain)
{
	const u32 n = GetParam();
	CList list = listOf(n, 1);
	list.set_used(0);
	EXPECT_TRUE(list.empty());
	for (u32 i = 0; i < 6; ++i)
		list.push_back(static_cast<irr::s32>(40 + i));
	expectList(list, 6, 40);
	list.set_used(8);
	EXPECT_EQ(list[6], 0);
	EXPECT_EQ(list[7], 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, InlineArray, ::testing::ValuesIn(Lengths));

TEST(InlineArrayGrowth, PushingItsOwnElementWhileGrowing)
{
	// The element passed in lives in the storage that growing replaces.
	CList list = listOf(4, 10);
	list.push_back(list[0]);
	list.push_back(list[4]);
	for (u32 i = 0; i < 3; ++i)
		list.push_back(list[list.size() - 1]);
	const std::vector<irr::s32> expected = { 10, 11, 12, 13, 10, 10, 10, 10, 10 };
	ASSERT_EQ(list.size(), expected.size());
	for (u32 i = 0; i < list.size(); ++i)
		EXPECT_EQ(list[i], expected[i]) << "element " << i;
}

} // namespace
} // namespace halvex_test
