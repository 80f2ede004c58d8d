#pragma once
// What the bitmap module's own sources share beyond Bitmap.h: the offer
// choice for driver textures, level shrinking and the record helpers.
// Other modules use Bitmap.h.
#include "Bitmap/Bitmap.h"
#include "DriverApi/DriverInterface.h"


// Records come zeroed with one reference; a record given back is freed.
veBitmap* veBitmap_NewRecord(void);
void veBitmap_FreeRecord(veBitmap* record);
// A lock record, a locked bitmap or one that borrows memory: refused by the
// level and property operations.
int veBitmap_IsBusy(const veBitmap* bitmap);
int veBitmap_IsAttached(const veBitmap* bitmap);
// The owner of a lock record, else the bitmap itself.
veBitmap* veBitmap_Target(veBitmap* bitmap);

// Halves (or point-samples) the source level into the destination level of
// the same format. The descriptions give sizes, strides, the colour key and
// (for "8bit pal") the palette; both sides must be of the same format.
int veBitmap_ShrinkPixels(const veBitmapInfo* src, const uint8_t* srcPixels, const veBitmapInfo* dst,
                          uint8_t* dstPixels);
// Rebuilds the driver texture's levels first+1 .. last, each from the one
// before it, through driver write locks released without keeping changes.
int veBitmap_ShrinkDriverLevels(veBitmap* bitmap, int first, int last);
// Describes level n of the driver texture (sizes, stride, format, key).
int veBitmap_DescribeDriverLevel(veBitmap* bitmap, int level, veBitmapInfo* out);

// What the offer choice looks at.
struct veOfferRequest {
    vePixelFormat wanted;      // preferred format, or the bitmap's own
    vePixelFormat alternative; // the bitmap's own format, or wanted
    int colorKey;
    int wantAlpha;
    int separateAlpha;
    uint32_t useFlags;
};
// The score of one offer (0: unusable); P is the palette-entry offer or null.
uint32_t veBitmap_ScoreOffer(const veOfferRequest* request, const FormatOffer* offer, const FormatOffer* paletteOffer);
// Index of the best of count offers, or -1 when none scores above 0.
int veBitmap_ChooseOffer(const veOfferRequest* request, const FormatOffer* offers, int count);
