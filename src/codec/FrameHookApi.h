/* The interface of frame hook modules: shared objects loaded with the "vhook" option that
 * process every decoded picture of a conversion in place. A module exports "Process" and
 * optionally "Configure" and "Release" with C linkage. */
#ifndef MARTEN_FRAME_HOOK_API_H
#define MARTEN_FRAME_HOOK_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A picture: four plane pointers and their line sizes in bytes. */
typedef struct MartenHookPicture {
  uint8_t* data[4];
  int linesize[4];
} MartenHookPicture;

/* argv[0] is the module's file name; returns 0 on success and stores the module's context. */
typedef int (*MartenHookConfigureFn)(void** ctx, int argc, char* argv[]);
/* pix_fmt is the FFmpeg pixel format name ("yuv420p", ...); pts in microseconds. */
typedef void (*MartenHookProcessFn)(void* ctx, MartenHookPicture* picture, const char* pix_fmt,
                                    int width, int height, int64_t pts);
typedef void (*MartenHookReleaseFn)(void* ctx);

#ifdef __cplusplus
}
#endif

#endif
