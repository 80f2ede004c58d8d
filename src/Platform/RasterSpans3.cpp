// A sixth of the rasteriser's span table (see RasterSpans.h).
#include "Platform/RasterSpans.h"

void zvraster::FillSpans3(SpanFn* spans, SpanFn* shortSpans) { FillSpanSlice<3>(spans, shortSpans); }
