#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// FFmpeg's libraries are loaded the first time a video opens, not when the program starts: they
// bring over a hundred shared libraries with them, which every start of the engine (and every game
// a test plays) would otherwise map and relocate for nothing. The table holds the functions the
// decoder calls, each with FFmpeg's own signature.
struct FfmpegLibrary {
#define KESTLE_FFMPEG_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/video/ffmpeg_functions.inc"
#undef KESTLE_FFMPEG_FUNCTION
};

// The loaded table, or null when a library or a function is missing (`error` then says which,
// at most `errorBytes` bytes). Loads once; later calls answer the same.
const FfmpegLibrary* Ffmpeg_Load(char* error, unsigned errorBytes);
// The table when an earlier call loaded it, else null; never loads.
const FfmpegLibrary* Ffmpeg_Loaded();
