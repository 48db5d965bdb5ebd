// The options window as the outside sees it: its caption, its size and where
// its two buttons are. The window builds itself from these, and the host's
// window presser clicks the centres of the buttons; a layout change here
// moves both. Plain C++, so that programs without the engine can use it.
#pragma once

namespace irr
{

// The caption, wide for the window and UTF-8 for the window system.
constexpr const wchar_t* OptionsWindowCaption = L"Zenthra Exporter V1.3";
constexpr const char* OptionsWindowCaptionUtf8 = "Zenthra Exporter V1.3";

constexpr int OptionsWindowWidth = 445;
constexpr int OptionsWindowHeight = 200;

// A rectangle in window pixels, right and bottom exclusive as the engine's.
struct SWindowRect
{
	int Left, Top, Right, Bottom;

	constexpr int centreX() const { return (Left + Right) / 2; }
	constexpr int centreY() const { return (Top + Bottom) / 2; }
};

// The export ("确定") and back ("返回") buttons: 105 x 30 pixels, 5 above the
// bottom, side by side 10 apart around the middle of the window's width.
constexpr SWindowRect exportButtonRect(unsigned width, unsigned height)
{
	return { static_cast<int>(width / 2) - 110, static_cast<int>(height) - 35,
		static_cast<int>(width / 2) - 5, static_cast<int>(height) - 5 };
}

constexpr SWindowRect backButtonRect(unsigned width, unsigned height)
{
	return { static_cast<int>(width / 2) + 5, static_cast<int>(height) - 35,
		static_cast<int>(width / 2) + 110, static_cast<int>(height) - 5 };
}

// The buttons of the window at its own size.
constexpr SWindowRect ExportButton = exportButtonRect(OptionsWindowWidth, OptionsWindowHeight);
constexpr SWindowRect BackButton = backButtonRect(OptionsWindowWidth, OptionsWindowHeight);

} // namespace irr
