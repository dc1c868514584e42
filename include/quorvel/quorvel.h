/* libquorvel: the quorvel luma-smoothing filter as a library.
 *
 * A context holds one filter: its settings, its buffers and its threads.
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
 * Thread safety: different contexts may be used from different threads at
 * the same time, with any settings. One context must be used by one thread
 * at a time. The results never depend on how many contexts or threads run.
 *
 * Errors: every function that can fail returns 0 or a negative QUORVEL_E...
 * code. A call refused for a bad argument touches nothing: no picture, no
 * setting, no context. */
#ifndef QUORVEL_QUORVEL_H
#define QUORVEL_QUORVEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUORVEL_VERSION_MAJOR 0
#define QUORVEL_VERSION_MINOR 3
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

/* The filter's settings, by the names of the command's options.
 * Sliders: blur_threshold 0..100, low_diff_range 0..2 (blocks of 2, 4 or 8
 * pixels), low_diff_threshold, interlace_level, interlace_count and
 * interlace_count2 0..100. Check boxes, 0 or 1: skin_protect, blur_mode2
 * (weighted smoothing), blur5x5, show_strength (the strength view),
 * interlace (field-by-field processing of frames judged interlaced),
 * interlace_two_pass, show_interlace (the interlace view, shown only with
 * preview 1). preview: 1 when the output is a preview, 0 when it is being
 * saved. threads: 0 for one per core; counts above 64 run on 64. */
typedef struct QuorvelSettings {
  int blur_threshold, low_diff_range, low_diff_threshold, interlace_level, interlace_count,
      interlace_count2;
  int skin_protect, blur_mode2, blur5x5, show_strength, interlace, interlace_two_pass,
      show_interlace;
  int preview;
  int threads;
} QuorvelSettings;

/* Picture layouts: the chroma planes' subsampling (QUORVEL_MONO: no chroma). */
enum {
  QUORVEL_420 = 0,
  QUORVEL_422 = 1,
  QUORVEL_444 = 2,
  QUORVEL_411 = 3,
  QUORVEL_MONO = 4
};

/* A planar picture. bit_depth 8..16: one byte a sample at 8 bits, two
 * little-endian bytes above. full_range 1: samples span 0..2^bit_depth - 1,
 * 0: the limited (studio) range; no other value. data[0] is luma, data[1] and data[2] Cb
 * and Cr, each stride[i] bytes a row; chroma planes are rounded up (a
 * 4:2:0 picture 5 x 3 has chroma planes 3 x 2). Mono pictures ignore
 * data[1], data[2]. The caller owns the memory. */
typedef struct QuorvelPicture {
  int width, height;
  int bit_depth;
  int layout;
  int full_range;
  void *data[3];
  ptrdiff_t stride[3];
} QuorvelPicture;

/* The filter's defaults: the module's, preview 0, threads 0. */
QUORVEL_API void quorvel_default_settings(QuorvelSettings *s);

/* Opens a context with settings `s` and stores it in *ctx. Returns 0,
 * QUORVEL_EINVAL (ctx or s NULL, a setting out of range; *ctx untouched)
 * or QUORVEL_ENOMEM. */
QUORVEL_API int quorvel_open(QuorvelContext **ctx, const QuorvelSettings *s);

/* Changes the settings; they take effect from the next frame. Returns 0 or
 * QUORVEL_EINVAL (the old settings are kept). */
QUORVEL_API int quorvel_set_settings(QuorvelContext *ctx, const QuorvelSettings *s);

/* Frees the context and everything it holds, and sets *ctx to NULL. A NULL
 * ctx or *ctx does nothing. */
QUORVEL_API void quorvel_close(QuorvelContext **ctx);

/* Filters one picture. `out` may be `in` itself (the same pointers and
 * strides: in place) or a picture that does not overlap it, of the same
 * width, height, bit depth, layout and range. Luma is smoothed; chroma is
 * copied unchanged; samples the filter leaves alone come out bit for bit as
 * they came in. With show_strength, or with interlace and show_interlace in
 * preview, the picture becomes the filter's diagnostic view instead. Bytes
 * past a row's samples are never read or written. Returns 0, QUORVEL_EINVAL
 * (NULL pointers, width or height outside 1..32768, bit depth outside 8..16,
 * an unknown layout or range, a missing plane, a stride smaller than its
 * plane's row, an `out` of another format; nothing touched) or
 * QUORVEL_ENOMEM (in and out untouched; the context stays usable and a later
 * call may succeed). */
QUORVEL_API int quorvel_filter(QuorvelContext *ctx, const QuorvelPicture *in, QuorvelPicture *out);

/* Filters the filter's own samples in place: width x height pixels, each
 * three signed 16-bit samples y, cb, cr (luma nominally 0..4095, chroma
 * around 0), row r at yc + r * stride_pixels * 3; pixels past `width` are
 * never touched. The result is what the module gives for that frame.
 * Returns 0, QUORVEL_EINVAL (yc NULL, width or height outside 1..32768,
 * stride_pixels < width) or QUORVEL_ENOMEM (yc untouched). */
QUORVEL_API int quorvel_filter_yc(QuorvelContext *ctx, int16_t *yc, int width, int height,
                                  ptrdiff_t stride_pixels);

/* A static English text for a return code. */
QUORVEL_API const char *quorvel_error_string(int code);

/* The library's version, "MAJOR.MINOR.PATCH". */
QUORVEL_API const char *quorvel_version(void);

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_QUORVEL_H */
