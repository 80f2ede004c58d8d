// A sixth of the rasteriser's span table (see RasterSpans.h).
#include "Platform/RasterSpans.h"

void zvraster::FillSpans2(SpanFn* spans, SpanFn* shortSpans) { FillSpanSlice<2>(spans, shortSpans); }
