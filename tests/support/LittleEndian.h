// Little-endian 32-bit values in binary file data, as the game's formats
// hold them: the four bytes of a value, and the value at an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace halvex_test
{

inline std::string le32(std::uint32_t v)
{
	std::string s(4, '\0');
	for (int i = 0; i < 4; ++i)
		s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
	return s;
}

inline std::string le32(std::int32_t v)
{
	return le32(static_cast<std::uint32_t>(v));
}

inline std::string le32f(float f)
{
	std::uint32_t bits;
	std::memcpy(&bits, &f, 4);
	return le32(bits);
}

// The signed value at `offset` (out of range: std::out_of_range).
inline std::int32_t le32(const std::string& data, std::size_t offset)
{
	std::uint32_t v = 0;
	for (int i = 3; i >= 0; --i)
		v = (v << 8) | static_cast<unsigned char>(data.at(offset + static_cast<std::size_t>(i)));
	std::int32_t s;
	std::memcpy(&s, &v, 4);
	return s;
}

inline float le32f(const std::string& data, std::size_t offset)
{
	const std::int32_t v = le32(data, offset);
	float f;
	std::memcpy(&f, &v, 4);
	return f;
}

} // namespace halvex_test
