// The Meteor and Zenthra writers: functions of the export model and the
// writer options that render one file each into a sink. They read the model
// only, write nothing to disk and change no setting; what they want changed
// they report. The driver's export steps (core/export*.cpp) call them, log,
// and commit the rendered files.
#pragma once

#include "model/ExportModes.h"
#include "io/OutputSink.h"
#include "model/ExportModel.h"

#include <vector>

namespace irr
{

// The settings a writer reads.
struct SWriterOptions
{
	s32 CoordType = ECT_ZENTHRA;   // an ECoordType; other values are none of them
	bool MergeAction = true;       // put the animation behind action.amb's frames
	bool UseObjectSpace = false;
};

// What a writer tells the driver besides its bytes.
struct SWriterReport
{
	// Why the writer produced nothing, by its own rule; empty when it wrote.
	core::stringc Refusal;
	// Merging was asked for but the action file is missing or unusable: the
	// export goes on without it and the driver turns MergeAction off.
	bool MergeFileUnusable = false;
	// Why an action file that is there was not used ("merge file unusable:
	// ..."); empty when it was used or is simply missing.
	core::stringc MergeProblem;
	// What the writer changed so that the game can read the file, one
	// English line each (told to the user as warnings).
	core::array<core::stringc> Warnings;
};

// The action file an animation is merged behind, read whole by the caller.
struct SMergeSource
{
	core::stringw Path;
	std::vector<u8> Bytes;         // empty: missing or unreadable
	core::stringc ReadProblem;     // why it could not be read; empty when read or missing
};

// Sizes of the animation layout.
enum { AmbHeaderSize = 21, AmbRecordSize = 698 };

// Checks an action file to merge: "BANIM", 30 bones, 6 dummies, 30, and a
// size of exactly the header plus one full record per declared frame, at
// most MaxAnimationFrames of them. False with a short English reason.
bool checkMergeFile(const std::vector<u8>& bytes, core::stringc& reason);

// "# Export by " followed by the author's contact address.
core::stringc exportByLine();

// Animation .amb (writeAMB.cpp). False, with report.Refusal, when the
// coordinate system is not Zenthra or Meteor, there are no bones or no
// frames; its lines go to log.
bool writeAMB(const SExportModel& model, const SWriterOptions& options, const SMergeSource& merge,
	io::IOutputSink* out, io::IOutputSink* log, SWriterReport& report);

// Skin .skc and skeleton .bnc (writeSKC.cpp). Every vertex of the skin has
// at least one bone; the number of vertices bound to the root for want of
// any goes to log.
void writeSKC(const SExportModel& model, io::IOutputSink* out, io::IOutputSink* log,
	SWriterReport* report = 0);
void writeBNC(const SExportModel& model, const SWriterOptions& options, io::IOutputSink* out);

// A vertex colour component (0 to 255 in the model) as the byte both
// geometry forms store: rounded to nearest, clamped to 0..255, NaN as 0.
// The game reads a vertex colour red, green, blue, alpha.
u8 colourByte(f32 value);

// A material's shader as both geometry forms give it: the blend ("DISABLE
// 1 0" for an opaque one, "ENABLE s 1-s" for alpha, "ENABLE s 1" additive,
// "ENABLE 0 1-s" subtractive) and the binary form's two-side byte (1 for a
// material that states neither sides nor transparency, as it always was;
// otherwise 1 two-sided, 0 one-sided, as the text's "TwoSide").
const c8* shaderBlend(const SExportModel::SMaterial& material);
u8 shaderTwoSideByte(const SExportModel::SMaterial& material);

// Text geometry, the same text for the Meteor .gmc and the Zenthra .ant
// (writeGMC.cpp).
void writeGeometryText(const SExportModel& model, io::IOutputSink* out);

// The scene description (.des) that declares the single object "mBody" of a
// geometry file at the origin. The text geometry's form has the extra line
// "# just make fun" after the first one.
void writeSceneDescription(io::IOutputSink* out, bool textForm);

// The scene description of a model: the fixed one above, or with separate
// objects one entry per object and then per dummy, in the files' order,
// each with its place and its Custom lines.
void writeSceneDescription(const SExportModel& model, io::IOutputSink* out, bool textForm);

// What the game's weapon loader finds in a model of separate objects: the
// hit boxes (objects hidden by a Custom "visible=0" or named "...Box"; a
// weapon without one does no damage) and the trail's dummy pairs.
struct SWeaponReadiness
{
	core::array<core::stringc> HitBoxes;
	bool RightTrail = false;       // d_wpnRS and d_wpnRE
	bool LeftTrail = false;        // d_wpnLS and d_wpnLE
	bool WeaponDummies = false;    // some dummy is named "d_wpn..."
};
bool isHitBox(const SExportModel::SObject& object);
SWeaponReadiness weaponReadiness(const SExportModel& model);

// Binary geometry .gmb (writeGMB.cpp).
void writeGMB(const SExportModel& model, io::IOutputSink* out);

} // namespace irr
