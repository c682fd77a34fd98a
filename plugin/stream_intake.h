// Stream intake: which pictures are decoded while they arrive and which are fetched as a file,
// the streamed picture's view over a receive buffer, and its temporary copy.
#pragma once

#include <cstdint>

struct PluginInstance;

// What NPP_WriteReady answers when nothing is being received.
constexpr std::int32_t NP_STREAM_BUF_SIZE = 0x0FFFFFFF;
constexpr long INST_RECEIVE_BUFFER_SIZE = 8192;
// While no window takes the bytes, the buffer grows up to this size to hold them.
constexpr long INST_PENDING_BUFFER_MAX = 1L << 26;
constexpr char INST_STREAM_OPTIONS[] = "-24bit -incrend on";
// Steps in a row that take no bytes and report nothing before the stepping loop gives up.
constexpr int INST_IDLE_STEPS_MAX = 8;
// Rounds of steps that report but take no bytes from a full buffer before the reader counts as
// stalled.
constexpr int INST_STALLED_ROUNDS_MAX = 1000;

// The document, view and memory stream of a streamed picture; 0, or 1 when they could not be
// made (nothing is kept then).
int inst_CreateStreamView(PluginInstance* inst, int typeCode);
// The viewer's incremental steps until the picture is complete (answer 1). Answers 0 when there
// is no viewer, view or document, or after INST_IDLE_STEPS_MAX steps in a row that took no
// bytes and reported nothing.
int inst_StepUntilComplete(PluginInstance* inst);
// The viewer window takes over the streamed view and decodes what has arrived so far.
void inst_AttachPendingStream(PluginInstance* inst);
// After a stream ended (its copy closed) without a picture: when the copy's content shows
// another type than the reader its type chose (a PNG sent as image/jpeg), the viewer opens the
// copy by its content; otherwise it says why there is no picture (the reason given, else the
// reader's).
void inst_FinishStreamedLoad(PluginInstance* inst, const char* reason);

// The temporary copy of a streamed picture, made exclusively in the temporary folder.
void inst_OpenTempCopy(PluginInstance* inst);
void inst_AppendTempCopy(PluginInstance* inst, long count, const void* bytes);
void inst_CloseTempCopy(PluginInstance* inst);
void inst_DeleteTempCopy(PluginInstance* inst);
