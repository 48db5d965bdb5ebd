/*
 * Turns node data into what the files carry: names with spaces made underscores, rotations as
 * quaternions through Irrlicht's matrix route, and user-property text as checked "key=value"
 * lines. customLines accepts the text line by line and stops at the first line it refuses, naming
 * it in problem.
 */
#include "scene/NodeText.h"

#include "io/TextUtil.h"

#include <cmath>
#include <cwchar>
#include <string>

namespace irr
{

core::stringc fileNodeName(const MCHAR* name)
{
	core::stringc out = lineNameText(name);
	out.replace(' ', '_');
	return out;
}

core::quaternion rotationOf(const core::matrix4& m)
{
	// Irrlicht's own conversion takes the quaternion from the trace whenever
	// trace + 1 is above 0; for a turn of nearly half a revolution that is a
	// quotient of two rounding errors (a thigh hanging straight down came
	// out turned by 36 degrees). Such turns take the largest diagonal
	// element instead, with w kept positive as the trace would give it;
	// every other matrix converts exactly as before.
	const f32 diag = m[0] + m[5] + m[10] + 1;
	core::quaternion q;
	// Trace + 1 is 2 + 2cos of the turn angle, so this branch takes turns from about 167 degrees
	// on: at 170 degrees it is about 0.03. At exactly 0 or below Irrlicht's own route is used.
	if (diag > 0.0f && diag <= TraceFloor)
	{
		f32 x, y, z, w;
		// Building from the largest diagonal element keeps scale large, so the divisions do not
		// magnify rounding errors.
		if (m[0] > m[5] && m[0] > m[10])
		{
			const f32 scale = sqrtf(1.0f + m[0] - m[5] - m[10]) * 2.0f;
			x = 0.25f * scale;
			y = (m[4] + m[1]) / scale;
			z = (m[2] + m[8]) / scale;
			w = (m[6] - m[9]) / scale;
		}
		else if (m[5] > m[10])
		{
			const f32 scale = sqrtf(1.0f + m[5] - m[0] - m[10]) * 2.0f;
			x = (m[4] + m[1]) / scale;
			y = 0.25f * scale;
			z = (m[9] + m[6]) / scale;
			w = (m[8] - m[2]) / scale;
		}
		else
		{
			const f32 scale = sqrtf(1.0f + m[10] - m[0] - m[5]) * 2.0f;
			x = (m[8] + m[2]) / scale;
			y = (m[9] + m[6]) / scale;
			z = 0.25f * scale;
			w = (m[1] - m[4]) / scale;
		}
		// q and -q are the same rotation; flipping keeps w non-negative as the trace route gives
		// it.
		if (w < 0.0f)
		{
			x = -x;
			y = -y;
			z = -z;
			w = -w;
		}
		q.set(x, y, z, w);
		return q.normalize();
	}
	q = m;
	return q;
}

core::quaternion fileRotation(const GMatrix& transform, const core::vector3df& pivot)
{
	const Quat q = transform.Rotation();
	const core::quaternion rotation(q.x, q.y, q.z, q.w);
	core::matrix4 matrix;
	rotation.getMatrix(matrix, pivot);
	// Transposing a rotation matrix gives its inverse turn; the pivot only fills the translation,
	// which neither conversion reads.
	return rotationOf(matrix.getTransposed());
}

namespace
{

bool blank(wchar_t c)
{
	return c == L' ' || c == L'\t';
}

std::wstring trimmed(const std::wstring& text)
{
	size_t a = 0, b = text.size();
	while (a < b && blank(text[a]))
		++a;
	while (b > a && blank(text[b - 1]))
		--b;
	return text.substr(a, b - a);
}

core::stringc refuse(const core::stringc& node, const std::wstring& line, const c8* why)
{
	core::stringc text("node \"");
	text += node;
	text += "\": user property \"";
	text += narrowLowByte(line.c_str());
	text += "\" ";
	text += why;
	return text;
}

} // namespace

bool customLines(const MCHAR* buffer, const core::stringc& node, core::array<core::stringc>& lines,
	core::stringc& problem)
{
	// On a false return, lines holds the lines accepted before the refused one.
	lines.clear();
	if (!buffer)
		return true;
	const std::wstring text(buffer);
	size_t start = 0;
	// Using <= also handles the text after the last newline; a trailing newline yields an empty
	// line, which is passed over.
	while (start <= text.size())
	{
		size_t end = text.find(L'\n', start);
		if (end == std::wstring::npos)
			end = text.size();
		std::wstring line = text.substr(start, end - start);
		start = end + 1;
		// Stripping the CR makes CR LF text read like LF text.
		if (!line.empty() && line.back() == L'\r')
			line.pop_back();
		line = trimmed(line);
		if (line.empty())
			continue;

		for (wchar_t c : line)
		{
			if (c == L'{' || c == L'}')
				return problem = refuse(node, line,
					"holds a brace, which ends the Custom block where the game reads it"), false;
			if ((c < 0x20 && c != L'\t') || c == 0x7f)
				return problem = refuse(node, line, "holds a control character, which the game cannot read"), false;
		}
		// The split is at the first '=', so the value may hold more: "a = b = c" gives "a=b = c".
		const size_t equals = line.find(L'=');
		if (equals == std::wstring::npos)
			return problem = refuse(node, line,
				"is not \"key = value\" (a value cannot run over several lines)"), false;
		const std::wstring key = trimmed(line.substr(0, equals));
		const std::wstring value = trimmed(line.substr(equals + 1));
		if (key.empty())
			return problem = refuse(node, line, "has no key before its '='"), false;
		// Control characters were refused above, so this test only catches characters beyond
		// ASCII; the value is not checked for them.
		for (wchar_t c : key)
			if (c > 0x7e)
				return problem = refuse(node, line,
					"has a key with a character outside ASCII, which the game cannot read"), false;

		core::stringc out = narrowLowByte(key.c_str());
		out += "=";
		out += narrowLowByte(value.c_str());
		lines.push_back(out);
	}
	return true;
}

} // namespace irr
