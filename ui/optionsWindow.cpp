// The options window's controls: built from the settings fields, read back
// into them when the export starts.
#include "core/COstrel.h"

#include "io/TextUtil.h"
#include "model/ExportFormats.h"
#include "ui/CEventHandle.h"
#include "ui/OptionsWindowLayout.h"

#include <cstdio>

namespace irr
{

namespace
{

// Centred static text without border, word wrap or background, parented to the root and owned by
// it once added.
void addLabel(gui::IGUIEnvironment* env, gui::IGUIElement* root, const wchar_t* text,
	const core::rect<s32>& rect)
{
	gui::IGUIStaticText* label = env->addStaticText(text, rect, false, false, root, -1, false);
	label->setTextAlignment(gui::EGUIA_CENTER, gui::EGUIA_CENTER);
}

void addNumberBox(gui::IGUIEnvironment* env, gui::IGUIElement* root, s32 value,
	const core::rect<s32>& rect, s32 id)
{
	// Not the engine's integer constructor of core::stringw: it negates the
	// value first and so turns -2147483648 (a saturated entry, kept in the
	// settings) into garbage characters.
	c8 digits[16];
	// %d needs at most 11 characters for a 32-bit value (-2147483648), so 16 bytes always hold it
	// with its terminating zero.
	std::snprintf(digits, sizeof(digits), "%d", static_cast<int>(value));
	// The edit box has a border and carries the id that readNumber later looks up.
	env->addEditBox(widenBytes(digits).c_str(), rect, true, root, id);
}

void addList(gui::IGUIEnvironment* env, gui::IGUIElement* root, const core::rect<s32>& rect,
	s32 id, const wchar_t* const* items, u32 count, s32 selected)
{
	gui::IGUIComboBox* list = env->addComboBox(rect, root, id);
	// Each item's data is its position, so the selected index is also the position in items.
	for (u32 i = 0; i < count; ++i)
		list->addItem(items[i], i);
	list->setSelected(selected);
}

} // namespace

void COstrel::buildOptionsGUI(gui::IGUIEnvironment* env)
{
	if (!env)
		return;

	// The button rectangles come from the driver's screen size, which for the window that run
	// creates is OptionsWindowWidth x OptionsWindowHeight.
	const core::dimension2d<u32> screen = env->getVideoDriver()->getScreenSize();
	gui::IGUIElement* root = env->getRootGUIElement();

	static const wchar_t* const CoordItems[] = { L"3DMax", L"DirectX", L"OpenGL", L"Zenthra", L"Meteor" };
	static const wchar_t* const SpaceItems[] = { L"世界坐标系", L"模型坐标系" };
	const wchar_t* FormatItems[ExportFormatCount];
	// The labels follow ExportFormats in order, so an index in this box is an index into that
	// table, and that index is what ExportType holds.
	for (s32 i = 0; i < ExportFormatCount; ++i)
		FormatItems[i] = ExportFormats[i].Label;
	static const wchar_t* const MergeItems[] = { L"不合并动作", L"合并动作" };
	static const wchar_t* const AmountItems[] = { L"导出场景", L"导出结点" };

	addLabel(env, root, L"开始帧:", core::rect<s32>(5, 5, 100, 25));
	addNumberBox(env, root, StartFrame, core::rect<s32>(105, 5, 210, 25), EOCI_START_FRAME);
	addLabel(env, root, L"结束帧:", core::rect<s32>(5, 30, 100, 50));
	addNumberBox(env, root, EndFrame, core::rect<s32>(105, 30, 210, 50), EOCI_END_FRAME);
	addLabel(env, root, L"FPS:", core::rect<s32>(5, 55, 100, 75));
	addNumberBox(env, root, FPS, core::rect<s32>(105, 55, 210, 75), EOCI_FPS);

	addLabel(env, root, L"坐标系:", core::rect<s32>(235, 5, 330, 25));
	// CoordType is used directly as the selected index, the same value that readIndex stores back.
	addList(env, root, core::rect<s32>(335, 5, 440, 25), EOCI_COORD_TYPE, CoordItems, 5, CoordType);
	addLabel(env, root, L"相对关系:", core::rect<s32>(235, 30, 330, 50));
	// The two-item boxes map false to item 0 and true to item 1; readFlag reverses this as
	// "selection != 0".
	addList(env, root, core::rect<s32>(335, 30, 440, 50), EOCI_OBJECT_SPACE, SpaceItems, 2,
		UseObjectSpace ? 1 : 0);
	addLabel(env, root, L"导出格式:", core::rect<s32>(235, 55, 330, 75));
	addList(env, root, core::rect<s32>(335, 55, 440, 75), EOCI_EXPORT_TYPE, FormatItems, ExportFormatCount, ExportType);
	addLabel(env, root, L"动作合并:", core::rect<s32>(235, 80, 330, 100));
	addList(env, root, core::rect<s32>(335, 80, 440, 100), EOCI_MERGE_ACTION, MergeItems, 2,
		MergeAction ? 1 : 0);
	addLabel(env, root, L"导出数量:", core::rect<s32>(235, 105, 330, 125));
	addList(env, root, core::rect<s32>(335, 105, 440, 125), EOCI_EXPORT_SELECTED, AmountItems, 2,
		ExportSelected ? 1 : 0);

	// Both buttons are centred on the screen width.
	const SWindowRect ok = exportButtonRect(screen.Width, screen.Height);
	const SWindowRect back = backButtonRect(screen.Width, screen.Height);
	// With a 445 x 200 screen, the export button spans x 112..217 and y 165..195, and the back
	// button spans x 227..332. These match ExportButton and BackButton in the layout header.
	env->addButton(core::rect<s32>(ok.Left, ok.Top, ok.Right, ok.Bottom), root,
		EOCI_EXPORT_BUTTON, L"确定", 0);
	env->addButton(core::rect<s32>(back.Left, back.Top, back.Right, back.Bottom), root,
		EOCI_BACK_BUTTON, L"返回", 0);
}

namespace
{

// The control with the given id anywhere below the root, if it has the
// expected type; a control of another kind counts as missing.
gui::IGUIElement* findControl(gui::IGUIElement* root, s32 id, gui::EGUI_ELEMENT_TYPE type)
{
	// Searched recursively below the root, returning the first element with that id; the type
	// check means the static_casts in readIndex and readFlag only ever see a combo box.
	gui::IGUIElement* element = root->getElementFromId(id, true);
	return element && element->getType() == type ? element : 0;
}

void readNumber(gui::IGUIElement* root, s32 id, s32& field)
{
	// A missing box leaves the field as it was. Otherwise readWideInt gives 0 for text without
	// digits and saturates numbers out of range: 99999999999 becomes 2147483647.
	if (gui::IGUIElement* box = findControl(root, id, gui::EGUIET_EDIT_BOX))
		field = readWideInt(box->getText());
}

void readIndex(gui::IGUIElement* root, s32 id, s32& field)
{
	if (gui::IGUIElement* list = findControl(root, id, gui::EGUIET_COMBO_BOX))
		field = static_cast<gui::IGUIComboBox*>(list)->getSelected();
}

void readFlag(gui::IGUIElement* root, s32 id, bool& field)
{
	if (gui::IGUIElement* list = findControl(root, id, gui::EGUIET_COMBO_BOX))
		field = static_cast<gui::IGUIComboBox*>(list)->getSelected() != 0;
}

} // namespace

void COstrel::readWindowOptions(gui::IGUIEnvironment* env)
{
	// Without an environment or root, every field keeps its value; each control is read only if it
	// is found with the expected type.
	gui::IGUIElement* root = env ? env->getRootGUIElement() : 0;
	if (!root)
		return;

	readNumber(root, EOCI_START_FRAME, StartFrame);
	readNumber(root, EOCI_END_FRAME, EndFrame);
	readNumber(root, EOCI_FPS, FPS);
	readIndex(root, EOCI_COORD_TYPE, CoordType);
	readFlag(root, EOCI_OBJECT_SPACE, UseObjectSpace);
	readFlag(root, EOCI_MERGE_ACTION, MergeAction);
	readFlag(root, EOCI_EXPORT_SELECTED, ExportSelected);
	readIndex(root, EOCI_EXPORT_TYPE, ExportType);
}

} // namespace irr
