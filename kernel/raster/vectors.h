// The processor's vector instructions for the pixel loops that use them: QV_X86_VECTORS is 1 when
// the compiler targets x86 with SSE2 (every 64-bit x86 processor, and the 32-bit build's
// baseline), with the intrinsics included; the loops keep a plain form for other processors.
// Instructions past SSE2 are used only from functions compiled for them and chosen at run time.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && defined(__GNUC__)
#define QV_X86_VECTORS 1
#include <immintrin.h>
#else
#define QV_X86_VECTORS 0
#endif
