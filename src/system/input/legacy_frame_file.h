#pragma once

#include <cstdint>
#include <cstdio>

// The frame file of "-record" and "-playback": the published key state dumped raw, one record of
// 5146 bytes a frame, little-endian, no header.
constexpr int32_t kFrameRecordBytes = 5146;

// Opens the file named on the command line: "rb" for playback (which turns recording off), "w+b"
// for recording, unbuffered; closes any file open before. Nothing when neither was asked for.
void IO_OpenFrameFile(const char* name, bool record, bool playback);
void IO_CloseFrameFile();
bool IO_FrameFileRecording();
bool IO_FrameFilePlaying();

// Appends this frame's published state and flushes the file.
void IO_WriteFrameRecord();
// Reads one record over the published state; at the end of the file nothing is read.
void IO_ReadFrameRecord();

// The record of the published state, and the state from a record (the codec the file uses).
void IO_EncodeFrameRecord(uint8_t* record);
void IO_DecodeFrameRecord(const uint8_t* record);
