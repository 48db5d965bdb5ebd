#include "ui/CEventHandle.h"

#include "core/COstrel.h"

namespace irr
{

CEventHandle::CEventHandle(IOstrel* exporter)
	: Exporter(exporter)
{
}

CEventHandle::~CEventHandle()
{
}

bool CEventHandle::OnEvent(const SEvent& event)
{
	if (event.EventType != EET_GUI_EVENT || event.GUIEvent.EventType != gui::EGET_BUTTON_CLICKED)
		return false;
	if (!event.GUIEvent.Caller || !Exporter)
		return false;

	switch (event.GUIEvent.Caller->getID())
	{
	case EOCI_EXPORT_BUTTON:
		// The window closes whatever the export did; its outcome is in Result.
		Exporter->exportScene();
		break;
	case EOCI_BACK_BUTTON:
		Exporter->setResult(EER_CANCELLED);
		break;
	default:
		return false;
	}

	if (IrrlichtDevice* device = Exporter->getDevice())
		device->closeDevice();
	return true;
}

namespace
{

bool isWideSpace(wchar_t c)
{
	return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x3000;
}

// Value of a decimal digit, or -1.
s32 wideDigit(wchar_t c)
{
	if (c >= L'0' && c <= L'9')
		return c - L'0';
	if (c >= 0xFF10 && c <= 0xFF19)
		return static_cast<s32>(c - 0xFF10);
	return -1;
}

} // namespace

s32 readWideInt(const wchar_t* text)
{
	if (!text)
		return 0;
	while (isWideSpace(*text))
		++text;

	bool negative = false;
	if (*text == L'+' || *text == L'-')
	{
		negative = *text == L'-';
		++text;
	}

	// Accumulated as a magnitude that stops growing once it passes the
	// 32-bit range, so long digit runs cannot overflow.
	const s64 limit = negative ? 2147483648LL : 2147483647LL;
	s64 value = 0;
	for (s32 d = wideDigit(*text); d >= 0; d = wideDigit(*++text))
	{
		if (value <= limit)
			value = value * 10 + d;
	}
	if (value > limit)
		value = limit;
	return static_cast<s32>(negative ? -value : value);
}

} // namespace irr
