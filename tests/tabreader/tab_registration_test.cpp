/*
 * Tests the reader of registration tables on texts built in memory. Small helpers write the points
 * and the registrations they should give, and two tables hold the cases: texts that must be read,
 * each with its full expected registration, and texts that must be refused, each with its status.
 * One parameterised test runs each table through ReadTabRegistration; the example and the refusals
 * also go through ParseTabRegistration, which gives no value on refusal. The strings at namespace
 * scope build on one another, so their order matters.
 */
#include "tessel/map/tab_registration.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tessel {

// GoogleTest finds this by the namespace of its argument when a comparison fails, so it has to
// stay in tessel itself, outside the unnamed namespace.
void PrintTo(const TabRegistration& r, std::ostream* os) {
  *os << "{table " << r.hasTable << ", image " << r.hasImage << " '" << r.imageName << "', points "
      << r.hasControlPoints << ", pt1 " << r.foundPt1 << " at (" << r.pt1Column << "," << r.pt1Row << "), pt3 "
      << r.foundPt3 << " at (" << r.pt3Column << "," << r.pt3Row << "), N " << r.north << " W " << r.west << " S "
      << r.south << " E " << r.east << ", " << r.tileWidth << " x " << r.tileHeight << ", all points";
  for (const TabControlPoint& p : r.controlPoints) *os << " (" << p.x << "," << p.y << ")(" << p.column << "," << p.row << ")";
  *os << "}";
}

namespace {

// The span only borrows the characters, so the text has to outlive the reader's call.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The numbers are taken as text so that forms such as 1e999 or 1000.9 reach the reader as written.
// The name goes in as it is, so callers add the quotes or leave them out: 1, 2, 3, 4 and "a" with
// its quotes give (1,2) (3,4) Label "a".
std::string Point(const char* x, const char* y, const char* px, const char* py, const char* name) {
  return std::string("(") + x + "," + y + ") (" + px + "," + py + ") Label " + name;
}

// Commas go between the points and none after the fourth, since the reader takes points in groups
// of four joined by commas.
std::string Group(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
  return a + ",\n" + b + ",\n" + c + ",\n" + d + "\n";
}

// The four corners of a 1000 x 800 image of 139..140 E, 35..36 N, starting at
// the top-left and going clockwise, with the names given.
std::string FourPoints(const char* first, const char* second, const char* third, const char* fourth) {
  return Group(Point("139.0", "36.0", "0", "0", first), Point("140.0", "36.0", "1000", "0", second),
               Point("140.0", "35.0", "1000", "800", third), Point("139.0", "35.0", "0", "800", fourth));
}

// A group whose second point is the one given; the others are unlabelled.
std::string SecondPoint(const std::string& point) {
  // None of the other names is Pt 1 or Pt 3, so corners and size can only come from the second
  // point.
  return Group(Point("1", "2", "3", "4", "\"a\""), point, Point("1", "2", "3", "4", "\"c\""),
               Point("1", "2", "3", "4", "\"d\""));
}

// What FourPoints and SecondPoint hold.
const std::vector<TabControlPoint> kCornerPoints = {
    {139.0, 36.0, 0, 0}, {140.0, 36.0, 1000, 0}, {140.0, 35.0, 1000, 800}, {139.0, 35.0, 0, 800}};
std::vector<TabControlPoint> SecondPointOf(TabControlPoint point) { return {{1, 2, 3, 4}, point, {1, 2, 3, 4}, {1, 2, 3, 4}}; }

// Used by kExample and by both case tables, which are filled at start-up in the order of
// definition, so this has to stay above them.
const std::string kCorners = FourPoints("\"Pt 1\"", "\"Pt 2\"", "\"Pt 3\"", "\"Pt 4\"");

const std::string kExample =
    "!table\n"
    "!version 300\n"
    "!charset WindowsJapanese\n"
    "\n"
    "Definition Table\n"
    "  File \"map.bmp\"\n"
    "  Type \"RASTER\"\n" +
    kCorners +
    "  CoordSys Earth Projection 1, 0\n"
    "  Units \"degree\"\n";

// What kCorners gives, with the table and the image name.
TabRegistration Corners(std::string imageName = "map.bmp") {
  TabRegistration r;
  r.hasTable = true;
  // An empty argument means no File entry at all; ImageOnly covers a File entry whatever its name.
  r.hasImage = !imageName.empty();
  r.imageName = std::move(imageName);
  r.hasControlPoints = true;
  r.foundPt1 = r.foundPt3 = true;
  // North and west come from Pt 1 at pixel (0,0), south, east and the size from Pt 3 at
  // (1000,800).
  r.north = 36.0;
  r.west = 139.0;
  r.south = 35.0;
  r.east = 140.0;
  r.tileWidth = 1000;
  r.tileHeight = 800;
  r.pt3Column = 1000;
  r.pt3Row = 800;
  r.controlPoints = kCornerPoints;
  return r;
}

TabRegistration TableOnly() {
  TabRegistration r;
  r.hasTable = true;
  return r;
}

TabRegistration ImageOnly(std::string name) {
  TabRegistration r = TableOnly();
  r.hasImage = true;
  r.imageName = std::move(name);
  return r;
}

TEST(TabRegistrationExample, GivesTheCornersAndSizeOfPt1AndPt3) {
  const TabRegistrationRead read = ReadTabRegistration(Bytes(kExample));
  ASSERT_EQ(read.status, TabStatus::kOk) << TabStatusName(read.status);
  EXPECT_EQ(read.registration, Corners());
  EXPECT_EQ(ParseTabRegistration(Bytes(kExample)), Corners());
}

struct AcceptedCase {
  const char* name;
  std::string text;
  TabRegistration expected;
  // GoogleTest prints a case with this, so a failure shows its name instead of its members.
  friend std::ostream& operator<<(std::ostream& os, const AcceptedCase& c) { return os << c.name; }
};

class TabAccepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(TabAccepted, GivesTheRegistration) {
  const TabRegistrationRead read = ReadTabRegistration(Bytes(GetParam().text));
  ASSERT_EQ(read.status, TabStatus::kOk) << TabStatusName(read.status);
  EXPECT_EQ(read.registration, GetParam().expected);
}

// Takes a copy and edits it, so a case can state its expected registration as the difference from
// a common one.
TabRegistration With(TabRegistration r, auto change) {
  change(r);
  return r;
}

const std::string kTable = "Definition Table\n";

// A text without the section is read as kOk with an empty registration, while the word Definition
// without Table after it is refused. Unquoted words are compared in upper case and quoted ones as
// written, which is why Type raster passes here and Type "raster" is refused below, and why File
// x.bmp gives X.BMP. A name of exactly kTabMaxTokenBytes is still accepted.
const AcceptedCase kAccepted[] = {
    {"empty_file", "", {}},
    // FILE, TYPE and points before the section are skipped like anything else.
    {"no_definition_table", "!table\nFile \"a.bmp\"\nType \"raster\"\n(1,2) Definitions Table\n", {}},
    {"table_without_body", "Definition Table", TableOnly()},
    {"mixed_case_keywords",
     "dEfInItIoN tAbLe\nfIlE \"map.bmp\"\ntYpE RaStEr\n"
     "(139,36) (0,0) lAbEl \"Pt 1\", (140,36) (1000,0) label \"b\",\n"
     "(140,35) (1000,800) LABEL \"Pt 3\", (139,35) (0,800) Label \"d\"",
     Corners()},
    {"unquoted_raster_is_upper_cased", kTable + "Type raster\n", TableOnly()},
    {"comments_everywhere",
     "! head\nDefinition\n! between\nTable\n  File ! the name follows\n\"map.bmp\"\n! c\n" +
         FourPoints("\"Pt 1\"", "\"Pt 2\"", "\"Pt 3\"\n! inside the points\n", "\"Pt 4\"") + "!last",
     Corners()},
    {"points_without_spaces",
     kTable + "File\"map.bmp\"(139,36)(0,0)Label\"Pt 1\",(140,36)(1000,0)Label\"b\",(140,35)(1000,800)"
              "Label\"Pt 3\",(139,35)(0,800)Label\"d\"",
     Corners()},
    {"cr_lf_line_ends", "Definition Table\r\nFile \"map.bmp\"\r\nType \"RASTER\"\r\n" + kCorners, Corners()},
    {"lower_case_pt_1_is_not_recognised",
     kTable + FourPoints("\"pt 1\"", "\"Pt 2\"", "\"Pt 3\"", "\"Pt 4\""),
     With(Corners(""), [](TabRegistration& r) {
       // North and west come from Pt 1 alone, so they fall back to zero while Pt 3 still gives the
       // rest.
       r.foundPt1 = false;
       r.north = r.west = 0.0;
     })},
    {"no_label_recognised",
     kTable + FourPoints("\"a\"", "\"b\"", "\"Pt 3 \"", "\"Pt1\""),
     With(TableOnly(), [](TabRegistration& r) {
       // A space too many in "Pt 3 " and one too few in "Pt1" leave both corners unfound, yet the
       // four points are kept.
       r.hasControlPoints = true;
       r.controlPoints = kCornerPoints;
     })},
    {"longer_name_beginning_with_pt_1",
     kTable + FourPoints("\"Pt 1 of the map, longer than thirty-one bytes\"", "\"b\"", "\"Pt 3\"", "\"d\""),
     With(Corners(""), [](TabRegistration& r) {
       // Names are compared whole, so beginning with Pt 1 does not count.
       r.foundPt1 = false;
       r.north = r.west = 0.0;
     })},
    {"labels_in_any_order",
     kTable + "(140,35) (1000,800) Label \"Pt 3\", (1,2) (3,4) Label \"x\", (139,36) (0,0) Label \"Pt 1\", "
              "(5,6) (7,8) Label \"y\"",
     With(Corners(""), [](TabRegistration& r) {
       // The corners stay those of the labelled points, here the third and the first, while the
       // list follows the order of the text.
       r.controlPoints = {{140, 35, 1000, 800}, {1, 2, 3, 4}, {139, 36, 0, 0}, {5, 6, 7, 8}};
     })},
    // Points are looked at until both labels were seen: a second "Pt 1" before
    // "Pt 3" replaces the first, one after it is not looked at.
    {"second_pt_1_before_pt_3_counts",
     kTable + "(1,2) (0,0) Label \"Pt 1\", (139,36) (0,0) Label \"Pt 1\", (140,35) (1000,800) Label \"Pt 3\", "
              "(7,8) (0,0) Label \"Pt 1\"",
     With(Corners(""), [](TabRegistration& r) {
       // North 36 and west 139 are from the second Pt 1; the first would give 2 and 1. The list
       // holds all four points, used or not.
       r.controlPoints = {{1, 2, 0, 0}, {139, 36, 0, 0}, {140, 35, 1000, 800}, {7, 8, 0, 0}};
     })},
    {"pt_1_after_both_is_ignored",
     kTable + "(139,36) (0,0) Label \"Pt 1\", (140,35) (1000,800) Label \"Pt 3\", (7,8) (0,0) Label \"Pt 1\", "
              "(9,9) (5,5) Label \"Pt 3\"",
     With(Corners(""), [](TabRegistration& r) {
       // Both labels are found after two points, so (7,8) and (9,9) change only the list.
       r.controlPoints = {{139, 36, 0, 0}, {140, 35, 1000, 800}, {7, 8, 0, 0}, {9, 9, 5, 5}};
     })},
    {"pixels_truncated_toward_zero",
     kTable + SecondPoint(Point("140", "35", "1000.9", "-800.9", "\"Pt 3\"")),
     With(TableOnly(), [](TabRegistration& r) {
       // With no Pt 1, north and west stay zero. Only the size loses the fraction: -800.9 becomes
       // -800, where rounding down would give -801, and pt3Row keeps -800.9.
       r.hasControlPoints = r.foundPt3 = true;
       r.south = 35.0;
       r.east = 140.0;
       r.tileWidth = 1000;
       r.tileHeight = -800;
       r.pt3Column = 1000.9;
       r.pt3Row = -800.9;
       r.controlPoints = SecondPointOf({140, 35, 1000.9, -800.9});
     })},
    {"pixels_at_the_limits_of_int",
     kTable + SecondPoint(Point("1", "2", "2147483647.9", "-2147483648.9", "\"Pt 3\"")),
     With(TableOnly(), [](TabRegistration& r) {
       // The limit applies after the fraction is cut: 2147483647.9 becomes 2147483647, the largest
       // int, and still passes.
       r.hasControlPoints = r.foundPt3 = true;
       r.south = 2.0;
       r.east = 1.0;
       r.tileWidth = 2147483647;
       r.tileHeight = -2147483647 - 1;
       r.pt3Column = 2147483647.9;
       r.pt3Row = -2147483648.9;
       r.controlPoints = SecondPointOf({1, 2, 2147483647.9, -2147483648.9});
     })},
    // The table body goes on after the points: a later FILE counts, and a later
    // group of points overrides what it finds.
    {"file_after_the_points", kTable + kCorners + "File \"late.bmp\"\n", Corners("late.bmp")},
    {"last_file_wins", kTable + "File \"a.bmp\"\nFile \"b.bmp\"\n", ImageOnly("b.bmp")},
    {"later_group_overrides",
     kTable + kCorners + ", " + SecondPoint(Point("141", "34", "2000", "900", "\"Pt 3\"")),
     With(Corners(""), [](TabRegistration& r) {
       // Only the Pt 3 values change; north 36 and west 139 remain from the Pt 1 of the first
       // group, as the second group has none. The list grows to eight points.
       r.south = 34.0;
       r.east = 141.0;
       r.tileWidth = 2000;
       r.tileHeight = 900;
       r.pt3Column = 2000;
       r.pt3Row = 900;
       r.controlPoints.insert(r.controlPoints.end(), {{1, 2, 3, 4}, {141, 34, 2000, 900}, {1, 2, 3, 4}, {1, 2, 3, 4}});
     })},
    {"definition_inside_the_body_is_skipped", kTable + "Definition Foo\nFile x.bmp\n", ImageOnly("X.BMP")},
    {"file_name_bytes_as_written",
     kTable + "File \"..\\Maps\\\x92\x6e\x90\x7d.bmp\"\n", ImageOnly("..\\Maps\\\x92\x6e\x90\x7d.bmp")},
    {"absolute_file_name_as_written", kTable + "File \"C:\\maps\\a.bmp\"", ImageOnly("C:\\maps\\a.bmp")},
    {"empty_file_name", kTable + "File \"\"", ImageOnly("")},
    {"unterminated_file_name_at_the_end", kTable + "File \"a.bmp", ImageOnly("a.bmp\n")},
    {"file_name_of_the_longest_token", kTable + "File \"" + std::string(kTabMaxTokenBytes, 'n') + "\"",
     ImageOnly(std::string(kTabMaxTokenBytes, 'n'))},
    {"coordinate_system_after_the_points", kTable + kCorners + "CoordSys Earth Projection 1, 104\nUnits \"degree\"",
     Corners("")},
    // A line is read whole, so the "(" far into this comment is not a point.
    {"long_comment_line_in_the_body", kTable + "!" + std::string(3000, '-') + " (\nType RASTER\n", TableOnly()},
};

// The case name becomes part of the test name, so it has to be unique in its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tab, TabAccepted, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::string text;
  TabStatus status;
  friend std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << c.name; }
};

class TabRefused : public ::testing::TestWithParam<RefusedCase> {};

// The registration must be empty however far the reader got: in wrong_type_after_the_points the
// image name and four points come before the fault, and none of it may be handed out.
TEST_P(TabRefused, IsRefusedForItsReason) {
  const TabRegistrationRead read = ReadTabRegistration(Bytes(GetParam().text));
  EXPECT_EQ(read.status, GetParam().status) << TabStatusName(read.status);
  EXPECT_EQ(read.registration, TabRegistration{});
  EXPECT_FALSE(ParseTabRegistration(Bytes(GetParam().text)).has_value());
}

std::string Points(int count) {
  std::string text = kTable;
  // The comma goes before each point but the first, so Points(3) ends without one and the group
  // breaks off where the fourth point is due.
  for (int i = 0; i < count; ++i) text += std::string(i > 0 ? "," : "") + "(1,2) (3,4) Label \"p\"\n";
  return text;
}

// Several cases lie just past the limits that the accepted ones reach: 2147483648 and -2147483649
// for pixels, kTabMaxTokenBytes + 1 for tokens. They are refused in points without a known label
// and in skipped text too. In unquoted_name_with_a_space the name ends at Pt, so 1 stands where a
// comma is due. The lone quote of the last case takes in the whole example, and the added spaces
// make that token too long whatever the example's length.
const RefusedCase kRefused[] = {
    {"definition_without_table", "Definition Tables\n" + kCorners, TabStatus::kTableMissing},
    {"definition_at_the_end", "!x\nDefinition", TabStatus::kTableMissing},
    {"table_only_in_a_comment", "Definition\n!Table\n", TabStatus::kTableMissing},
    {"file_at_the_end", kTable + "File", TabStatus::kFileNameMissing},
    {"file_name_only_in_a_comment", kTable + "File !\"a.bmp\"\n", TabStatus::kFileNameMissing},
    {"type_at_the_end", kTable + "Type\n", TabStatus::kTypeMissing},
    {"quoted_lower_case_raster", kTable + "Type \"raster\"\n", TabStatus::kNotRaster},
    {"other_type", kTable + "Type Image\n", TabStatus::kNotRaster},
    {"wrong_type_after_the_points", kTable + "File \"a.bmp\"\n" + kCorners + "Type \"Raster\"", TabStatus::kNotRaster},
    {"three_points", Points(3), TabStatus::kBadControlPoints},
    {"three_points_then_more", Points(3) + "File \"a.bmp\"", TabStatus::kBadControlPoints},
    {"no_comma_between_points",
     kTable + "(1,2) (3,4) Label \"a\" (1,2) (3,4) Label \"b\", (1,2) (3,4) Label \"c\", (1,2) (3,4) Label \"d\"",
     TabStatus::kBadControlPoints},
    {"semicolon_between_points",
     kTable + "(1,2) (3,4) Label \"a\"; (1,2) (3,4) Label \"b\", (1,2) (3,4) Label \"c\", (1,2) (3,4) Label \"d\"",
     TabStatus::kBadControlPoints},
    {"quoted_label_keyword_keeps_its_case", kTable + "(1,2) (3,4) \"Label\" \"a\"", TabStatus::kBadControlPoints},
    {"unquoted_name_with_a_space", kTable + FourPoints("Pt 1", "b", "c", "d"), TabStatus::kBadControlPoints},
    {"semicolon_in_a_point", kTable + SecondPoint("(1;2) (3,4) Label \"b\""), TabStatus::kBadControlPoints},
    {"missing_pixel_pair", kTable + "(1,2) Label \"a\"", TabStatus::kBadControlPoints},
    {"end_after_label", kTable + "(1,2) (3,4) Label", TabStatus::kBadControlPoints},
    {"end_inside_a_point", kTable + "(1,2) (3,", TabStatus::kBadControlPoints},
    // Any "(" of the body starts points, also that of a Bounds clause.
    {"bounds_clause_in_the_body", kTable + "CoordSys NonEarth Units \"m\" Bounds (0,0) (100,100)\n",
     TabStatus::kBadControlPoints},
    {"pixel_beyond_int_in_pt_3", kTable + SecondPoint(Point("1", "2", "2147483648", "4", "\"Pt 3\"")),
     TabStatus::kBadNumber},
    {"pixel_below_int_in_an_unused_point", kTable + SecondPoint(Point("1", "2", "3", "-2147483649", "\"b\"")),
     TabStatus::kBadNumber},
    {"pixel_overflowing_to_infinity", kTable + SecondPoint(Point("1", "2", "1e999", "4", "\"b\"")), TabStatus::kBadNumber},
    {"coordinate_overflowing_to_infinity", kTable + SecondPoint(Point("1e999", "2", "3", "4", "\"b\"")),
     TabStatus::kBadNumber},
    {"coordinate_overflowing_to_minus_infinity", kTable + SecondPoint(Point("1", "-1e999", "3", "4", "\"b\"")),
     TabStatus::kBadNumber},
    {"long_token_before_the_table", std::string(kTabMaxTokenBytes + 1, 'x') + "\n" + kExample, TabStatus::kTokenTooLong},
    {"long_file_name", kTable + "File \"" + std::string(kTabMaxTokenBytes + 1, 'n') + "\"", TabStatus::kTokenTooLong},
    {"long_skipped_token_in_the_body", kExample + std::string(kTabMaxTokenBytes + 1, '9'), TabStatus::kTokenTooLong},
    {"long_point_name", kTable + SecondPoint(Point("1", "2", "3", "4", std::string(kTabMaxTokenBytes + 1, 'n').c_str())),
     TabStatus::kTokenTooLong},
    {"unterminated_quote_swallowing_the_file", "'" + kExample + std::string(kTabMaxTokenBytes, ' '),
     TabStatus::kTokenTooLong},
};

INSTANTIATE_TEST_SUITE_P(Tab, TabRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel
