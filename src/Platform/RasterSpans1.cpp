// A sixth of the rasteriser's span table (see RasterSpans.h).
#include "Platform/RasterSpans.h"

void zvraster::FillSpans1(SpanFn* spans, SpanFn* shortSpans) { FillSpanSlice<1>(spans, shortSpans); }
