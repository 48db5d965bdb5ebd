// Where the system's output goes before it reaches a file: every writer
// renders into a sink, and only the commit (io/CommitFile.h) touches the
// destination.
#pragma once

#include <irrlicht.h>

#include <cstddef>
#include <vector>

namespace irr
{
namespace io
{

class IOutputSink
{
public:
	virtual ~IOutputSink() {}
	virtual void write(const void* data, size_t size) = 0;
};

// A growable in-memory output (the settings file, tests, benchmarks).
class COutputBuffer : public IOutputSink
{
public:
	void write(const void* data, size_t size) override
	{
		const u8* bytes = static_cast<const u8*>(data);
		Bytes.insert(Bytes.end(), bytes, bytes + size);
	}
	const std::vector<u8>& bytes() const { return Bytes; }
	size_t size() const { return Bytes.size(); }
	void clear() { Bytes.clear(); }

private:
	std::vector<u8> Bytes;
};

// The engine's write file over a buffer, for writers that speak IWriteFile
// (the XML writer). Seeking is not offered: output is appended.
class CBufferWriteFile : public IWriteFile
{
public:
	CBufferWriteFile(COutputBuffer& buffer, const path& name) : Buffer(buffer), Name(name) {}
	s32 write(const void* buffer, u32 sizeToWrite) override
	{
		Buffer.write(buffer, sizeToWrite);
		return static_cast<s32>(sizeToWrite);
	}
	bool seek(long, bool) override { return false; }
	long getPos() const override { return static_cast<long>(Buffer.size()); }
	const path& getFileName() const override { return Name; }

private:
	COutputBuffer& Buffer;
	path Name;
};

} // namespace io

// printf-style text into a sink, always with '.' as decimal separator
// whatever the process locale; the whole formatted text is written, however
// long. A null sink or format writes nothing. Every text the system writes
// (log, Meteor and Zenthra text formats) is formatted here.
void writeFormatted(io::IOutputSink* sink, const c8* format, ...)
#if defined(__GNUC__)
	__attribute__((format(printf, 2, 3)))
#endif
	;

} // namespace irr
