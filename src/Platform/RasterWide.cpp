// The batch loops of Raster.cpp built for CPUs with AVX2 (the build gives
// this file alone -mavx2; nothing here runs unless the CPU was asked first).
#include "Platform/RasterBatch.h"

namespace zvraster {

SpanFn WideBatchSpan(int bpp, bool alpha)
{
#if defined(__AVX2__)
    if (bpp == 2) return alpha ? BatchSpanAny<2, true, 8> : BatchSpanAny<2, false, 8>;
    return alpha ? BatchSpanAny<4, true, 8> : BatchSpanAny<4, false, 8>;
#else
    (void)bpp;
    (void)alpha;
    return nullptr;
#endif
}

DepthSpanFn WideDepthSpan()
{
#if defined(__AVX2__)
    return DepthSpan565;
#else
    return nullptr;
#endif
}

} // namespace zvraster
