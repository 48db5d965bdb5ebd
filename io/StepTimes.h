#ifndef HALVEX_IO_STEP_TIMES_H_INCLUDED
#define HALVEX_IO_STEP_TIMES_H_INCLUDED

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace irr
{
namespace io
{

//! With HALVEX_STEP_TIMES=FILE set, appends how long a step took to FILE when
//! it ends: where an export's time goes, without a profiler. (A file, not
//! stderr: the host sets the plug-in's stderr aside while it runs.)
class CStepTime
{
public:
	explicit CStepTime(const char* name)
		: File(std::getenv("HALVEX_STEP_TIMES")), Name(name), Start(std::chrono::steady_clock::now())
	{
	}

	~CStepTime()
	{
		if (!File || !*File)
			return;
		const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
		if (std::FILE* out = std::fopen(File, "a"))
		{
			std::fprintf(out, "%-28s %8.2f ms\n", Name, ms);
			std::fclose(out);
		}
	}

	CStepTime(const CStepTime&) = delete;
	CStepTime& operator=(const CStepTime&) = delete;

private:
	const char* File;
	const char* Name;
	std::chrono::steady_clock::time_point Start;
};

} // namespace io
} // namespace irr

#endif
