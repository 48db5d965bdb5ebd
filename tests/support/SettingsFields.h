// The eight stored settings of the options window compared field by field,
// between any two records that carry them under the core's names (the
// exporter itself, the host's settings, a test's table row).
#pragma once

#include "settings/StoredSettings.h"

#include <gtest/gtest.h>

namespace halvex_test
{

template <class A, class B>
void expectSameSettings(const A& actual, const B& expected)
{
	EXPECT_EQ(actual.MergeAction, expected.MergeAction);
	EXPECT_EQ(actual.UseObjectSpace, expected.UseObjectSpace);
	EXPECT_EQ(actual.ExportSelected, expected.ExportSelected);
	EXPECT_EQ(actual.FPS, expected.FPS);
	EXPECT_EQ(actual.StartFrame, expected.StartFrame);
	EXPECT_EQ(actual.EndFrame, expected.EndFrame);
	EXPECT_EQ(actual.ExportType, expected.ExportType);
	EXPECT_EQ(actual.CoordType, expected.CoordType);
}

// A record of the eight fields, in the settings file's order.
inline irr::SSettings makeSettings(bool merge, bool object, bool selected, int fps, int start, int end, int type,
	int coord)
{
	irr::SSettings s;
	s.MergeAction = merge;
	s.UseObjectSpace = object;
	s.ExportSelected = selected;
	s.FPS = fps;
	s.StartFrame = start;
	s.EndFrame = end;
	s.ExportType = type;
	s.CoordType = coord;
	return s;
}

} // namespace halvex_test
