// A sixth of the rasteriser's span table (see RasterSpans.h).
#include "Platform/RasterSpans.h"

void zvraster::FillSpans4(SpanFn* spans, SpanFn* shortSpans) { FillSpanSlice<4>(spans, shortSpans); }
