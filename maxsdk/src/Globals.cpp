// Process-wide state of the substitute: what a running 3ds Max holds.
#include "SubstituteScene.h"
#include "WideText.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace
{

// The scene that GetIGameInterface returns and that the frame timing reads; it is null until one
// is set.
maxsub::Scene* g_scene = nullptr;
Interface* g_core = nullptr;
IGameErrorCallBack* g_errorCallback = nullptr;
// Kept until the next raiseError. GetLastIGameErrorText returns a pointer into g_lastErrorText,
// which stays valid only until then.
IGameError g_lastError = 0;
std::wstring g_lastErrorText;
// Returned when no scene is open, so callers always get a manager. Settings made on it do not
// carry over to any scene.
maxsub::ConversionManager g_noSceneConversion;

} // namespace

namespace maxsub
{

void setCurrentScene(Scene* scene) { g_scene = scene; }
Scene* currentScene() { return g_scene; }
void setCoreInterface(Interface* iface) { g_core = iface; }
IGameErrorCallBack* errorCallback() { return g_errorCallback; }

// Records the error before calling the callback, so the callback can read it back through
// GetLastIGameError.
void raiseError(IGameError code, const std::wstring& text)
{
	g_lastError = code;
	g_lastErrorText = text;
	if (g_errorCallback)
		g_errorCallback->ErrorProc(code);
}

// Saves the previous scene and host and restores them in the destructor, so nested scopes unwind
// in order. A null host leaves g_core untouched, both here and on restore.
ScopedCurrentScene::ScopedCurrentScene(Scene& scene, Interface* host)
	: PreviousScene(g_scene), PreviousHost(g_core), HostSet(host != nullptr)
{
	g_scene = &scene;
	if (host)
		g_core = host;
}

ScopedCurrentScene::~ScopedCurrentScene()
{
	g_scene = PreviousScene;
	if (HostSet)
		g_core = PreviousHost;
}

} // namespace maxsub

// ---- SDK ----------------------------------------------------------------------

void* MaxHeapOperators::operator new(std::size_t size) { return ::operator new(size); }
void MaxHeapOperators::operator delete(void* p) noexcept { ::operator delete(p); }
void* MaxHeapOperators::operator new[](std::size_t size) { return ::operator new[](size); }
void MaxHeapOperators::operator delete[](void* p) noexcept { ::operator delete[](p); }

Interface* GetCOREInterface() { return g_core; }

// The fallback is 30 fps: 4800 / 30 = 160 ticks per frame.
int GetTicksPerFrame() { return g_scene ? g_scene->ticksPerFrame() : TICKS_PER_SECOND / 30; }

int GetFrameRate() { return g_scene ? g_scene->frameRate() : 30; }

namespace
{

struct SNotifyEntry
{
	NOTIFYPROC Proc;
	void* Param;
	int Code;
};

std::vector<SNotifyEntry>& notifyEntries()
{
	// A function-local static, so the list exists on first use whatever the order of static
	// initialisation.
	static std::vector<SNotifyEntry> entries;
	return entries;
}

} // namespace

int RegisterNotification(NOTIFYPROC proc, void* param, int code)
{
	if (!proc)
		return 0;
	// Duplicates are kept, and each one is called. UnRegisterNotification removes only the first
	// exact match per call.
	notifyEntries().push_back({proc, param, code});
	return 1;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param, int code)
{
	std::vector<SNotifyEntry>& entries = notifyEntries();
	for (auto it = entries.begin(); it != entries.end(); ++it)
		if (it->Proc == proc && it->Param == param && it->Code == code)
		{
			entries.erase(it);
			return 1;
		}
	return 0;
}

void BroadcastNotification(int code, void* callParam)
{
	// A copy: a handler may unregister itself.
	const std::vector<SNotifyEntry> entries = notifyEntries();
	// Handlers registered during this broadcast are not called until the next one.
	for (const SNotifyEntry& e : entries)
		if (e.Code == code)
		{
			NotifyInfo info{code, callParam};
			e.Proc(e.Param, &info);
		}
}

void DebugPrint(const MCHAR* format, ...)
{
	if (!format)
		return;
	// The SDK's wide formats follow the Windows convention: %s and %c take
	// wide arguments. Here the C library wants %ls and %lc for that.
	std::wstring fmt;
	// Example: "%5s" becomes "%5ls" and "%c" becomes "%lc". "%%" is copied whole, and other
	// conversions pass through unchanged.
	for (const MCHAR* p = format; *p; ++p)
	{
		fmt += *p;
		if (*p != L'%')
			continue;
		++p;
		if (*p == L'%')
		{
			fmt += *p;
			continue;
		}
		while (*p && std::wcschr(L"-+ #0123456789.*", *p))
			fmt += *p++;
		if (*p == L's' || *p == L'c')
			fmt += L'l';
		// A format that ends right after '%' or its flags stops here.
		if (!*p)
			break;
		fmt += *p;
	}
	std::vector<wchar_t> buffer(1024);
	// vswprintf gives no needed size, only a negative result on failure. The buffer therefore
	// grows fourfold (1024, 4096, ...), and once it passes 1 << 20 nothing is printed.
	for (;;)
	{
		va_list args;
		// va_start runs again on each attempt, because the previous try consumed the list.
		va_start(args, format);
		const int n = std::vswprintf(buffer.data(), buffer.size(), fmt.c_str(), args);
		va_end(args);
		if (n >= 0)
			break;
		if (buffer.size() > (1u << 20))
			return;
		buffer.resize(buffer.size() * 4);
	}
	const std::string text = maxsub::utf8Of(buffer.data());
	std::fputs(text.c_str(), stderr);
}

// ---- IGame globals ----------------------------------------------------------------

IGameScene* GetIGameInterface()
{
	// Records error 10 but still returns the null scene.
	if (!g_scene)
		maxsub::raiseError(10, L"no scene is open");
	return g_scene;
}

float GetIGameVersion() { return IGAME_VERSION_NUMBER; }

IGameConversionManager* GetConversionManager()
{
	return g_scene ? &g_scene->conversion() : &g_noSceneConversion;
}

void SetErrorCallBack(IGameErrorCallBack* callback) { g_errorCallback = callback; }

IGameError GetLastIGameError() { return g_lastError; }

const MCHAR* GetLastIGameErrorText() { return g_lastErrorText.c_str(); }
