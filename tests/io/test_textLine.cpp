// The text formats' number formatting: the same characters as C's "%f"
// family in the "C" locale, for the values where formatters go wrong.
#include "io/TextLine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>
#include <string>

using namespace irr;

namespace
{

// Reference output: "%*.*f" takes the width and then the precision from the arguments, and formats
// in the current locale. 2048 bytes hold the longest case, DBL_MAX at nine decimals: 309 integer
// digits, a point and nine digits.
std::string viaPrintf(double value, int precision, int width)
{
	char buffer[2048];
	std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, value);
	return buffer;
}

// formatFixed returns how many characters it wrote, and the string is built from that count, so no
// terminator is relied on. A return of 0, as when the room is too small, gives an empty string.
std::string viaFormatter(double value, int precision, int width)
{
	char buffer[2048];
	return std::string(buffer, formatFixed(buffer, sizeof buffer, value, precision, width));
}

// Name becomes the test's name through the lambda at the instantiation, so it must be unique and
// made only of letters, digits and underscores.
struct SNumberCase
{
	const char* Name;
	double Value;
};

class FixedFormat : public ::testing::TestWithParam<SNumberCase>
{
};

TEST_P(FixedFormat, GivesPrintfsCharacters)
{
	// The formats print "%f" (six decimals) and "%3.0f" (colours); the other
	// pairs guard the general case.
	static const int Forms[][2] = {{6, 0}, {0, 3}, {3, 12}, {0, 0}, {9, 0}};
	const double value = GetParam().Value;
	for (const auto& form : Forms)
		EXPECT_EQ(viaFormatter(value, form[0], form[1]), viaPrintf(value, form[0], form[1]))
			<< "precision " << form[0] << ", width " << form[1];
	// A float goes through the formats promoted to double.
	const float narrowed = static_cast<float>(value);
	// Narrowing changes the value, so the formatter must print the float's exact double, not the
	// decimal it came from.
	EXPECT_EQ(viaFormatter(narrowed, 6, 0), viaPrintf(narrowed, 6, 0));
}

// Values such as 0.0000005 and 0.9999995 are not exact in binary, so the digit at the sixth
// decimal follows the stored double rather than the literal. 2.5 and 254.5 are exact ties at
// precision 0.
INSTANTIATE_TEST_SUITE_P(Values, FixedFormat, ::testing::Values(
	SNumberCase{"zero", 0.0},
	SNumberCase{"minusZero", -0.0},
	SNumberCase{"tieHalf", 0.5},
	SNumberCase{"tieOneAndHalf", 1.5},
	SNumberCase{"tieTwoAndHalf", 2.5},
	SNumberCase{"tieMinusTwoAndHalf", -2.5},
	SNumberCase{"colourTie", 254.5},
	SNumberCase{"colourTieUp", 255.5},
	SNumberCase{"sixthDecimalTie", 0.0000005},
	SNumberCase{"sixthDecimalTieOdd", 0.0000015},
	SNumberCase{"sixthDecimalTieExact", 0.0000019073486328125}, // 2^-19, rounds at the 6th decimal
	SNumberCase{"almostOne", 0.9999995},
	SNumberCase{"carryIntoThousands", 999.9999995},
	SNumberCase{"tenToMinusSeven", 1e-7},
	SNumberCase{"minusTenToMinusSeven", -1e-7},
	SNumberCase{"tenToSeven", 1e7},
	SNumberCase{"largeWithFraction", 123456789.125},
	SNumberCase{"floatMax", FLT_MAX},
	SNumberCase{"floatMin", FLT_MIN},
	SNumberCase{"floatDenormal", std::numeric_limits<float>::denorm_min()},
	SNumberCase{"doubleDenormal", std::numeric_limits<double>::denorm_min()},
	SNumberCase{"doubleMax", DBL_MAX},
	SNumberCase{"pointOne", 0.1},
	SNumberCase{"infinity", HUGE_VAL},
	SNumberCase{"minusInfinity", -HUGE_VAL},
	SNumberCase{"nan", std::numeric_limits<double>::quiet_NaN()},
	SNumberCase{"minusNan", -std::numeric_limits<double>::quiet_NaN()}),
	[](const ::testing::TestParamInfo<SNumberCase>& info) { return std::string(info.param.Name); });

TEST(FixedFormat, AgreesWithPrintfAcrossMagnitudesAndTies)
{
	// Values of every size the formats meet, at every precision a quick
	// path may take, and values built to sit on or beside a rounding tie.
	std::mt19937_64 random(20261213);
	std::uniform_real_distribution<double> unit(-1.0, 1.0);
	std::vector<double> values;
	// 29 exponents times 300 draws give 8700 values. Because the exponent is doubled, they are
	// scaled from 2^-24 up to 2^32.
	for (int exponent = -12; exponent <= 16; ++exponent)
		for (int i = 0; i < 300; ++i)
			values.push_back(std::ldexp(unit(random), exponent * 2));
	for (int precision = 0; precision <= 9; ++precision)
		for (long long k = -2000; k <= 2000; k += 7)
		{
			// For precision 2 and k = 3 the tie is 3.5 / 100 = 0.035, whose stored double lies off
			// the exact tie. Its neighbours one step up and down, and its float rounding, probe
			// both sides of where the decimal rounds.
			const double tie = (static_cast<double>(k) + 0.5) / std::pow(10.0, precision);
			values.push_back(tie);
			values.push_back(std::nextafter(tie, 1e300));
			values.push_back(std::nextafter(tie, -1e300));
			values.push_back(static_cast<float>(tie));
		}
	for (const double value : values)
		for (int precision = 0; precision <= 10; ++precision)
		{
			const std::string expected = viaPrintf(value, precision, 0);
			const std::string got = viaFormatter(value, precision, 0);
			// The first mismatch ends the test, so one disagreement is not repeated thousands of
			// times. hexfloat shows the value's exact bits.
			if (got != expected)
			{
				ADD_FAILURE() << "%." << precision << "f of " << std::hexfloat << value << ": " << got
					<< " instead of " << expected;
				return;
			}
		}
}

TEST(FixedFormat, TooLittleRoomWritesNothing)
{
	char buffer[8];
	// "12345.500000" needs 12 characters, more than the 8 available, so nothing is written and 0
	// is returned.
	EXPECT_EQ(formatFixed(buffer, sizeof buffer, 12345.5, 6), 0u);
	EXPECT_EQ(formatFixed(buffer, 3, 1.0, 0, 5), 0u);
	EXPECT_EQ(formatFixed(buffer, sizeof buffer, 1.5, 0, 3), 3u);
}

TEST(FixedFormat, KeepsThePointUnderADecimalCommaLocale)
{
	const char* previous = std::setlocale(LC_NUMERIC, nullptr);
	// The string setlocale returns can be overwritten by the next call, so it is copied before the
	// locale changes.
	const std::string saved = previous ? previous : "C";
	if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
		GTEST_SKIP() << "no de_DE.UTF-8 locale";
	EXPECT_EQ(viaFormatter(-1.25, 6, 0), "-1.250000");
	std::setlocale(LC_NUMERIC, saved.c_str());
}

// A line writes exactly what its pieces give, however long, in order.
class CCollect : public io::IOutputSink
{
public:
	// Appends each chunk and counts the calls, so the test sees both the whole text and how many
	// writes carried it.
	void write(const void* data, size_t size) override
	{
		Text.append(static_cast<const char*>(data), size);
		++Writes;
	}
	std::string Text;
	int Writes = 0;
};

TEST(TextLine, LongLinesAndHugeNumbersArriveWhole)
{
	CCollect sink;
	std::string expected;
	{
		CTextLine line(&sink);
		for (int i = 0; i < 200; ++i)
		{
			line.text("    v ").fixed(i * 0.1f).text(" c ").fixed(i + 0.5, 0, 3).text(" f ").integer(-i);
			expected += "    v " + viaPrintf(i * 0.1f, 6, 0) + " c " + viaPrintf(i + 0.5, 0, 3) + " f "
				+ std::to_string(-i);
		}
		// -2147483647 - 1 spells the least int, because 2147483648 does not fit in int before the
		// minus is applied.
		line.fixed(DBL_MAX).chars(std::string(30000, 'x').c_str()).integer(-2147483647 - 1);
		expected += viaPrintf(DBL_MAX, 6, 0) + std::string(30000, 'x') + "-2147483648";
		for (int value : {0, 7, 42, 255, -3, 1000, 123456})
		{
			// Checked against "%3d", where the width is a minimum, so 123456 still prints all six
			// digits.
			line.text("|").integer(value, 3);
			char padded[32];
			std::snprintf(padded, sizeof padded, "|%3d", value);
			expected += padded;
		}
		line.text("\r\n");
		expected += "\r\n";
	} // the rest is written when the line ends
	EXPECT_EQ(sink.Text, expected);
	// More than one write shows the text arrived in several pieces, which still join to the
	// expected line.
	EXPECT_GT(sink.Writes, 1);
}

} // namespace
