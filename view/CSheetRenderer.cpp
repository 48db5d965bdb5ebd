/*
 * Draws a sheet of cells, each a model in one pose seen from one view kind, into a single
 * off-screen OpenGL picture and stores the encoded result at the given path. renderSheet first
 * grows one SCamera per view kind over the points of every cell using that kind, so those cells
 * share one framing; frameCell then fits it into each cell's rectangle. Each cell is drawn with
 * setCamera, drawMesh, drawHitBoxes and drawSkeleton, in that order, and then labelled. readTarget
 * copies the target into an image, which is encoded into a CMemoryWriteFile and committed to the
 * path.
 */
#include "view/CSheetRenderer.h"

#include "io/CommitFile.h"
#include "font/CGUITTFont.h"
#include "display/CVirtualDisplay.h"
#include "engine/EngineLibrary.h"

#include <irrlicht.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <limits>
#include <vector>

namespace fs = std::filesystem;

namespace irr
{
namespace view
{

namespace
{

// A picture's encoded bytes, held in memory.
class CMemoryWriteFile : public io::IWriteFile
{
public:
	// The name is kept so that the driver can choose an image writer by the file name's extension.
	explicit CMemoryWriteFile(const io::path& name) : Name(name) {}

	s32 write(const void* buffer, u32 sizeToWrite) override
	{
		const u8* bytes = static_cast<const u8*>(buffer);
		// Grows the buffer to cover the write; after a seek past the end, resize fills the gap
		// with zero bytes.
		if (Pos + sizeToWrite > Bytes.size())
			Bytes.resize(Pos + sizeToWrite);
		std::copy(bytes, bytes + sizeToWrite, Bytes.begin() + static_cast<std::ptrdiff_t>(Pos));
		Pos += sizeToWrite;
		return static_cast<s32>(sizeToWrite);
	}
	bool seek(long finalPos, bool relativeMovement) override
	{
		// A negative target is refused and leaves Pos alone; a target past the end is allowed and
		// only takes effect on the next write.
		const long to = relativeMovement ? static_cast<long>(Pos) + finalPos : finalPos;
		if (to < 0)
			return false;
		Pos = static_cast<size_t>(to);
		return true;
	}
	long getPos() const override { return static_cast<long>(Pos); }
	const io::path& getFileName() const override { return Name; }
	const std::vector<u8>& bytes() const { return Bytes; }

private:
	io::path Name;
	std::vector<u8> Bytes;
	size_t Pos = 0;
};

const u32 LabelBand = 22;   // pixels above the drawing for the cell's label

// The files are right-handed with Z up; the engine is left-handed with Y up.
// Swapping Y and Z converts one into the other without mirroring.
core::vector3df toEngine(const SVec3& p)
{
	return core::vector3df(p.X, p.Z, p.Y);
}

// An orthographic view direction with its right and up axes, plus the bounds of every point
// included so far, measured along each axis by dot product.
struct SCamera
{
	SVec3 Forward, Right, Up;
	float Low[3] = { 0, 0, 0 }, High[3] = { 0, 0, 0 };   // along Right, Up, Forward
	bool Empty = true;
};

SCamera cameraOf(EViewKind kind)
{
	SCamera c;
	SVec3 up = vec3(0, 0, 1);
	switch (kind)
	{
	case EVK_FRONT: c.Forward = vec3(0, 1, 0); break;
	case EVK_SIDE: c.Forward = vec3(-1, 0, 0); break;
	case EVK_TOP: c.Forward = vec3(0, 0, -1); up = vec3(0, 1, 0); break;
	// Any other view kind looks along one diagonal from the front, one side and above, still with
	// Z as up.
	default: c.Forward = normalized(vec3(-0.8f, 1.0f, -0.45f)); break;
	}
	// Right is Forward x up, normalised; Up is Right x Forward, a unit vector because both factors
	// are unit and perpendicular. The top view takes +Y as up so that the cross product is not of
	// parallel vectors.
	c.Right = normalized(cross(c.Forward, up));
	c.Up = cross(c.Right, c.Forward);
	return c;
}

void include(SCamera& c, const SVec3& p)
{
	const float d[3] = { dot(p, c.Right), dot(p, c.Up), dot(p, c.Forward) };
	for (int i = 0; i < 3; ++i)
	{
		// The first point sets both bounds on every axis; later points only widen them.
		if (c.Empty || d[i] < c.Low[i])
			c.Low[i] = d[i];
		if (c.Empty || d[i] > c.High[i])
			c.High[i] = d[i];
	}
	c.Empty = false;
}

// A cell's placement on the sheet and its camera's scale (pixels per unit).
struct SFrame
{
	core::recti Rect;
	float Scale = 1;
	float CentreRight = 0, CentreUp = 0;
};

SFrame frameCell(const SCamera& c, const core::recti& rect)
{
	SFrame f;
	f.Rect = rect;
	// A floor of 1e-4 avoids a division by zero for a flat or single-point extent.
	const float width = std::max(c.High[0] - c.Low[0], 1e-4f);
	const float height = std::max(c.High[1] - c.Low[1], 1e-4f);
	const float room = std::max(8.f, static_cast<float>(rect.getHeight()) - LabelBand);
	// Fills 88% of the tighter direction. Example: a 400 x 300 cell gives room 278, and bounds 2
	// wide and 1 high give min(176, 244.64) = 176 pixels per unit.
	f.Scale = std::min(rect.getWidth() * 0.88f / width, room * 0.88f / height);
	// The bounds' centre maps to the cell's centre. The up centre is raised by half the band in
	// units (11 / 176 = 0.0625 at 176 pixels per unit), which moves the drawing 11 pixels down.
	f.CentreRight = (c.Low[0] + c.High[0]) / 2;
	// The drawing sits below the label band.
	f.CentreUp = (c.Low[1] + c.High[1]) / 2 + LabelBand / 2.f / f.Scale;
	return f;
}

core::position2di project(const SCamera& c, const SFrame& f, const SVec3& p)
{
	// Screen y grows downwards, so the up offset is subtracted; this must agree with setCamera's
	// framing, or bone names drift off their bones.
	const float x = f.Rect.getCenter().X + (dot(p, c.Right) - f.CentreRight) * f.Scale;
	const float y = f.Rect.getCenter().Y - (dot(p, c.Up) - f.CentreUp) * f.Scale;
	return core::position2di(static_cast<s32>(x), static_cast<s32>(y));
}

void setCamera(video::IVideoDriver* driver, const SCamera& c, const SFrame& f)
{
	// The eye sits a margin (10% of the depth plus 0.01) before the nearest point, so the near
	// plane at 0 and the far plane at depth plus twice the margin enclose every included point.
	const float margin = 0.1f * (c.High[2] - c.Low[2]) + 0.01f;
	const SVec3 eye = c.Right * f.CentreRight + c.Up * f.CentreUp + c.Forward * (c.Low[2] - margin);
	core::matrix4 view, projection;
	view.buildCameraLookAtMatrixLH(toEngine(eye), toEngine(eye + c.Forward), toEngine(c.Up));
	// The volume's width and height in units are the cell's pixels divided by the scale, so one
	// unit spans Scale pixels, as project assumes.
	projection.buildProjectionMatrixOrthoLH(f.Rect.getWidth() / f.Scale, f.Rect.getHeight() / f.Scale,
		0.f, c.High[2] - c.Low[2] + 2 * margin);
	// The viewport confines this projection to the cell's rectangle of the target.
	driver->setViewPort(f.Rect);
	driver->setTransform(video::ETS_PROJECTION, projection);
	driver->setTransform(video::ETS_VIEW, view);
	driver->setTransform(video::ETS_WORLD, core::matrix4());

	// A light from above left, behind the viewer, and a soft ambient one.
	driver->deleteAllDynamicLights();
	driver->setAmbientLight(video::SColorf(0.38f, 0.38f, 0.40f));
	video::SLight light;
	light.Type = video::ELT_DIRECTIONAL;
	light.DiffuseColor = video::SColorf(0.75f, 0.75f, 0.72f);
	light.SpecularColor = video::SColorf(0, 0, 0);
	light.Direction = toEngine(normalized(c.Forward + c.Right * 0.45f - c.Up * 0.6f));
	driver->addDynamicLight(light);
}

video::SColor colourOf(const float rgb[3])
{
	// Each channel is clamped to 0..1 and rounded to the nearest byte: 0.5 gives 127.5 + 0.5 =
	// 128.
	auto byte = [](float v) { return static_cast<u32>(std::min(1.f, std::max(0.f, v)) * 255.f + 0.5f); };
	return video::SColor(255, byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
}

void drawMesh(video::IVideoDriver* driver, const SCamera& c, const SViewModel& model, const SPose& pose)
{
	const float grey[3] = { 0.7f, 0.7f, 0.7f };
	// One draw call per material. The pass at -1 takes the triangles without material and draws
	// them grey; hit-box triangles are left to drawHitBoxes.
	for (s32 material = -1; material < static_cast<s32>(model.Materials.size()); ++material)
	{
		core::array<video::S3DVertex> vertices;
		core::array<u32> indices;
		for (const SViewTriangle& t : model.Triangles)
		{
			if (t.Material != material || t.HitBox)
				continue;
			// Every corner becomes its own vertex carrying the face normal, so faces are
			// flat-shaded and no vertex is shared.
			const SVec3 a = pose.Positions[t.Indices[0]], b = pose.Positions[t.Indices[1]], d = pose.Positions[t.Indices[2]];
			SVec3 normal = normalized(cross(b - a, d - a));
			// Lit from the viewer's side whatever the winding, so that a
			// mirrored model shows as mirrored, not as dark.
			if (dot(normal, c.Forward) > 0)
				normal = normal * -1.f;
			const video::SColor colour = colourOf(material >= 0 ? model.Materials[static_cast<u32>(material)].Colour : grey);
			for (int k = 0; k < 3; ++k)
			{
				const u32 v = t.Indices[k];
				// UV holds two floats per position index; a vertex without a full pair gets 0, 0.
				const float u = 2 * v + 1 < model.UV.size() ? model.UV[2 * v] : 0.f;
				const float w = 2 * v + 1 < model.UV.size() ? model.UV[2 * v + 1] : 0.f;
				indices.push_back(vertices.size());
				vertices.push_back(video::S3DVertex(toEngine(pose.Positions[v]), toEngine(normal), colour,
					core::vector2df(u, w)));
			}
		}
		if (indices.empty())
			continue;
		video::SMaterial m;
		m.Lighting = true;
		// Back faces are kept because each normal has already been turned toward the viewer.
		m.BackfaceCulling = false;
		m.NormalizeNormals = true;
		// Vertex colours supply the diffuse and ambient colours, so each vertex carries its
		// material's colour.
		m.ColorMaterial = video::ECM_DIFFUSE_AND_AMBIENT;
		m.SpecularColor = video::SColor(0, 0, 0, 0);
		if (material >= 0 && !model.Materials[static_cast<u32>(material)].Texture.empty())
			m.setTexture(0, driver->getTexture(model.Materials[static_cast<u32>(material)].Texture.c_str()));
		driver->setMaterial(m);
		driver->drawVertexPrimitiveList(vertices.const_pointer(), vertices.size(), indices.const_pointer(),
			indices.size() / 3, video::EVT_STANDARD, scene::EPT_TRIANGLES, video::EIT_32BIT);
	}
}

// Objects the game hides (a weapon's hit box): their edges only, over the
// mesh.
void drawHitBoxes(video::IVideoDriver* driver, const SViewModel& model, const SPose& pose)
{
	video::SMaterial m;
	m.Lighting = false;
	// With this depth function the edges show even where the mesh covers them.
	m.ZBuffer = video::ECFN_NEVER;
	driver->setMaterial(m);
	driver->setTransform(video::ETS_WORLD, core::matrix4());
	const video::SColor colour(255, 240, 90, 90);
	for (const SViewTriangle& t : model.Triangles)
		if (t.HitBox)
			for (int k = 0; k < 3; ++k)
				driver->draw3DLine(toEngine(pose.Positions[t.Indices[k]]), toEngine(pose.Positions[t.Indices[(k + 1) % 3]]),
					colour);
}

// size is the half-length of a dummy's cross arms; renderSheet passes 2.5% of the tallest model's
// height.
void drawSkeleton(video::IVideoDriver* driver, const SViewModel& model, const SPose& pose, float size)
{
	video::SMaterial m;
	m.Lighting = false;
	m.ZBuffer = video::ECFN_NEVER;   // over the mesh
	m.Thickness = 2.f;
	driver->setMaterial(m);
	driver->setTransform(video::ETS_WORLD, core::matrix4());
	const video::SColor boneColour(255, 250, 205, 60), dummyColour(255, 90, 225, 245);
	for (std::size_t i = 0; i < model.Bones.size(); ++i)
	{
		const SViewBone& bone = model.Bones[i];
		const SVec3 at = pose.BoneWorld[i].T;
		// A dummy gets a cross of three axis lines and no link. A bone is joined to its parent
		// only when that parent is not a dummy, so roots and children of dummies get no line.
		if (bone.Dummy)
		{
			const SVec3 axes[3] = { vec3(size, 0, 0), vec3(0, size, 0), vec3(0, 0, size) };
			for (const SVec3& axis : axes)
				driver->draw3DLine(toEngine(at - axis), toEngine(at + axis), dummyColour);
			continue;
		}
		if (bone.Parent >= 0 && !model.Bones[static_cast<std::size_t>(bone.Parent)].Dummy)
			driver->draw3DLine(toEngine(pose.BoneWorld[static_cast<std::size_t>(bone.Parent)].T), toEngine(at), boneColour);
	}
}

// Copies the drawn target into an opaque RGB image.
video::IImage* readTarget(video::IVideoDriver* driver, video::ITexture* target, u32 width, u32 height)
{
	// No image is made when the target cannot be locked for reading.
	const u8* pixels = static_cast<const u8*>(target->lock(video::ETLM_READ_ONLY));
	if (!pixels)
		return 0;
	video::IImage* image = driver->createImage(video::ECF_R8G8B8, core::dimension2du(width, height));
	u8* out = static_cast<u8*>(image->lock());
	// Rows lie pitch bytes apart, which may be more than 4 x width, so each row is addressed as y
	// x pitch.
	const u32 pitch = target->getPitch();
	for (u32 y = 0; y < height; ++y)
		for (u32 x = 0; x < width; ++x)
		{
			const u8* in = pixels + y * pitch + 4 * x;   // B G R A in memory
			u8* o = out + (y * width + x) * 3;
			o[0] = in[2];
			o[1] = in[1];
			o[2] = in[0];
		}
	image->unlock();
	target->unlock();
	return image;
}

} // namespace

bool renderSheet(const SSheet& sheet, const std::string& pngPath, std::string& error)
{
	// Each side must lie in 16..8192, both bounds included.
	if (sheet.Width < 16 || sheet.Height < 16 || sheet.Width > 8192 || sheet.Height > 8192)
	{
		error = "picture size must be between 16x16 and 8192x8192";
		return false;
	}

	// One camera per view kind, framing everything drawn with it.
	SCamera cameras[EVK_COUNT];
	for (int k = 0; k < EVK_COUNT; ++k)
		cameras[k] = cameraOf(static_cast<EViewKind>(k));
	// Ends as the largest modelHeight of any cell with a model, so skeleton marks have the same
	// size in every cell.
	float size = 0;
	for (const auto& row : sheet.Rows)
		for (const SSheetCell& cell : row)
		{
			for (const SVec3& p : cell.Pose.Positions)
				include(cameras[cell.View], p);
			// Bone positions widen the bounds only when the skeleton is drawn, so marks outside
			// the mesh stay inside the cell.
			if (sheet.Skeleton)
				for (const SRigid& bone : cell.Pose.BoneWorld)
					include(cameras[cell.View], bone.T);
			if (cell.Model)
				size = std::max(size, modelHeight(*cell.Model));
		}

	halvex::CVirtualDisplay display;
	const char* name = std::getenv("DISPLAY");
	// A virtual display is started only when DISPLAY is unset or empty; display.stop() is called
	// at the end either way.
	if (!name || !*name)
	{
		if (!display.start(error))
			return false;
	}

	SIrrlichtCreationParameters params;
	params.DriverType = video::EDT_OPENGL;
	// The window stays small; the picture is drawn into a render target of the sheet's size.
	params.WindowSize = core::dimension2du(64, 64);
	params.LoggingLevel = ELL_NONE;
	params.Doublebuffer = true;
	IrrlichtDevice* device = engine::createDeviceEx(params);
	if (!device)
	{
		// A message from engine::loadFailure, when there is one, is reported instead of the
		// generic one.
		error = *engine::loadFailure() ? std::string(engine::loadFailure())
			: "cannot open an OpenGL window on display " + std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
		return false;
	}
	device->setWindowCaption(L"halvex-view");
	video::IVideoDriver* driver = device->getVideoDriver();
	bool written = false;
	video::ITexture* target = 0;
	if (!driver->queryFeature(video::EVDF_RENDER_TO_TARGET))
		error = "the OpenGL driver cannot draw off-screen";
	else
		target = driver->addRenderTargetTexture(core::dimension2du(sheet.Width, sheet.Height), "halvex-view-sheet",
			video::ECF_A8R8G8B8);
	// A target of any other size is not used, because the cell rectangles and readTarget assume
	// the exact size.
	if (target && target->getSize() != core::dimension2du(sheet.Width, sheet.Height))
	{
		error = "the OpenGL driver cannot draw a picture of that size off-screen";
		target = 0;
	}
	if (target)
	{
		// Without a font file, or when it fails to load, labels use the built-in font; only a
		// created font is dropped at the end.
		gui::IGUIFont* font = sheet.FontFile.empty() ? 0
			: gui::CGUITTFont::create(device->getGUIEnvironment(), sheet.FontFile.c_str());
		gui::IGUIFont* labels = font ? font : device->getGUIEnvironment()->getBuiltInFont();
		const video::SColor background(255, SheetBackground[0], SheetBackground[1], SheetBackground[2]);
		driver->beginScene(true, true, background);
		// Drawing goes into the target, cleared to the background colour, until the render target
		// is reset to 0.
		driver->setRenderTarget(target, true, true, background);

		const u32 rows = static_cast<u32>(sheet.Rows.size());
		for (u32 r = 0; r < rows; ++r)
		{
			const auto& row = sheet.Rows[r];
			for (u32 col = 0; col < row.size(); ++col)
			{
				const SSheetCell& cell = row[col];
				// Integer division shares width and height so that edges meet exactly: three cells
				// in a 1000-pixel row span 0..333, 333..666 and 666..1000.
				const core::recti rect(static_cast<s32>(col * sheet.Width / row.size()), static_cast<s32>(r * sheet.Height / rows),
					static_cast<s32>((col + 1) * sheet.Width / row.size()), static_cast<s32>((r + 1) * sheet.Height / rows));
				const SCamera& camera = cameras[cell.View];
				const SFrame frame = frameCell(camera, rect);
				// A cell without a model, or whose view kind saw no points, gets only its label
				// and outline.
				if (cell.Model && !camera.Empty)
				{
					setCamera(driver, camera, frame);
					drawMesh(driver, camera, *cell.Model, cell.Pose);
					drawHitBoxes(driver, *cell.Model, cell.Pose);
					if (sheet.Skeleton)
						drawSkeleton(driver, *cell.Model, cell.Pose, 0.025f * size);
				}
				// The full-target viewport returns 2-D drawing to target pixels; passing rect as
				// the clip keeps the text inside the cell.
				driver->setViewPort(core::recti(0, 0, static_cast<s32>(sheet.Width), static_cast<s32>(sheet.Height)));
				if (cell.Model && sheet.Names && sheet.Skeleton)
					for (std::size_t b = 0; b < cell.Model->Bones.size() && b < cell.Pose.BoneWorld.size(); ++b)
					{
						// Each name starts 3 pixels right of its projected bone and about level
						// with it.
						const core::position2di at = project(camera, frame, cell.Pose.BoneWorld[b].T);
						const core::stringw text(cell.Model->Bones[b].Name.c_str());
						labels->draw(text, core::recti(at.X + 3, at.Y - 9, at.X + 300, at.Y + 12),
							cell.Model->Bones[b].Dummy ? video::SColor(255, 150, 235, 250) : video::SColor(255, 255, 235, 170),
							false, false, &rect);
					}
				labels->draw(core::stringw(cell.Label.c_str()), core::recti(rect.UpperLeftCorner.X + 6, rect.UpperLeftCorner.Y + 3,
					rect.LowerRightCorner.X, rect.UpperLeftCorner.Y + static_cast<s32>(LabelBand)),
					video::SColor(255, 225, 225, 230), false, false, &rect);
				// Drawn last in the cell, so the outline lies over its contents.
				driver->draw2DRectangleOutline(rect, video::SColor(255, 70, 76, 92));
			}
		}
		driver->setRenderTarget(0, false, false);
		driver->endScene();
		// Read back after endScene, once drawing into the target has finished.
		video::IImage* image = readTarget(driver, target, sheet.Width, sheet.Height);
		if (!image)
			error = "cannot read the drawn picture back from the OpenGL driver";
		else
		{
			// Encoded in memory and committed as every file of the system is:
			// an exclusive temporary file beside the destination, renamed
			// over it, so that a failed write leaves an earlier picture as it
			// was and no link planted beside it is followed.
			CMemoryWriteFile* encoded = new CMemoryWriteFile(pngPath.c_str());
			// False when no writer accepts the path's name or the encoding fails.
			written = driver->writeImageToFile(image, encoded);
			if (!written)
				error = pngPath + ": cannot encode the picture";
			else
			{
				const io::SCommitResult result = io::commitFile(io::path(pngPath.c_str()),
					encoded->bytes().data(), encoded->bytes().size());
				written = result.Ok;
				if (!written)
					error = pngPath + ": cannot write the picture: " + result.Reason.c_str();
			}
			// Dropping the only reference deletes the memory file.
			encoded->drop();
			image->drop();
		}
		if (font)
			font->drop();
	}
	// One more run after closeDevice gives the device a pass of its event loop before it is
	// dropped.
	device->closeDevice();
	device->run();
	device->drop();
	display.stop();
	return written;
}

} // namespace view
} // namespace irr
