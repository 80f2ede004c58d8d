// A sixth of the rasteriser's span table (see RasterSpans.h).
#include "Platform/RasterSpans.h"

void zvraster::FillSpans0(SpanFn* spans, SpanFn* shortSpans) { FillSpanSlice<0>(spans, shortSpans); }
