// The export's images: found and named after extraction, committed with
// each writer's files.
#include "core/COstrel.h"

#include "io/TextUtil.h"
#include "io/Utf8.h"

namespace irr
{

// Resets the plan on every call so files from an earlier plan are never committed; with
// EXPORT_NO_TEXTURES it stays empty, so the count is 0 and nothing is written.
void COstrel::prepareTextures()
{
	Textures = STexturePlan();
	if (Params.Options & EXPORT_NO_TEXTURES)
		return;
	STextureContext context;
	context.SceneFile = toUtf8(Scene ? Scene->GetSceneFileName() : nullptr);
	context.BaseName = Params.BaseName;
	context.Skin = ExportType == EET_SKC;
	planTextures(Model, context, Textures);
	// Each warning goes both to the log and to the problem report.
	for (const std::string& warning : Textures.Warnings)
	{
		writeFormatted(LogFile, "Texture warning: %s\r\n", warning.c_str());
		reportProblem(PROBLEM_WARNING, core::stringc(warning.c_str()));
	}
}

u32 COstrel::textureFileCount() const
{
	return static_cast<u32>(Textures.Files.size());
}

void COstrel::addTextureFiles(io::CCommitSet& files)
{
	for (const STextureFile& file : Textures.Files)
	{
		const io::path destination = toFilePath(Params.OutputDir + file.Name);
		// When the commit set returns no sink for a path, that texture is skipped.
		if (io::IOutputSink* out = files.add(destination))
			out->write(file.Bytes.data(), file.Bytes.size());
	}
}

void COstrel::logWrittenTextures()
{
	for (const STextureFile& file : Textures.Files)
	{
		// The path is built exactly as in addTextureFiles, so it matches the entries in
		// WriterReport.Written.
		const io::path destination = toFilePath(Params.OutputDir + file.Name);
		for (u32 i = 0; i < WriterReport.Written.size(); ++i)
			if (WriterReport.Written[i] == destination)
				writeFormatted(LogFile, "Texture file: %s\r\n", narrowLowByte(file.Name).c_str());
	}
}

} // namespace irr
