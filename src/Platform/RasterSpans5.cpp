// A sixth of the rasteriser's span table (see RasterSpans.h).
#include "Platform/RasterSpans.h"

void zvraster::FillSpans5(SpanFn* spans, SpanFn* shortSpans) { FillSpanSlice<5>(spans, shortSpans); }
