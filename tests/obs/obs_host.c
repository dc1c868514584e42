/* SPDX-License-Identifier: BSD-2-Clause */
/* A small OBS host for the filter's tests: real libobs with its OpenGL
 * module on the X display it is given, our module loaded as OBS loads it,
 * and a script of steps:
 *
 *   source NAME                 an asynchronous source of the host's own
 *                               with our filter and, after it, a recording
 *                               filter; made the output, so that it renders
 *   settings NAME=VALUE ...     obs_source_update on the source's filter
 *   preset NAME                 chooses the preset in its property, as the
 *                               dialog does, and prints the settings
 *   frame FORMAT W H RANGE MATRIX TRC FILE
 *                               pushes one frame (planes without padding in
 *                               FILE; RANGE limited|full, MATRIX 601|709,
 *                               TRC sdr|pq|hlg) and waits until the
 *                               recording filter has seen it
 *   properties                  prints the filter's properties and defaults
 *
 * Every frame the recording filter sees is appended to RECORD, planes
 * without padding. libobs's log is printed with "log: " before each line.
 * Exit status 77: libobs cannot start a display here.
 *
 *   quorvel_obs_host MODULE DATA_DIR SCRIPT RECORD */
#include <X11/Xlib.h>
#include <obs-module.h>
#include <obs-nix-platform.h>
#include <obs.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <util/base.h>
#include <util/platform.h>

/* Runs one script inside one libobs process. The main function starts libobs, loads the module,
   registers the two sources defined here and gives each script line to a step function. The
   use_source step builds a chain of input, filter and recorder. Then push_frame hands libobs a
   frame and sleeps until recorder_frame, called while libobs renders, has written the result and
   raised the shared count under record_lock. The first step that fails ends the script, but the
   chains are still taken apart before libobs shuts down. */
#define NO_DISPLAY 77
#define MAX_SOURCES 8

/* Guards the count and the writes to record_file, which happen on libobs's rendering side while
   the main thread waits in push_frame. */
static pthread_mutex_t record_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t record_seen = PTHREAD_COND_INITIALIZER;
/* Frames recorded since the start, over all sources together. It is not reset between steps, so
   push_frame waits for its value to grow and not for a fixed number. */
static long recorded = 0;
static FILE *record_file = NULL;

/* One chain. The three references come from obs_source_create and are held until the end of main. */
struct host_source {
	char name[64];
	obs_source_t *source, *filter, *recorder;
};
static struct host_source sources[MAX_SOURCES];
static int source_count = 0;
/* Points into the fixed array above, so it stays valid when further sources are added. It is NULL
   until a step first needs a source. */
static struct host_source *current = NULL;

static void log_line(int level, const char *format, va_list args, void *param)
{
	(void)level;
	(void)param;
	/* A longer message is cut to 8191 characters; vsnprintf still ends it with a null. */
	char text[8192];
	vsnprintf(text, sizeof text, format, args);
	printf("log: %s\n", text);
	fflush(stdout);
}

/* Row bytes and rows of each plane of a format. */
static int plane_shapes(enum video_format f, int w, int h, size_t bytes[4],
			size_t rows[4])
{
	/* Halves round up, so that an odd picture keeps its last column and row of chroma: 5x3 gives
	   cw 3 and ch 2. */
	const size_t cw = (size_t)(w + 1) / 2, ch = (size_t)(h + 1) / 2;
	const size_t W = (size_t)w, H = (size_t)h;
	switch (f) {
	case VIDEO_FORMAT_I420:
	case VIDEO_FORMAT_I40A:
		bytes[0] = W, rows[0] = H;
		bytes[1] = bytes[2] = cw, rows[1] = rows[2] = ch;
		if (f == VIDEO_FORMAT_I420)
			return 3;
		/* The alpha plane has the full size of luma, unlike the two chroma planes. */
		bytes[3] = W, rows[3] = H;
		return 4;
	case VIDEO_FORMAT_I422:
		bytes[0] = W, rows[0] = H;
		bytes[1] = bytes[2] = cw, rows[1] = rows[2] = H;
		return 3;
	case VIDEO_FORMAT_I444:
		for (int i = 0; i < 3; ++i)
			bytes[i] = W, rows[i] = H;
		return 3;
	case VIDEO_FORMAT_I010:
		bytes[0] = 2 * W, rows[0] = H;
		bytes[1] = bytes[2] = 2 * cw, rows[1] = rows[2] = ch;
		return 3;
	case VIDEO_FORMAT_I210:
		bytes[0] = 2 * W, rows[0] = H;
		bytes[1] = bytes[2] = 2 * cw, rows[1] = rows[2] = H;
		return 3;
	case VIDEO_FORMAT_I412:
		for (int i = 0; i < 3; ++i)
			bytes[i] = 2 * W, rows[i] = H;
		return 3;
	case VIDEO_FORMAT_NV12:
		bytes[0] = W, rows[0] = H;
		/* U and V alternate in a single plane, so a row holds two bytes for each chroma position:
		   6 bytes at width 5. */
		bytes[1] = 2 * cw, rows[1] = ch;
		return 2;
	case VIDEO_FORMAT_P010:
		bytes[0] = 2 * W, rows[0] = H;
		/* As NV12 with two bytes a sample, hence 4 bytes for each U and V pair. */
		bytes[1] = 4 * cw, rows[1] = ch;
		return 2;
	case VIDEO_FORMAT_YUY2:
	case VIDEO_FORMAT_UYVY:
	case VIDEO_FORMAT_YVYU:
		/* Two pixels share four bytes, and an odd last pixel still takes a whole group: width 5
		   gives 12 bytes. */
		bytes[0] = 4 * cw, rows[0] = H;
		return 1;
	case VIDEO_FORMAT_Y800:
		bytes[0] = W, rows[0] = H;
		return 1;
	case VIDEO_FORMAT_RGBA:
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_BGRX:
	case VIDEO_FORMAT_AYUV:
		bytes[0] = 4 * W, rows[0] = H;
		return 1;
	default:
		/* Zero planes means an unknown shape. push_frame refuses such a format; recorder_frame
		   writes no samples for it but still reports and counts the frame. */
		return 0;
	}
}

/* Walks the enum and compares with libobs's own names, so scripts use the same spelling that the
   recorder prints. An unknown name gives VIDEO_FORMAT_NONE, for which plane_shapes returns 0. */
static enum video_format format_named(const char *name)
{
	for (int f = VIDEO_FORMAT_I420; f <= VIDEO_FORMAT_YA2L; ++f)
		if (strcmp(get_video_format_name((enum video_format)f), name) ==
		    0)
			return (enum video_format)f;
	return VIDEO_FORMAT_NONE;
}

/* The recording filter: writes what reaches it, after our filter. */
static const char *recorder_name(void *unused)
{
	(void)unused;
	return "recorder";
}
static void *recorder_create(obs_data_t *settings, obs_source_t *source)
{
	(void)settings;
	/* The source handle itself serves as the instance data. recorder_frame needs it to find the
	   parent, and as nothing is allocated, the destroy callback has nothing to free. */
	return source;
}
static void recorder_destroy(void *data)
{
	(void)data;
}
/* Sees the frame as our filter left it, stores it and returns the same frame, so that libobs goes
   on with it unchanged. */
static struct obs_source_frame *recorder_frame(void *data,
					       struct obs_source_frame *frame)
{
	obs_source_t *parent = obs_filter_get_parent(data);
	size_t bytes[4], rows[4];
	const int planes = plane_shapes(frame->format, (int)frame->width,
					(int)frame->height, bytes, rows);
	pthread_mutex_lock(&record_lock);
	/* Goes row by row because linesize may be larger than the row's own bytes; the padding must
	   not get into the record. */
	for (int p = 0; p < planes; ++p)
		for (size_t r = 0; r < rows[p]; ++r)
			fwrite(frame->data[p] + r * frame->linesize[p], 1,
			       bytes[p], record_file);
	/* Flushed before the count goes up: once push_frame wakes, the whole frame has been handed to
	   the file. */
	fflush(record_file);
	printf("recorded %s %s %ux%u\n", obs_source_get_name(parent),
	       get_video_format_name(frame->format), frame->width,
	       frame->height);
	fflush(stdout);
	++recorded;
	pthread_cond_broadcast(&record_seen);
	pthread_mutex_unlock(&record_lock);
	return frame;
}

/* The host's own asynchronous source: frames come from the script. */
static const char *input_name(void *unused)
{
	(void)unused;
	return "test input";
}
static void *input_create(obs_data_t *settings, obs_source_t *source)
{
	(void)settings;
	return source;
}

/* Makes the two ids known to libobs. It has to run after obs_startup and before the first
   use_source, which creates sources by these ids. */
static void register_host_sources(void)
{
	struct obs_source_info recorder = {0};
	recorder.id = "qvtest_recorder";
	recorder.type = OBS_SOURCE_TYPE_FILTER;
	recorder.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_ASYNC;
	recorder.get_name = recorder_name;
	recorder.create = recorder_create;
	recorder.destroy = recorder_destroy;
	recorder.filter_video = recorder_frame;
	obs_register_source(&recorder);

	struct obs_source_info input = {0};
	input.id = "qvtest_input";
	input.type = OBS_SOURCE_TYPE_INPUT;
	input.output_flags = OBS_SOURCE_ASYNC_VIDEO;
	input.get_name = input_name;
	input.create = input_create;
	/* The input keeps no data of its own either, so it shares the recorder's empty destroy
	   callback. */
	input.destroy = recorder_destroy;
	obs_register_source(&input);
}

/* Switches to a source by name. A name used before gets its old chain back, with the settings its
   filter had; a new name builds a chain, up to MAX_SOURCES of them. */
static int use_source(const char *name)
{
	for (int i = 0; i < source_count; ++i)
		if (strcmp(sources[i].name, name) == 0) {
			current = &sources[i];
			obs_set_output_source(0, current->source);
			return 0;
		}
	if (source_count == MAX_SOURCES)
		return -1;
	struct host_source *s = &sources[source_count++];
	snprintf(s->name, sizeof s->name, "%s", name);
	s->source = obs_source_create("qvtest_input", name, NULL, NULL);
	s->filter = obs_source_create("quorvel_filter", "quorvel", NULL, NULL);
	s->recorder =
		obs_source_create("qvtest_recorder", "recorder", NULL, NULL);
	if (!s->source || !s->filter || !s->recorder) {
		printf("error: cannot create the source %s (filter %p)\n", name,
		       (void *)s->filter);
		return -1;
	}
	/* Unbuffered, so libobs shows a frame when it arrives and does not hold it back to match its
	   timestamp. */
	obs_source_set_async_unbuffered(s->source, true);
	/* A filter added later runs after those added before it. */
	obs_source_filter_add(s->source, s->filter);
	obs_source_filter_add(s->source, s->recorder);
	current = s;
	obs_set_output_source(0, s->source);
	return 0;
}

/* Turns words such as "a=2 b=0" into one settings object. The text is cut up in place by strtok,
   which is fine because main refills its line buffer for the next step. */
static int apply_settings(char *words)
{
	obs_properties_t *props = obs_source_properties(current->filter);
	obs_data_t *data = obs_data_create();
	for (char *w = strtok(words, " \t\n"); w; w = strtok(NULL, " \t\n")) {
		char *eq = strchr(w, '=');
		if (!eq)
			return -1;
		*eq = 0;
		const long long v = atoll(eq + 1);
		obs_property_t *p = obs_properties_get(props, w);
		/* The property's type decides how the number is stored, since libobs keeps booleans and
		   integers apart. A name that has no property is stored as an integer. */
		if (p && obs_property_get_type(p) == OBS_PROPERTY_BOOL)
			obs_data_set_bool(data, w, v != 0);
		else
			obs_data_set_int(data, w, v);
	}
	/* libobs lays these values over the settings the filter already has, so names left out of the
	   step keep their values. */
	obs_source_update(current->filter, data);
	obs_data_release(data);
	obs_properties_destroy(props);
	return 0;
}

/* Prints one line a property, in the order of the dialog. Values never set come out as their
   defaults, since the obs_data getters fall back to them. */
static void print_settings(obs_data_t *data, obs_properties_t *props)
{
	/* obs_property_next moves p itself and leaves it NULL after the last property, which ends the
	   loop. */
	for (obs_property_t *p = obs_properties_first(props); p;
	     obs_property_next(&p)) {
		const char *name = obs_property_name(p);
		if (obs_property_get_type(p) == OBS_PROPERTY_BOOL)
			printf("value\t%s\t%d\n", name,
			       obs_data_get_bool(data, name) ? 1 : 0);
		else if (obs_property_get_type(p) == OBS_PROPERTY_INT ||
			 (obs_property_get_type(p) == OBS_PROPERTY_LIST &&
			  obs_property_list_format(p) == OBS_COMBO_FORMAT_INT))
			printf("value\t%s\t%lld\n", name,
			       obs_data_get_int(data, name));
		else
			printf("value\t%s\t%s\n", name,
			       obs_data_get_string(data, name));
	}
}

static int choose_preset(const char *name)
{
	obs_properties_t *props = obs_source_properties(current->filter);
	obs_property_t *p = obs_properties_get(props, "preset");
	if (!p)
		return -1;
	/* This is the filter's own settings object with one more reference, not a copy. Writing to it
	   changes the filter's settings directly, and the reference must be released. */
	obs_data_t *data = obs_source_get_settings(current->filter);
	obs_data_set_string(data, "preset", name);
	/* Runs the callback that the property has for changes, which may write other settings into
	   data. The result says whether a dialog would have to be redrawn. */
	const bool refresh = obs_property_modified(p, data);
	printf("preset\t%s\trefresh=%d\n", name, refresh ? 1 : 0);
	print_settings(data, props);
	/* NULL because the new values are already in the filter's settings; the call only makes the
	   filter take them up. */
	obs_source_update(current->filter, NULL);
	obs_data_release(data);
	obs_properties_destroy(props);
	return 0;
}

/* A text with tabs and line breaks escaped, on one line. */
static void print_text(const char *text)
{
	/* A missing text prints as an empty one. The backslash is escaped too, so that a reader can
	   tell a real line break from the two characters \n in the text. */
	for (const char *c = text ? text : ""; *c; ++c) {
		if (*c == '\n')
			fputs("\\n", stdout);
		else if (*c == '\t')
			fputs("\\t", stdout);
		else if (*c == '\\')
			fputs("\\\\", stdout);
		else
			putchar(*c);
	}
}

/* One line a property: prop, name, type, minimum, maximum, step, number
 * type, default, label, tooltip; then one line an item of a list. */
static void print_properties(void)
{
	/* Asks for the properties by id and not from an instance, which is why main can run this step
	   before any source exists. */
	obs_properties_t *props = obs_get_source_properties("quorvel_filter");
	obs_data_t *defaults = obs_get_source_defaults("quorvel_filter");
	for (obs_property_t *p = obs_properties_first(props); p;
	     obs_property_next(&p)) {
		const char *name = obs_property_name(p);
		const enum obs_property_type t = obs_property_get_type(p);
		/* Each kind of property fills the same number of columns, with "-" where a column has no
		   meaning, so a reader can split at tabs and count. */
		printf("prop\t%s\t", name);
		if (t == OBS_PROPERTY_BOOL) {
			printf("bool\t0\t1\t1\t-\t%d\t",
			       obs_data_get_default_bool(defaults, name) ? 1
									 : 0);
		} else if (t == OBS_PROPERTY_INT) {
			printf("int\t%d\t%d\t%d\t%s\t%lld\t",
			       obs_property_int_min(p), obs_property_int_max(p),
			       obs_property_int_step(p),
			       obs_property_int_type(p) == OBS_NUMBER_SLIDER
				       ? "slider"
				       : "scroller",
			       obs_data_get_default_int(defaults, name));
		} else if (t == OBS_PROPERTY_LIST &&
			   obs_property_list_format(p) == OBS_COMBO_FORMAT_INT) {
			printf("list-int\t-\t-\t-\t-\t%lld\t",
			       obs_data_get_default_int(defaults, name));
		} else if (t == OBS_PROPERTY_LIST) {
			printf("list-string\t-\t-\t-\t-\t%s\t",
			       obs_data_get_default_string(defaults, name));
		} else {
			printf("other\t-\t-\t-\t-\t-\t");
		}
		print_text(obs_property_description(p));
		putchar('\t');
		print_text(obs_property_long_description(p));
		putchar('\n');
		if (t == OBS_PROPERTY_LIST) {
			const size_t n = obs_property_list_item_count(p);
			for (size_t i = 0; i < n; ++i) {
				printf("item\t%s\t", name);
				print_text(obs_property_list_item_name(p, i));
				if (obs_property_list_format(p) ==
				    OBS_COMBO_FORMAT_INT)
					printf("\t%lld\n",
					       obs_property_list_item_int(p,
									  i));
				else
					printf("\t%s\n",
					       obs_property_list_item_string(
						       p, i));
			}
		}
	}
	printf("name\t%s\n", obs_source_get_display_name("quorvel_filter"));
	obs_data_release(defaults);
	obs_properties_destroy(props);
}

static int push_frame(char *args)
{
	char format_name[16], range[16], matrix[16], trc[16], path[4096];
	int w, h;
	/* All seven fields must be there. The widths leave room for the closing null, and as %s stops
	   at white space, the path cannot contain a blank. */
	if (sscanf(args, "%15s %d %d %15s %15s %15s %4095s", format_name, &w,
		   &h, range, matrix, trc, path) != 7)
		return -1;
	const enum video_format f = format_named(format_name);
	size_t bytes[4], rows[4], total = 0;
	const int planes = plane_shapes(f, w, h, bytes, rows);
	if (planes == 0) {
		printf("error: the host has no shapes for %s\n", format_name);
		return -1;
	}
	/* For I420 at 5x3 this is 15 bytes of luma and twice 3 * 2 of chroma, 27 in all. */
	for (int p = 0; p < planes; ++p)
		total += bytes[p] * rows[p];
	uint8_t *buffer = malloc(total);
	FILE *in = fopen(path, "rb");
	/* A file that is too short fails the step; of a longer one only the first total bytes are
	   used. */
	if (!buffer || !in || fread(buffer, 1, total, in) != total) {
		printf("error: cannot read %zu bytes from %s\n", total, path);
		return -1;
	}
	fclose(in);

	struct obs_source_frame frame = {0};
	size_t offset = 0;
	/* The planes lie one after another in the buffer. In the 5x3 I420 example they start at 0, 15
	   and 21, with strides 5, 3 and 3. */
	for (int p = 0; p < planes; ++p) {
		frame.data[p] = buffer + offset;
		frame.linesize[p] = (uint32_t)bytes[p];
		offset += bytes[p] * rows[p];
	}
	frame.width = (uint32_t)w;
	frame.height = (uint32_t)h;
	frame.format = f;
	frame.full_range = strcmp(range, "full") == 0;
	frame.trc = strcmp(trc, "pq") == 0    ? VIDEO_TRC_PQ
		    : strcmp(trc, "hlg") == 0 ? VIDEO_TRC_HLG
					      : VIDEO_TRC_DEFAULT;
	/* The transfer curve comes first: with pq or hlg the MATRIX word has no effect. Otherwise 601
	   picks BT.601 and any other word BT.709. */
	const enum video_colorspace cs =
		frame.trc == VIDEO_TRC_PQ    ? VIDEO_CS_2100_PQ
		: frame.trc == VIDEO_TRC_HLG ? VIDEO_CS_2100_HLG
		: strcmp(matrix, "601") == 0 ? VIDEO_CS_601
					     : VIDEO_CS_709;
	/* Fills the frame's conversion matrix and range limits to agree with the colour space and the
	   range chosen above. */
	video_format_get_parameters_for_format(
		cs, frame.full_range ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL,
		f, frame.color_matrix, frame.color_range_min,
		frame.color_range_max);
	frame.timestamp = os_gettime_ns();

	pthread_mutex_lock(&record_lock);
	/* Read before the frame is handed over. Read afterwards, it could already include this frame,
	   and the wait would be for one that never comes. */
	const long want = recorded + 1;
	pthread_mutex_unlock(&record_lock);
	obs_source_output_video(current->source, &frame);
	/* libobs has copied the planes into a frame of its own by now, so the buffer is no longer
	   needed. */
	free(buffer);

	struct timespec deadline;
	/* pthread_cond_timedwait takes an absolute time, by default on the realtime clock, so the
	   deadline is built from that same clock. */
	clock_gettime(CLOCK_REALTIME, &deadline);
	deadline.tv_sec += 30;
	pthread_mutex_lock(&record_lock);
	int rc = 0;
	/* The count is tested again after each wake, as a condition variable may wake without a
	   signal. A timeout makes rc nonzero and ends the loop. */
	while (recorded < want && rc == 0)
		rc = pthread_cond_timedwait(&record_seen, &record_lock,
					    &deadline);
	/* Looks at the count and not at rc, so a frame that arrives just as the wait times out still
	   counts as seen. */
	const bool seen = recorded >= want;
	pthread_mutex_unlock(&record_lock);
	if (!seen) {
		printf("error: the %s frame was not rendered within 30 s\n",
		       format_name);
		return -1;
	}
	return 0;
}

int main(int argc, char **argv)
{
	if (argc != 5) {
		fprintf(stderr,
			"usage: quorvel_obs_host MODULE DATA_DIR SCRIPT RECORD\n");
		return 2;
	}
	/* Line buffering, also when stdout is a pipe, keeps the host's lines and the log lines in the
	   order they were printed. */
	setvbuf(stdout, NULL, _IOLBF, 0);
	base_set_log_handler(log_line, NULL);
	Display *display = XOpenDisplay(NULL);
	if (!display) {
		printf("no display: cannot open the X display '%s'\n",
		       getenv("DISPLAY") ? getenv("DISPLAY") : "");
		return NO_DISPLAY;
	}
	/* libobs has to know the platform and the display before it starts, since its OpenGL module
	   opens its context on them. */
	obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
	obs_set_nix_platform_display(display);
	if (!obs_startup("en-US", NULL, NULL)) {
		printf("error: obs_startup failed\n");
		return 1;
	}
	struct obs_video_info ovi = {0};
	ovi.graphics_module = "libobs-opengl";
	ovi.fps_num = 60;
	ovi.fps_den = 1;
	ovi.base_width = ovi.output_width = 64;
	ovi.base_height = ovi.output_height = 64;
	ovi.output_format = VIDEO_FORMAT_NV12;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = OBS_SCALE_BICUBIC;
	ovi.gpu_conversion = true;
	const int video = obs_reset_video(&ovi);
	/* A failure here counts as a missing display and gives 77, while a failure of obs_startup
	   above is an ordinary error with status 1. */
	if (video != OBS_VIDEO_SUCCESS) {
		printf("no display: libobs could not start OpenGL video on "
		       "'%s' (obs_reset_video %d)\n",
		       getenv("DISPLAY") ? getenv("DISPLAY") : "", video);
		obs_shutdown();
		return NO_DISPLAY;
	}

	obs_module_t *module = NULL;
	const int opened = obs_open_module(&module, argv[1], argv[2]);
	/* Opening only loads the library; obs_init_module runs its load function, where a module
	   registers its sources. Both must succeed before a step can create the filter. */
	if (opened != MODULE_SUCCESS || !obs_init_module(module)) {
		printf("error: cannot load %s (obs_open_module %d)\n", argv[1],
		       opened);
		obs_shutdown();
		return 1;
	}
	register_host_sources();
	record_file = fopen(argv[4], "wb");
	FILE *script = fopen(argv[3], "r");
	if (!record_file || !script) {
		printf("error: cannot open %s or %s\n", argv[3], argv[4]);
		return 1;
	}

	int status = 0;
	char line[8192];
	while (status == 0 && fgets(line, sizeof line, script)) {
		/* Cuts the line at its first blank: "source cam2" becomes "source" with rest "cam2".
		   Without a blank, rest is the empty string and never NULL, so steps need no check. */
		line[strcspn(line, "\n")] = 0;
		char *rest = strchr(line, ' ');
		if (rest)
			*rest++ = 0;
		else
			rest = line + strlen(line);
		/* A step that needs a source when there is none yet gets one named camera. Empty lines,
		   comments and the properties step do not cause one to be made. */
		if (strcmp(line, "source") == 0)
			status = use_source(rest);
		else if (!current && strcmp(line, "properties") != 0 &&
			 line[0] && line[0] != '#')
			status = use_source("camera");
		if (status != 0 || strcmp(line, "source") == 0)
			continue;
		if (strcmp(line, "settings") == 0)
			status = apply_settings(rest);
		else if (strcmp(line, "preset") == 0)
			status = choose_preset(rest);
		else if (strcmp(line, "frame") == 0)
			status = push_frame(rest);
		else if (strcmp(line, "properties") == 0)
			print_properties();
		else if (line[0] && line[0] != '#') {
			printf("error: unknown step %s\n", line);
			status = -1;
		}
	}
	fclose(script);

	/* Takes the source off the output first, then undoes each chain: filters off the source, then
	   the references from use_source, all while libobs still runs. */
	obs_set_output_source(0, NULL);
	for (int i = 0; i < source_count; ++i) {
		obs_source_filter_remove(sources[i].source,
					 sources[i].recorder);
		obs_source_filter_remove(sources[i].source, sources[i].filter);
		obs_source_release(sources[i].recorder);
		obs_source_release(sources[i].filter);
		obs_source_release(sources[i].source);
	}
	fclose(record_file);
	/* libobs goes first, because it uses the X display opened above until it has shut down. */
	obs_shutdown();
	XCloseDisplay(display);
	printf(status == 0 ? "done\n" : "failed\n");
	return status == 0 ? 0 : 1;
}
