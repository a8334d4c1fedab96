/*
 * Gathers numbered event types and their labelled values in memory, then prints them as text when
 * the trace is closed. vsc_open creates the file and keeps its path for later messages.
 * vsc_add_type and vsc_add_value enter each object twice: in a vector that owns it and fixes the
 * print order, and in a map that finds it by number. vsc_close needs an open file and prints
 * everything in one pass.
 */
#include "Vsc.hpp"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>

#include "Messages.hpp"
#include "Stream.hpp"

namespace lumoemu {

namespace {

// The keys are padded to 20 characters.
const char defaultsBlock[] =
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
	"THREAD_FUNC         State As Is\n";

// The row index is the number printed before the colour, so inserting a row renumbers those after
// it. The loop in write_contents repeats the 23.
const int palette[23][3] = {
	{0, 0, 0},       {0, 130, 200},   {217, 217, 217}, {230, 25, 75},   {60, 180, 75},
	{255, 225, 25},  {245, 130, 48},  {145, 30, 180},  {70, 240, 240},  {240, 50, 230},
	{210, 245, 60},  {250, 190, 212}, {0, 128, 128},   {128, 128, 128}, {220, 190, 255},
	{170, 110, 40},  {255, 250, 200}, {128, 0, 0},     {170, 255, 195}, {128, 128, 0},
	{255, 215, 180}, {0, 0, 128},     {0, 0, 255},
};

// Print results are not looked at here; vsc_close learns of a lost write from output_close.
void write_contents(vsc *c)
{
	FILE *f = c->out.f;
	fputs(defaultsBlock, f);
	fputs("\n\n", f);
	fputs("STATES_COLOR\n", f);
	// Padding keeps the columns aligned: row 1 prints as "1   {  0, 130, 200}".
	for (int i = 0; i < 23; i++)
		fprintf(f, "%-3d {%3d, %3d, %3d}\n", i, palette[i][0], palette[i][1], palette[i][2]);
	for (const auto &t : c->types) {
		fputs("\n\n", f);
		fputs("EVENT_TYPE\n", f);
		fprintf(f, "0 %-10d %s\n", t->type, t->label.c_str());
		fputs("VALUES\n", f);
		for (const auto &v : t->values)
			fprintf(f, "%-4d %s\n", v->value, v->label.c_str());
	}
}

} // namespace

vsc::~vsc()
{
	output_discard(out);
}

int vsc_open(vsc *c, const char *dir, const char *name)
{
	char path[pathMax + 1];
	int n = snprintf(path, sizeof(path), "%s/%s.vsc", dir, name);
	// snprintf returns the length it needed without the terminator, so n equal to the buffer size
	// already means a cut path.
	if (n < 0 || (size_t) n >= sizeof(path)) {
		error("vsc_open", "snprintf failed: path too long");
		return -1;
	}
	if (output_open(c->out, AT_FDCWD, path, OUTPUT_SMALL_BUFFER) != 0) {
		error("vsc_open", "cannot open VSC file '%s':", path);
		return -1;
	}
	c->path = path;
	return 0;
}

vsc_type *vsc_add_type(vsc *c, int type, const char *label)
{
	// The checks come before anything is stored, so a refused type leaves c as it was.
	if (c->byType.count(type) != 0) {
		error("vsc_add_type", "VSC type %d already defined", type);
		return nullptr;
	}
	if (strlen(label) >= MAX_VSC_LABEL) {
		error("vsc_add_type", "VSC type label too long");
		return nullptr;
	}
	std::unique_ptr<vsc_type> t(new (std::nothrow) vsc_type());
	if (t == nullptr) {
		error("vsc_add_type", "calloc failed:");
		return nullptr;
	}
	t->type = type;
	t->label = output_label(label);
	// Taken before the move, which empties t. The object stays at its address when the vector
	// grows, so the map entry and the returned pointer remain valid as long as c keeps the type.
	vsc_type *added = t.get();
	c->types.push_back(std::move(t));
	c->byType.emplace(type, added);
	return added;
}

vsc_value *vsc_add_value(vsc_type *t, int value, const char *label)
{
	// Numbers are unique within one type only: value 3 may appear under two types.
	if (t->byValue.count(value) != 0) {
		error("vsc_add_value", "VSC value %d already in type %d", value, t->type);
		return nullptr;
	}
	if (strlen(label) >= MAX_VSC_VALUE_LABEL) {
		error("vsc_add_value", "VSC value label too long");
		return nullptr;
	}
	std::unique_ptr<vsc_value> v(new (std::nothrow) vsc_value());
	if (v == nullptr) {
		error("vsc_add_value", "calloc failed:");
		return nullptr;
	}
	v->value = value;
	v->label = output_label(label);
	vsc_value *added = v.get();
	t->values.push_back(std::move(v));
	t->byValue.emplace(value, added);
	return added;
}

vsc_type *vsc_find_type(vsc *c, int type)
{
	auto found = c->byType.find(type);
	return found != c->byType.end() ? found->second : nullptr;
}

vsc_value *vsc_find_value(vsc_type *t, int value)
{
	auto found = t->byValue.find(value);
	return found != t->byValue.end() ? found->second : nullptr;
}

int vsc_close(vsc *c)
{
	if (c->out.f == nullptr) {
		error("vsc_close", "file '%s' is not open", c->path.c_str());
		return -1;
	}
	write_contents(c);
	if (output_close(c->out) != 0) {
		error("vsc_close", "cannot write file '%s':", c->path.c_str());
		return -1;
	}
	return 0;
}

} // namespace lumoemu
