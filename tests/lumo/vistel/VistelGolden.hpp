#ifndef KORDO_TESTS_LUMO_VISTEL_VISTEL_GOLDEN_HPP
#define KORDO_TESTS_LUMO_VISTEL_VISTEL_GOLDEN_HPP

// The fixed beginning of every event configuration (".vsc"), written out by
// hand from the format: the defaults block (keys padded to 20 characters),
// two empty lines, and the 23 palette lines "%-3d {%3d, %3d, %3d}".  The
// golden files of the tests start with it.

namespace vistel {

inline constexpr const char goldenConfigPrefix[] =
	"DEFAULT_OPTIONS\n"
	"\n"
	"LEVEL               THREAD\n"
	"UNITS               NANOSEC\n"
	"LOOK_BACK           100\n"
	"SPEED               1\n"
	"FLAG_ICONS          ENABLED\n"
	"NUM_OF_STATE_COLORS 1000\n"
	"YMAX_SCALE          37\n"
	"\n"
	"\n"
	"DEFAULT_SEMANTIC\n"
	"\n"
	"THREAD_FUNC         State As Is\n"
	"\n"
	"\n"
	"STATES_COLOR\n"
	"0   {  0,   0,   0}\n"
	"1   {  0, 130, 200}\n"
	"2   {217, 217, 217}\n"
	"3   {230,  25,  75}\n"
	"4   { 60, 180,  75}\n"
	"5   {255, 225,  25}\n"
	"6   {245, 130,  48}\n"
	"7   {145,  30, 180}\n"
	"8   { 70, 240, 240}\n"
	"9   {240,  50, 230}\n"
	"10  {210, 245,  60}\n"
	"11  {250, 190, 212}\n"
	"12  {  0, 128, 128}\n"
	"13  {128, 128, 128}\n"
	"14  {220, 190, 255}\n"
	"15  {170, 110,  40}\n"
	"16  {255, 250, 200}\n"
	"17  {128,   0,   0}\n"
	"18  {170, 255, 195}\n"
	"19  {128, 128,   0}\n"
	"20  {255, 215, 180}\n"
	"21  {  0,   0, 128}\n"
	"22  {  0,   0, 255}\n";

} // namespace vistel

#endif // KORDO_TESTS_LUMO_VISTEL_VISTEL_GOLDEN_HPP
