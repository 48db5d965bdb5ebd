#include "host/ExportCheck.h"

#include "reader/MeteorReader.h"

#include <memory>
#include <vector>

namespace halvex
{

bool checkExportedFiles(const SExportResult& result, std::string& message)
{
	using namespace irr::reader;
	std::vector<std::unique_ptr<SModelFile> > files;
	for (const SWrittenFile& written : result.Files)
	{
		const std::string& path = written.Path;
		if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".log") == 0)
			continue;
		std::unique_ptr<SModelFile> file(new SModelFile);
		SReadMessage error;
		if (!readModelFile(path, *file, error))
		{
			message = "the export does not read back: " + error.text();
			return false;
		}
		// Only what a later check compares is kept: the vertices of large
		// geometry need not stay in memory.
		if (file->Kind == EFK_TEXT_GEOMETRY || file->Kind == EFK_BINARY_GEOMETRY)
			for (SGeometryObject& o : file->Geometry.Objects)
			{
				std::vector<SGeometryVertex>().swap(o.Vertices);
				std::vector<SGeometryFace>().swap(o.Faces);
			}
		files.push_back(std::move(file));
	}
	std::vector<const SModelFile*> read;
	for (const std::unique_ptr<SModelFile>& f : files)
		read.push_back(f.get());
	std::vector<SReadMessage> errors, warnings;
	crossCheck(read, errors, warnings);
	if (!errors.empty())
	{
		message = "the exported files disagree: " + errors.front().text();
		return false;
	}
	return true;
}

} // namespace halvex
