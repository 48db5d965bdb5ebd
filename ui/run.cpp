#include "core/COstrel.h"

#include "engine/EngineLibrary.h"
#include "io/TextUtil.h"
#include "font/CGUITTFont.h"
#include "ui/CEventHandle.h"
#include "ui/OptionsWindowLayout.h"


namespace irr
{

namespace
{

const video::SColor ClearColour(255, 200, 200, 200);

// At most about 60 frames a second while the window is active; a short
// pause per pass while it is not.
const u32 FrameIntervalMs = 16;
const u32 InactiveSleepMs = 5;

// Skin default texts, in the order of gui::EGUI_DEFAULT_TEXT.
const wchar_t* const SkinTexts[gui::EGDT_COUNT] = {
	L"确定",       // EGDT_MSG_BOX_OK
	L"取消",       // EGDT_MSG_BOX_CANCEL
	L"是",         // EGDT_MSG_BOX_YES
	L"否",         // EGDT_MSG_BOX_NO
	L"关闭",       // EGDT_WINDOW_CLOSE
	L"最大化窗口", // EGDT_WINDOW_MAXIMIZE
	L"最小化窗口", // EGDT_WINDOW_MINIMIZE
	L"重设置窗口"  // EGDT_WINDOW_RESTORE
};

void installFont(gui::IGUIEnvironment* env, gui::CGUITTFont* font)
{
	gui::IGUISkin* skin = env->getSkin();
	skin->setFont(font, gui::EGDF_DEFAULT);
	font->drop();

	for (s32 i = 0; i < gui::EGDT_COUNT; ++i)
		skin->setDefaultText(static_cast<gui::EGUI_DEFAULT_TEXT>(i), SkinTexts[i]);

	// The engine's skin is partly translucent; over the grey clear colour
	// that reads badly, so every colour is made opaque.
	for (s32 i = 0; i < gui::EGDC_COUNT; ++i)
	{
		const gui::EGUI_DEFAULT_COLOR which = static_cast<gui::EGUI_DEFAULT_COLOR>(i);
		video::SColor colour = skin->getColor(which);
		colour.setAlpha(255);
		skin->setColor(which, colour);
	}
}

} // namespace

s32 COstrel::run()
{
	Result = EER_CANCELLED;
	// A script's export waits for nobody: no window, no display.
	if (Params.SuppressPrompts)
		return runWithoutPrompts();

	CEventHandle receiver(this);

	if (!Device)
	{
		Device = engine::createDevice(video::EDT_OPENGL,
			core::dimension2d<u32>(OptionsWindowWidth, OptionsWindowHeight), 32,
			false, false, false, &receiver);
		if (!Device)
			return Result;
		Device->setWindowCaption(OptionsWindowCaption);
	}

	preparePaths();
	loadSettings();

	video::IVideoDriver* driver = Device->getVideoDriver();
	gui::IGUIEnvironment* env = Device->getGUIEnvironment();

	if (gui::CGUITTFont* font = gui::CGUITTFont::create(env, toFilePath(Params.PluginDir + L"VelmarFont.ttc")))
		installFont(env, font);

	buildOptionsGUI(env);

	// The dialog is static: drawing it as fast as possible, or spinning while
	// nobody looks at it, only burns a processor core of the host program.
	ITimer* timer = Device->getTimer();
	bool drawn = false;
	u32 lastFrame = 0;
	while (Device->run())
	{
		if (!Device->isWindowActive())
		{
			Device->sleep(InactiveSleepMs);
			continue;
		}
		const u32 sinceLast = timer->getRealTime() - lastFrame;
		if (drawn && sinceLast < FrameIntervalMs)
		{
			// Back to run() after the pause, so that input is handled
			// before the next frame.
			Device->sleep(FrameIntervalMs - sinceLast);
			continue;
		}
		lastFrame = timer->getRealTime();
		drawn = true;
		driver->beginScene(true, true, ClearColour);
		env->drawAll();
		driver->endScene();
	}

	Device->drop();
	Device = 0;
	return Result;
}

s32 COstrel::runWithoutPrompts()
{
	// What a press of the export button does, with the settings the window
	// would have opened with: the same export, log, files and saved settings.
	preparePaths();
	loadSettings();
	exportScene();
	return Result;
}

bool COstrel::canKeepSettings() const
{
	return Device || Params.SuppressPrompts;
}

} // namespace irr
