// The host's window presser clicks where the real options window has its
// buttons: built on a null device, each presser point hits its own button
// and nothing drawn over it.
#include "core/COstrel.h"
#include "display/CWindowPresser.h"
#include "ui/CEventHandle.h"
#include "ui/OptionsWindowLayout.h"

#include <gtest/gtest.h>

using namespace irr;

namespace
{

// One button to check: Name labels the test instance, Id finds the button in the built GUI, X,Y is
// the presser's point in window pixels and Text is the caption the button must carry.
struct SPressPoint
{
	const char* Name;
	s32 Id;
	int X, Y;
	const wchar_t* Text;
};

class PresserPoint : public ::testing::TestWithParam<SPressPoint> {};

TEST_P(PresserPoint, LiesInsideItsButton)
{
	const SPressPoint& p = GetParam();
	// The null device is sized as the options window, so absolute GUI coordinates equal window
	// pixels.
	IrrlichtDevice* device = createDevice(video::EDT_NULL,
		core::dimension2d<u32>(OptionsWindowWidth, OptionsWindowHeight));
	ASSERT_NE(device, nullptr);
	COstrel exporter;
	exporter.Device = device;
	gui::IGUIEnvironment* env = device->getGUIEnvironment();
	exporter.buildOptionsGUI(env);

	gui::IGUIElement* root = env->getRootGUIElement();
	gui::IGUIElement* button = root->getElementFromId(p.Id, true);
	ASSERT_NE(button, nullptr);
	EXPECT_EQ(button->getType(), gui::EGUIET_BUTTON);
	EXPECT_STREQ(button->getText(), p.Text);
	const core::position2d<s32> point(p.X, p.Y);
	EXPECT_TRUE(button->getAbsolutePosition().isPointInside(point))
		<< p.X << "," << p.Y << " outside the button";
	// getElementFromPoint returns the topmost element under the point, so equality shows no other
	// element covers the button there.
	EXPECT_EQ(root->getElementFromPoint(point), button);

	// The exporter's pointer is cleared before the device is released.
	exporter.Device = nullptr;
	device->drop();
}

// Instances are named from Name, for example Buttons/PresserPoint.LiesInsideItsButton/Export.
INSTANTIATE_TEST_SUITE_P(Buttons, PresserPoint, ::testing::Values(
	SPressPoint{ "Export", EOCI_EXPORT_BUTTON, halvex::CWindowPresser::ExportX,
		halvex::CWindowPresser::ExportY, L"确定" },
	SPressPoint{ "Back", EOCI_BACK_BUTTON, halvex::CWindowPresser::BackX,
		halvex::CWindowPresser::BackY, L"返回" }),
	[](const ::testing::TestParamInfo<SPressPoint>& info) { return std::string(info.param.Name); });

} // namespace
