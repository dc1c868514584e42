/* SPDX-License-Identifier: BSD-2-Clause */
/* A C program built against the installed library alone: it filters one
 * 64 x 48 8-bit 4:2:0 picture through quorvel_filter with the default
 * settings and compares the result, byte for byte, with what the installed
 * command writes for the same frame as a Y4M stream. It also reads the
 * settings' descriptor, applies a preset and asks for the frame's findings,
 * through the structs and enums as a C compiler lays them out.
 *
 *     installed_client QUORVEL_COMMAND WORK_DIR
 *
 * Writes WORK_DIR/in.y4m and WORK_DIR/out.y4m. Exit status 0 when the
 * library and the command agree, 1 otherwise. */
#include <quorvel/quorvel.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define WIDTH 64
#define HEIGHT 48
#define CHROMA_WIDTH ((WIDTH + 1) / 2)
#define CHROMA_HEIGHT ((HEIGHT + 1) / 2)
/* Rows longer than the picture's, filled with a sentinel, so that a write
 * past the end of a row shows. */
#define PAD 16
#define SENTINEL 0xA5

static const char kHeader[] = "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg\n";
static const char kFrame[] = "FRAME\n";

typedef struct Plane {
  unsigned char* data;
  int width, height;
  ptrdiff_t stride;
} Plane;

typedef struct Image {
  Plane plane[3];
} Image;

static int failures = 0;

static void fail(const char* what) {
  fprintf(stderr, "installed_client: %s\n", what);
  ++failures;
}

static int image_alloc(Image* im) {
  int i;
  for (i = 0; i < 3; ++i) {
    Plane* p = &im->plane[i];
    p->width = i == 0 ? WIDTH : CHROMA_WIDTH;
    p->height = i == 0 ? HEIGHT : CHROMA_HEIGHT;
    p->stride = p->width + PAD;
    p->data = malloc((size_t)p->stride * (size_t)p->height);
    if (p->data == NULL) return -1;
    memset(p->data, SENTINEL, (size_t)p->stride * (size_t)p->height);
  }
  return 0;
}

static void image_free(Image* im) {
  int i;
  for (i = 0; i < 3; ++i) free(im->plane[i].data);
}

static void image_copy(Image* to, const Image* from) {
  int i;
  for (i = 0; i < 3; ++i)
    memcpy(to->plane[i].data, from->plane[i].data,
           (size_t)from->plane[i].stride * (size_t)from->plane[i].height);
}

static QuorvelPicture picture_of(Image* im) {
  QuorvelPicture pic;
  int i;
  memset(&pic, 0, sizeof pic);
  pic.width = WIDTH;
  pic.height = HEIGHT;
  pic.bit_depth = 8;
  pic.layout = QUORVEL_420;
  pic.full_range = 0;
  for (i = 0; i < 3; ++i) {
    pic.data[i] = im->plane[i].data;
    pic.stride[i] = im->plane[i].stride;
  }
  return pic;
}

/* A fixed scene the default settings smooth: a grainy gradient over most of
 * the frame (flat blocks), a dark corner, and a band of fine detail that must
 * stay. The grain comes from a fixed linear congruential sequence. */
static void make_scene(Image* im) {
  unsigned long seed = 12345;
  int x, y;
  Plane* luma = &im->plane[0];
  for (y = 0; y < HEIGHT; ++y) {
    for (x = 0; x < WIDTH; ++x) {
      int v = 70 + x + y;
      seed = (seed * 1103515245UL + 12345UL) & 0x7fffffffUL;
      v += (int)((seed >> 16) % 7) - 3;
      if (x < 12 && y < 12) v = 20 + (int)((seed >> 8) % 5);
      if (y >= 30 && y < 36) v = ((x + y) & 1) ? 200 : 60;
      luma->data[y * luma->stride + x] = (unsigned char)v;
    }
  }
  for (y = 0; y < CHROMA_HEIGHT; ++y) {
    for (x = 0; x < CHROMA_WIDTH; ++x) {
      im->plane[1].data[y * im->plane[1].stride + x] = (unsigned char)(120 + x / 4);
      im->plane[2].data[y * im->plane[2].stride + x] = (unsigned char)(136 - y / 4);
    }
  }
}

static int write_y4m(const char* path, const Image* im) {
  FILE* f = fopen(path, "wb");
  int i, y, ok;
  if (f == NULL) return -1;
  ok = fputs(kHeader, f) >= 0 && fputs(kFrame, f) >= 0;
  for (i = 0; i < 3 && ok; ++i) {
    const Plane* p = &im->plane[i];
    for (y = 0; y < p->height && ok; ++y)
      ok = fwrite(p->data + y * p->stride, 1, (size_t)p->width, f) == (size_t)p->width;
  }
  return fclose(f) == 0 && ok ? 0 : -1;
}

/* Reads the command's output: the input's header, one frame, nothing after. */
static int read_y4m(const char* path, Image* im) {
  char line[sizeof kHeader];
  FILE* f = fopen(path, "rb");
  size_t header = strlen(kHeader), frame = strlen(kFrame);
  int i, y, ok;
  if (f == NULL) return -1;
  ok = fread(line, 1, header, f) == header && memcmp(line, kHeader, header) == 0;
  if (!ok) fail("the command's output does not start with the input's header");
  ok = ok && fread(line, 1, frame, f) == frame && memcmp(line, kFrame, frame) == 0;
  for (i = 0; i < 3 && ok; ++i) {
    Plane* p = &im->plane[i];
    for (y = 0; y < p->height && ok; ++y)
      ok = fread(p->data + y * p->stride, 1, (size_t)p->width, f) == (size_t)p->width;
  }
  if (ok && fgetc(f) != EOF) {
    fail("the command's output runs past its one frame");
    ok = 0;
  }
  fclose(f);
  return ok ? 0 : -1;
}

/* Compares the visible samples; `padding` also requires every byte past
 * the rows' ends to be the sentinel still. */
static void compare(const char* what, const Image* got, const Image* want, int padding) {
  static const char* const names[3] = {"Y", "Cb", "Cr"};
  int i, x, y;
  for (i = 0; i < 3; ++i) {
    const Plane* g = &got->plane[i];
    const Plane* w = &want->plane[i];
    long differing = 0, overrun = 0;
    int fx = -1, fy = -1, first_overrun = -1;
    for (y = 0; y < g->height; ++y) {
      for (x = 0; x < g->width; ++x) {
        if (g->data[y * g->stride + x] != w->data[y * w->stride + x] && differing++ == 0) {
          fx = x;
          fy = y;
        }
      }
      for (x = g->width; padding && x < g->stride; ++x) {
        if (g->data[y * g->stride + x] != SENTINEL) {
          if (overrun++ == 0) first_overrun = y;
          break;
        }
      }
    }
    if (differing > 0) {
      fprintf(stderr,
              "installed_client: %s: %ld %s samples differ, the first at (%d, %d): %d, "
              "expected %d\n",
              what, differing, names[i], fx, fy, g->data[fy * g->stride + fx],
              w->data[fy * w->stride + fx]);
      ++failures;
    }
    if (overrun > 0) {
      fprintf(stderr, "installed_client: %s: %ld %s rows written past their end, the first %d\n",
              what, overrun, names[i], first_overrun);
      ++failures;
    }
  }
}

static int same_luma(const Image* a, const Image* b) {
  int x, y;
  for (y = 0; y < HEIGHT; ++y)
    for (x = 0; x < WIDTH; ++x)
      if (a->plane[0].data[y * a->plane[0].stride + x] !=
          b->plane[0].data[y * b->plane[0].stride + x])
        return 0;
  return 1;
}

static int run_command(const char* command, const char* in, const char* out) {
  char line[4096];
  /* The paths go to the shell in single quotes, which they must not hold. */
  if (strchr(command, '\'') || strchr(in, '\'') || strchr(out, '\'')) return -1;
  if (snprintf(line, sizeof line, "'%s' --quiet '%s' '%s'", command, in, out) >= (int)sizeof line)
    return -1;
  return system(line) == 0 ? 0 : -1;
}

static int check(int rc, const char* call) {
  if (rc != QUORVEL_OK) {
    fprintf(stderr, "installed_client: %s: %s (%d)\n", call, quorvel_error_string(rc), rc);
    ++failures;
  }
  return rc;
}

/* The fields of QuorvelSettings in the order of the descriptor, as this
 * compiler places them. */
static const size_t kSettingOffsets[] = {offsetof(QuorvelSettings, blur_threshold),
                                         offsetof(QuorvelSettings, low_diff_range),
                                         offsetof(QuorvelSettings, low_diff_threshold),
                                         offsetof(QuorvelSettings, interlace_level),
                                         offsetof(QuorvelSettings, interlace_count),
                                         offsetof(QuorvelSettings, interlace_count2),
                                         offsetof(QuorvelSettings, skin_protect),
                                         offsetof(QuorvelSettings, blur_mode2),
                                         offsetof(QuorvelSettings, blur5x5),
                                         offsetof(QuorvelSettings, show_strength),
                                         offsetof(QuorvelSettings, interlace),
                                         offsetof(QuorvelSettings, interlace_two_pass),
                                         offsetof(QuorvelSettings, show_interlace),
                                         offsetof(QuorvelSettings, preview),
                                         offsetof(QuorvelSettings, threads),
                                         offsetof(QuorvelSettings, cpu)};
#define SETTING_COUNT ((int)(sizeof kSettingOffsets / sizeof kSettingOffsets[0]))

static int* field_at(QuorvelSettings* s, int i) {
  return (int*)((char*)s + kSettingOffsets[i]);
}

/* The descriptor: every setting the struct has, its choices named, and the
 * library reading and writing each field where this compiler put it. */
static void check_descriptor(void) {
  int i, v;
  if (quorvel_setting_count() != SETTING_COUNT) {
    fprintf(stderr, "installed_client: %d settings in the descriptor, %d in the struct\n",
            quorvel_setting_count(), SETTING_COUNT);
    ++failures;
    return;
  }
  if (quorvel_setting_info(-1) != NULL || quorvel_setting_info(SETTING_COUNT) != NULL)
    fail("quorvel_setting_info gives a setting outside 0 .. count - 1");
  for (i = 0; i < SETTING_COUNT; ++i) {
    const QuorvelSettingInfo* info = quorvel_setting_info(i);
    QuorvelSettings s, before;
    int value = -1;
    if (info == NULL || info->name == NULL || info->label == NULL || info->description == NULL) {
      fail("a setting without a name, label or description");
      continue;
    }
    switch (info->kind) {
      case QUORVEL_SLIDER:
      case QUORVEL_CHECK:
        if (info->choices != NULL) fail("a slider or check box with choices");
        break;
      case QUORVEL_CHOICE:
        for (v = info->minimum; v <= info->maximum; ++v)
          if (info->choices == NULL || info->choices[v - info->minimum] == NULL)
            fail("a choice without a name");
        break;
      default:
        fail("a setting of no known kind");
    }
    quorvel_default_settings(&s);
    if (*field_at(&s, i) != info->default_value) {
      fprintf(stderr, "installed_client: %s: default %d in the struct, %d in the descriptor\n",
              info->name, *field_at(&s, i), info->default_value);
      ++failures;
    }
    /* Written here, read by the library; written by the library, read here. */
    *field_at(&s, i) = info->maximum;
    if (quorvel_settings_get(&s, info->name, &value) != QUORVEL_OK || value != info->maximum)
      fail("quorvel_settings_get reads another field than the struct's");
    if (check(quorvel_settings_set(&s, info->name, info->minimum), "quorvel_settings_set") ==
            QUORVEL_OK &&
        *field_at(&s, i) != info->minimum)
      fail("quorvel_settings_set writes another field than the struct's");
    before = s;
    if (quorvel_settings_set(&s, info->name, info->maximum + 1) != QUORVEL_EINVAL ||
        memcmp(&s, &before, sizeof s) != 0)
      fail("quorvel_settings_set takes a value beyond the maximum");
  }
}

/* A preset changes its own settings and nothing else. */
static void check_preset(void) {
  QuorvelSettings s, expected;
  int i;
  for (i = 0; i < quorvel_preset_count(); ++i)
    if (strcmp(quorvel_preset_info(i)->name, "line-art") == 0) break;
  if (i == quorvel_preset_count()) fail("no preset line-art");
  quorvel_default_settings(&s);
  expected = s;
  expected.blur_mode2 = 0;
  expected.skin_protect = 0;
  if (check(quorvel_apply_preset(&s, "line-art"), "quorvel_apply_preset") == QUORVEL_OK &&
      memcmp(&s, &expected, sizeof s) != 0)
    fail("the preset line-art sets more or less than blur-mode2=0 and skin-protect=0");
  if (quorvel_apply_preset(&s, "no-such-preset") != QUORVEL_EINVAL)
    fail("quorvel_apply_preset takes an unknown name");
}

/* Pictures whose new words are not zero, or whose scan or matrix is no
 * known value, are refused. */
static void check_picture_words(QuorvelContext* ctx, Image* im) {
  int i;
  for (i = 0; i < 4; ++i) {
    QuorvelPicture pic = picture_of(im);
    if (i == 0) pic.scan = QUORVEL_SCAN_INTERLACED + 1;
    if (i == 1) pic.matrix = QUORVEL_MATRIX_BT601 + 1;
    if (i == 2) pic.reserved[0] = 1;
    if (i == 3) pic.reserved[7] = 1;
    if (quorvel_filter(ctx, &pic, &pic) != QUORVEL_EINVAL)
      fail("a picture with a bad scan, matrix or reserved word is taken");
  }
}

/* The findings of the last frame: a count of combs and two flags. */
static void check_stats(QuorvelContext* ctx, const QuorvelSettings* s, int stage_ran) {
  QuorvelFrameStats stats;
  memset(&stats, 0xff, sizeof stats);
  if (check(quorvel_frame_stats(ctx, &stats), "quorvel_frame_stats") != QUORVEL_OK) return;
  if (stats.combs < 0 || stats.even_field_combs < 0 ||
      (stats.interlaced != 0 && stats.interlaced != 1) ||
      (stats.fields != 0 && stats.fields != 1) || stats.fields > stats.interlaced ||
      (stats.interlaced && stats.combs <= s->interlace_count * 10) ||
      (!stage_ran && (stats.combs != 0 || stats.interlaced != 0))) {
    fprintf(stderr,
            "installed_client: findings combs %d, even-field combs %d, interlaced %d, fields %d "
            "(the interlace stage %s)\n",
            stats.combs, stats.even_field_combs, stats.interlaced, stats.fields,
            stage_ran ? "on" : "off");
    ++failures;
  }
  if (stage_ran && stats.combs == 0) fail("no comb counted on the scene's checkered band");
}

int main(int argc, char** argv) {
  char in_path[2048], out_path[2048], version[64];
  Image source, pristine, expected, out, in_place;
  QuorvelSettings settings;
  QuorvelContext* ctx = NULL;
  QuorvelPicture in_pic, out_pic, in_place_pic;
  QuorvelFrameStats stats;

  if (argc != 3) {
    fprintf(stderr, "usage: installed_client QUORVEL_COMMAND WORK_DIR\n");
    return 2;
  }
  snprintf(in_path, sizeof in_path, "%s/in.y4m", argv[2]);
  snprintf(out_path, sizeof out_path, "%s/out.y4m", argv[2]);

  /* The library found at run time is the one the installed header describes. */
  snprintf(version, sizeof version, "%d.%d.%d", QUORVEL_VERSION_MAJOR, QUORVEL_VERSION_MINOR,
           QUORVEL_VERSION_PATCH);
  if (strcmp(quorvel_version(), version) != 0) {
    fprintf(stderr, "installed_client: library version %s, header %s\n", quorvel_version(),
            version);
    ++failures;
  }

  if (image_alloc(&source) || image_alloc(&pristine) || image_alloc(&expected) ||
      image_alloc(&out) || image_alloc(&in_place)) {
    fail("out of memory");
    return 1;
  }
  make_scene(&source);
  make_scene(&pristine);
  if (write_y4m(in_path, &source) != 0) {
    fail("cannot write the input stream");
    return 1;
  }
  if (run_command(argv[1], in_path, out_path) != 0) {
    fail("the command failed");
    return 1;
  }
  if (read_y4m(out_path, &expected) != 0) {
    fail("cannot read the command's output");
    return 1;
  }
  /* A scene the filter leaves alone would let a library that copies pass. */
  if (same_luma(&expected, &source)) fail("the command changed no sample of the scene");

  check_descriptor();
  check_preset();

  quorvel_default_settings(&settings);
  if (check(quorvel_open(&ctx, &settings), "quorvel_open") != QUORVEL_OK) return 1;
  if (quorvel_frame_stats(ctx, &stats) != QUORVEL_EINVAL)
    fail("quorvel_frame_stats gives findings before any frame");

  /* Into another picture: the input stays as it was. */
  in_pic = picture_of(&source);
  out_pic = picture_of(&out);
  if (check(quorvel_filter(ctx, &in_pic, &out_pic), "quorvel_filter") == QUORVEL_OK) {
    compare("into another picture", &out, &expected, 1);
    compare("the input after filtering into another picture", &source, &pristine, 1);
    check_stats(ctx, &settings, 1);
  }
  check_picture_words(ctx, &source);

  /* In place, on the same context. */
  image_copy(&in_place, &source);
  in_place_pic = picture_of(&in_place);
  if (check(quorvel_filter(ctx, &in_place_pic, &in_place_pic), "quorvel_filter in place") ==
      QUORVEL_OK)
    compare("in place", &in_place, &expected, 1);

  /* Interlace auto runs the stage on a picture of unknown scan, as on does;
   * the progressive preset turns it off. */
  settings.interlace = QUORVEL_INTERLACE_AUTO;
  image_copy(&in_place, &source);
  in_place_pic = picture_of(&in_place);
  in_place_pic.scan = QUORVEL_SCAN_UNKNOWN;
  if (check(quorvel_set_settings(ctx, &settings), "quorvel_set_settings interlace auto") ==
          QUORVEL_OK &&
      check(quorvel_filter(ctx, &in_place_pic, &in_place_pic), "quorvel_filter scan unknown") ==
          QUORVEL_OK) {
    compare("interlace auto, scan unknown", &in_place, &expected, 1);
    check_stats(ctx, &settings, 1);
  }
  in_place_pic.scan = QUORVEL_SCAN_PROGRESSIVE;
  if (check(quorvel_filter(ctx, &in_place_pic, &in_place_pic), "quorvel_filter progressive") ==
      QUORVEL_OK)
    check_stats(ctx, &settings, 0);
  if (check(quorvel_apply_preset(&settings, "progressive"), "quorvel_apply_preset") == QUORVEL_OK &&
      check(quorvel_set_settings(ctx, &settings), "quorvel_set_settings progressive") ==
          QUORVEL_OK &&
      check(quorvel_filter(ctx, &in_pic, &out_pic), "quorvel_filter progressive preset") ==
          QUORVEL_OK)
    check_stats(ctx, &settings, 0);

  quorvel_close(&ctx);
  if (ctx != NULL) fail("quorvel_close left the context pointer set");

  image_free(&source);
  image_free(&pristine);
  image_free(&expected);
  image_free(&out);
  image_free(&in_place);
  if (failures == 0) printf("installed_client: the library and the command agree\n");
  return failures == 0 ? 0 : 1;
}
