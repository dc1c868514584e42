/* SPDX-License-Identifier: BSD-2-Clause */
/* libquorvel: the quorvel luma-smoothing filter as a library.
 *
 * A context holds one filter: its settings and its buffers. Contexts share
 * the library's worker threads, at most one per core besides their callers.
 * Open one per stream (or per effect instance), feed it frames, close it.
 *
 *     QuorvelSettings s;
 *     QuorvelContext *ctx;
 *     quorvel_default_settings(&s);
 *     s.blur_threshold = 60;
 *     if (quorvel_open(&ctx, &s) < 0) ...;
 *     for each frame: quorvel_filter(ctx, &picture, &picture);
 *     quorvel_close(&ctx);
 *
 * Hosts that show the settings to a user build their controls from the
 * descriptor (quorvel_setting_count, quorvel_setting_info) and offer the
 * presets (quorvel_preset_count, quorvel_preset_info, quorvel_apply_preset),
 * so that every host names, bounds and explains the settings alike.
 *
 * Thread safety: different contexts may be used from different threads at
 * the same time, with any settings. One context must be used by one thread
 * at a time. The results never depend on how many contexts or threads run.
 * The descriptor, the presets and the functions on QuorvelSettings alone may
 * be called from any thread.
 *
 * Errors: every function that can fail returns 0 or a negative QUORVEL_E...
 * code. A call refused for a bad argument touches nothing: no picture, no
 * setting, no context.
 *
 * Structs: QuorvelSettings and QuorvelPicture end with reserved words that
 * must be zero (quorvel_default_settings zeroes them; zero-initialise a
 * picture, e.g. `QuorvelPicture p = {0};`). Later versions give them
 * meanings without changing the layout; a nonzero word is refused. */
#ifndef QUORVEL_QUORVEL_H
#define QUORVEL_QUORVEL_H

/* The header keeps the layout its readers see. */
/* clang-format off */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUORVEL_VERSION_MAJOR 1
#define QUORVEL_VERSION_MINOR 0
#define QUORVEL_VERSION_PATCH 0

#if defined(_WIN32)
#define QUORVEL_API
#elif defined(__GNUC__)
#define QUORVEL_API __attribute__((visibility("default")))
#else
#define QUORVEL_API
#endif

/* A filter instance; opaque. */
typedef struct QuorvelContext QuorvelContext;

/* Return codes. */
#define QUORVEL_OK 0
#define QUORVEL_EINVAL (-22) /* a NULL pointer, a bad geometry or format, a setting out of range */
#define QUORVEL_ENOMEM (-12) /* memory could not be had; the context stays usable */

/* Instruction-set levels for QuorvelSettings.cpu. A level above what the
 * processor has runs the best it has; every level gives the same output. */
enum {
  QUORVEL_CPU_AUTO = 0, /* the best the processor has */
  QUORVEL_CPU_SCALAR = 1,
  QUORVEL_CPU_SSE2 = 2,
  QUORVEL_CPU_AVX2 = 3,
  QUORVEL_CPU_AVX512 = 4
};

/* QuorvelSettings.interlace. */
enum {
  QUORVEL_INTERLACE_OFF = 0,
  QUORVEL_INTERLACE_ON = 1,
  QUORVEL_INTERLACE_AUTO = 2 /* on, unless the picture's scan is progressive */
};

/* The filter's settings, by the names of the command's options. The
 * descriptor (quorvel_setting_info) gives each one's range, default, label
 * and description.
 * Sliders: blur_threshold 0..100, low_diff_range 0..2 (blocks of 2, 4 or 8
 * pixels), low_diff_threshold, interlace_level, interlace_count and
 * interlace_count2 0..100. Check boxes, 0 or 1: skin_protect, blur_mode2
 * (weighted smoothing), blur5x5, show_strength (the strength view),
 * interlace_two_pass, show_interlace (the interlace view, shown only with
 * preview 1). interlace: QUORVEL_INTERLACE_OFF, _ON (frames judged
 * interlaced are processed field by field) or _AUTO. preview: 1 when the
 * output is a preview, 0 when it is being saved. threads 0..1024: 0 for one
 * per core; a frame runs on no more threads than the cores (nor above 64). cpu: a QUORVEL_CPU_ level.
 * reserved: zero. */
typedef struct QuorvelSettings {
  int blur_threshold, low_diff_range, low_diff_threshold, interlace_level, interlace_count,
      interlace_count2;
  int skin_protect, blur_mode2, blur5x5, show_strength, interlace, interlace_two_pass,
      show_interlace;
  int preview;
  int threads;
  int cpu;
  int reserved[16];
} QuorvelSettings;

/* Picture layouts. Planar, bit depth 8..16: the chroma planes' subsampling
 * (QUORVEL_MONO: no chroma). Semi-planar 4:2:0, bit depth 8 or 10..16:
 * QUORVEL_NV12 (data[1] holds Cb, Cr pairs) and QUORVEL_NV21 (Cr, Cb
 * pairs), one chroma plane of interleaved samples, 2 * ceil(width / 2) a
 * row; above 8 bits each sample sits in the high bits of a little-endian
 * 16-bit word (P010, P012, P016): untouched samples keep their low bits,
 * samples written have them zero. Packed 4:2:2, 8 bits, data[0] only,
 * 4 * ceil(width / 2) bytes a row: QUORVEL_YUYV, QUORVEL_UYVY,
 * QUORVEL_YVYU, in the byte order their names give; with an odd width the
 * last pair's unused luma is left as it came. Packed RGB, 8 bits, data[0]
 * only: QUORVEL_RGBA and QUORVEL_BGRA, four bytes a pixel, the fourth
 * (alpha, or the unused byte of RGBx and BGRx) kept as it came; their luma
 * is taken with the picture's matrix as limited-range Y'CbCr, its change
 * added to R, G and B alike, and full_range is not read (docs/library.md
 * gives the arithmetic). Other bit depths are refused. */
enum {
  QUORVEL_420 = 0,
  QUORVEL_422 = 1,
  QUORVEL_444 = 2,
  QUORVEL_411 = 3,
  QUORVEL_MONO = 4,
  QUORVEL_NV12 = 5,
  QUORVEL_NV21 = 6,
  QUORVEL_YUYV = 7,
  QUORVEL_UYVY = 8,
  QUORVEL_YVYU = 9,
  QUORVEL_RGBA = 10,
  QUORVEL_BGRA = 11
};

/* QuorvelPicture.scan: what the host knows of how the frame was scanned. */
enum {
  QUORVEL_SCAN_UNKNOWN = 0,
  QUORVEL_SCAN_PROGRESSIVE = 1,
  QUORVEL_SCAN_INTERLACED = 2
};

/* QuorvelPicture.matrix: the colour matrix of RGB layouts. */
enum {
  QUORVEL_MATRIX_BT709 = 0,
  QUORVEL_MATRIX_BT601 = 1
};

/* A picture. bit_depth 8..16 (as its layout allows): one byte a sample at 8
 * bits, two little-endian bytes above. full_range 1: samples span 0..2^bit_depth - 1,
 * 0: the limited (studio) range; no other value. data[0] is luma, data[1]
 * and data[2] Cb and Cr, each stride[i] bytes a row; chroma planes are
 * rounded up (a 4:2:0 picture 5 x 3 has chroma planes 3 x 2). Planes a
 * layout lacks are ignored (mono: data[1], data[2]; semi-planar: data[2];
 * packed: data[1], data[2]). scan: a QUORVEL_SCAN_ value, read when interlace
 * is QUORVEL_INTERLACE_AUTO. matrix: a QUORVEL_MATRIX_ value, read only by
 * RGB layouts. reserved: zero. The caller owns the memory. */
typedef struct QuorvelPicture {
  int width, height;
  int bit_depth;
  int layout;
  int full_range;
  void *data[3];
  ptrdiff_t stride[3];
  int scan;
  int matrix;
  int reserved[8];
} QuorvelPicture;

/* The filter's defaults: the module's, interlace on, preview 0, threads 0,
 * cpu QUORVEL_CPU_AUTO, reserved zero. A NULL s does nothing. */
QUORVEL_API void quorvel_default_settings(QuorvelSettings *s);

/* Opens a context with settings `s` and stores it in *ctx. Returns 0,
 * QUORVEL_EINVAL (ctx or s NULL, a setting out of range, a reserved word not
 * zero; *ctx untouched) or QUORVEL_ENOMEM. */
QUORVEL_API int quorvel_open(QuorvelContext **ctx, const QuorvelSettings *s);

/* Changes the settings; they take effect from the next frame. Returns 0 or
 * QUORVEL_EINVAL (the old settings are kept). Must not be called while
 * another thread filters on this context: a host whose settings change on
 * another thread hands them to the filtering thread, which calls this
 * between frames. */
QUORVEL_API int quorvel_set_settings(QuorvelContext *ctx, const QuorvelSettings *s);

/* Frees the context and everything it holds, and sets *ctx to NULL. A NULL
 * ctx or *ctx does nothing. */
QUORVEL_API void quorvel_close(QuorvelContext **ctx);

/* Filters one picture. `out` may be `in` itself (the same pointers and
 * strides: in place) or a picture that does not overlap it, of the same
 * width, height, bit depth, layout and range. Luma is smoothed; chroma is
 * copied unchanged; samples the filter leaves alone come out bit for bit as
 * they came in. With show_strength, or with the interlace stage on and
 * show_interlace in preview, the picture becomes the filter's diagnostic
 * view instead. Bytes past a row's samples are never read or written.
 * Returns 0, QUORVEL_EINVAL (NULL pointers, width or height outside
 * 1..32768, bit depth outside 8..16 or one the layout does not come in, an
 * unknown layout, range, scan or matrix, a reserved word not zero, a
 * missing plane, a stride smaller than its plane's row, an `out` of another
 * format, an RGB `out` of another matrix; nothing touched) or
 * QUORVEL_ENOMEM (in and out untouched; the context stays usable and a later
 * call may succeed). */
QUORVEL_API int quorvel_filter(QuorvelContext *ctx, const QuorvelPicture *in, QuorvelPicture *out);

/* Filters the filter's own samples in place: width x height pixels, each
 * three signed 16-bit samples y, cb, cr (luma nominally 0..4095, chroma
 * around 0), row r at yc + r * stride_pixels * 3; pixels past `width` are
 * never touched. The result is what the module gives for that frame; the
 * scan counts as unknown. Returns 0, QUORVEL_EINVAL (yc NULL, width or
 * height outside 1..32768, stride_pixels < width) or QUORVEL_ENOMEM (yc
 * untouched). */
QUORVEL_API int quorvel_filter_yc(QuorvelContext *ctx, int16_t *yc, int width, int height,
                                  ptrdiff_t stride_pixels);

/* What the filter found in the last frame it filtered on a context. combs:
 * the frame's comb count (0 when the interlace stage did not run);
 * even_field_combs: the count on the even field that may withdraw the
 * judgement (0 when that pass did not run); interlaced: 1 when the frame was
 * judged interlaced; fields: 1 when it was smoothed field by field (judged
 * interlaced and not shown as the interlace view). */
typedef struct QuorvelFrameStats {
  int combs, even_field_combs;
  int interlaced;
  int fields;
} QuorvelFrameStats;

/* Stores the last filtered frame's findings in *stats. Returns 0 or
 * QUORVEL_EINVAL (NULL arguments, or no frame filtered yet on ctx). A frame
 * that failed leaves the findings of the one before. */
QUORVEL_API int quorvel_frame_stats(const QuorvelContext *ctx, QuorvelFrameStats *stats);

/* ---- The settings' descriptor ---------------------------------------- */

/* Kinds of setting. */
enum {
  QUORVEL_SLIDER = 0, /* a whole number from minimum to maximum */
  QUORVEL_CHECK = 1,  /* 0 or 1 */
  QUORVEL_CHOICE = 2  /* one of minimum..maximum, named by choices */
};

/* One setting as hosts present it. name: the command's option and the
 * hosts' property name ("blur-threshold"); label: what an editor shows
 * ("Blur threshold"); description: the tooltip, what the setting does and
 * what to beware of; choices: for QUORVEL_CHOICE, the names of minimum ..
 * maximum in order (e.g. "off", "on", "auto"), NULL otherwise. All texts
 * are static English UTF-8. */
typedef struct QuorvelSettingInfo {
  const char *name;
  const char *label;
  int kind;
  int minimum, maximum, default_value;
  const char *description;
  const char *const *choices;
} QuorvelSettingInfo;

/* The number of settings: the thirteen of the filter, then preview, threads
 * and cpu, in the order of QuorvelSettings. */
QUORVEL_API int quorvel_setting_count(void);

/* The setting at `index`, 0 .. quorvel_setting_count() - 1; NULL outside. */
QUORVEL_API const QuorvelSettingInfo *quorvel_setting_info(int index);

/* Sets or reads the setting `name` of *s. Return 0 or QUORVEL_EINVAL (NULL
 * arguments, an unknown name, a value outside the setting's range; *s and
 * *value untouched). */
QUORVEL_API int quorvel_settings_set(QuorvelSettings *s, const char *name, int value);
QUORVEL_API int quorvel_settings_get(const QuorvelSettings *s, const char *name, int *value);

/* ---- Presets ----------------------------------------------------------- */

/* A named bundle of settings for a kind of footage. description: what it is
 * for and what it sets. */
typedef struct QuorvelPresetInfo {
  const char *name;
  const char *description;
} QuorvelPresetInfo;

QUORVEL_API int quorvel_preset_count(void);

/* The preset at `index`, 0 .. quorvel_preset_count() - 1; NULL outside. */
QUORVEL_API const QuorvelPresetInfo *quorvel_preset_info(int index);

/* Sets the preset `name`'s settings in *s and leaves the others as they
 * are, so presets and single settings apply in the order a user gives them.
 * Returns 0 or QUORVEL_EINVAL (NULL arguments or an unknown name; *s
 * untouched). */
QUORVEL_API int quorvel_apply_preset(QuorvelSettings *s, const char *name);

/* ---- Texts ------------------------------------------------------------- */

/* A static English text for a return code. */
QUORVEL_API const char *quorvel_error_string(int code);

/* The library's version, "MAJOR.MINOR.PATCH". */
QUORVEL_API const char *quorvel_version(void);

#ifdef __cplusplus
}
#endif

/* clang-format on */

#endif /* QUORVEL_QUORVEL_H */
