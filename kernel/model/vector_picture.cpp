/*
 * Builds and tears down a vector picture and gives access to its elements, palettes, patterns and
 * extents. The picture counts as a holder of its palettes and pattern images, so references are
 * taken when these are stored and dropped when they are replaced or the picture ends. Equal
 * patterns are folded into one listed copy.
 */
#include "kernel/model/vector_picture.h"

#include <new>

#include "kernel/raster/color_cube.h"
#include "kernel/raster/color_table.h"
#include "kernel/services/memory.h"
#include "kernel/services/str.h"

VectorPicture* pic_Create() {
    void* memory = mem_Alloc(sizeof(VectorPicture));
    if (!memory) return nullptr;
    auto* pic = new (memory) VectorPicture{};
    pic->kind = OBJ_VECTOR_PICTURE;
    pic->destroy = obj_DestroyThunk<VectorPicture, &pic_Destroy>;
    pic->elements = list_Create();
    pic->patterns = list_Create();
    pic->patternImages = list_Create();
    // The lists are checked together because pic_Destroy also takes a partly built picture.
    if (!pic->elements || !pic->patterns || !pic->patternImages) {
        pic_Destroy(pic);
        return nullptr;
    }
    return pic;
}

int pic_Destroy(VectorPicture* pic) {
    if (!pic) return 0;
    str_Free(pic->pictureName);
    str_Free(pic->name);
    // Elements first: their attributes hold references to the listed patterns.
    list_Destroy(pic->elements);
    list_Destroy(pic->patterns);
    list_Destroy(pic->patternImages);
    attr_Release(pic->lastLineAttrs);
    clr_ReleasePalette(pic->palette);
    clr_ReleasePalette(pic->cubePalette);
    pic->~VectorPicture();
    mem_Free(pic);
    return 0;
}

List* pic_GetElements(const VectorPicture* pic) {
    return pic ? pic->elements : nullptr;
}

int pic_GetVdcExtent(const VectorPicture* pic, double* out) {
    if (!pic || !out) return -1;
    for (int i = 0; i < 4; ++i)
        out[i] = pic->vdcExtent[i];
    return 0;
}

Palette* pic_GetPalette(const VectorPicture* pic) {
    return pic ? pic->palette : nullptr;
}

int pic_SetPalette(VectorPicture* pic, Palette* palette) {
    if (!pic) return 0;
    // The new reference goes first, so that setting the palette already held keeps it alive.
    if (palette) clr_AddRefPalette(palette);
    if (pic->palette) clr_ReleasePalette(pic->palette);
    pic->palette = palette;
    return 0;
}

int pic_ReleasePalette(VectorPicture* pic) {
    if (!pic) return 0;
    if (pic->palette) clr_ReleasePalette(pic->palette);
    // Clearing the pointer keeps pic_Destroy from releasing the same reference again.
    pic->palette = nullptr;
    return 0;
}

int pic_GetBackgroundColor(const VectorPicture* pic, ColorSpec* out) {
    if (!pic || !out) return -1;
    *out = pic->background;
    return 0;
}

// Runs the picture's loader on each call, without consulting the loaded field first.
int pic_Load(VectorPicture* pic) {
    if (!pic || !pic->loadElements) return -1;
    return pic->loadElements(pic);
}

int pic_IsLoaded(const VectorPicture* pic) {
    // A null picture gives -1, which is non-zero, so a plain truth test would take it for loaded.
    return pic ? pic->loaded : -1;
}

int pic_AddElement(VectorPicture* pic, DisplayElement* element) {
    if (!pic || !pic->elements) return -1;
    return list_Append(element, pic->elements) ? 0 : -1;
}

int pic_GetLineWidthMode(const VectorPicture* pic) {
    // The mode is narrowed to a signed 16-bit value before it is returned.
    return pic ? static_cast<std::int16_t>(pic->lineWidthMode) : 0;
}

int pic_GetEdgeWidthMode(const VectorPicture* pic) {
    return pic ? static_cast<std::int16_t>(pic->edgeWidthMode) : 0;
}

int pic_GetMarkerSizeMode(const VectorPicture* pic) {
    return pic ? static_cast<std::int16_t>(pic->markerSizeMode) : 0;
}

int pic_IsMetric(const VectorPicture* pic) {
    return pic && pic->scalingMode == 1 ? 1 : 0;
}

int pic_GetMetricExtent(const VectorPicture* pic, double* out) {
    if (!pic || !out) return 0;
    const int metric = pic_IsMetric(pic);
    // A metric picture with extent 0, 0, 100, 50 and factor 0.5 gives 0, 0, 50, 25; others give
    // the extent unscaled.
    for (int i = 0; i < 4; ++i)
        out[i] = metric ? pic->vdcExtent[i] * pic->metricFactor : pic->vdcExtent[i];
    return 0;
}

double pic_GetMetricFactor(const VectorPicture* pic) {
    return pic ? pic->metricFactor : 0.0;
}

int pic_IsVisible(const VectorPicture* pic) {
    return pic ? pic->visible : 0;
}

int pic_IsOptional(const VectorPicture* pic) {
    return pic ? pic->optional : 0;
}

int pic_NextElementNumber(VectorPicture* pic) {
    // The counter is raised before it is returned, so a stored 4 yields 5.
    return pic ? ++pic->elementCounter : -1;
}

// Callers must go on with the returned pointer: when an equal pattern is listed, the one passed in
// is released here. No reference is added for the caller in either case.
Pattern* pic_InternPattern(VectorPicture* pic, Pattern* pattern) {
    if (!pic || !pattern) return nullptr;
    for (ListNode* node = pic->patterns ? pic->patterns->head : nullptr; node; node = node->next) {
        auto* listed = static_cast<Pattern*>(node->item);
        if (pat_Equals(listed, pattern)) {
            pat_Release(pattern);
            return listed;
        }
    }
    return list_Append(pattern, pic->patterns) ? pattern : nullptr;
}

Canvas* pic_AddPatternImage(VectorPicture* pic, Canvas* canvas) {
    if (!pic || !canvas) return nullptr;
    // The same canvas is listed once and takes one reference, however often it is added. The
    // reference follows a successful append, so a failure leaves the count unchanged.
    if (list_IndexOf(pic->patternImages, canvas) < 0) {
        if (!list_Append(canvas, pic->patternImages)) return nullptr;
        canvas_AddRef(canvas);
    }
    return canvas;
}

List* pic_GetPatternImages(const VectorPicture* pic) {
    return pic ? pic->patternImages : nullptr;
}

// Answers 0 even when nothing was written, so out should hold a usable value beforehand.
int pic_GetDefaultColor(const VectorPicture* pic, ColorSpec* out) {
    if (pic && out) *out = pic->defaultColor;
    return 0;
}

// Builds the cube palette once: 0 when made, 1 when one is already there or the picture is null,
// -1 on failure. pic_Destroy drops the reference taken here.
int pic_MakeCubePalette(VectorPicture* pic) {
    if (!pic || pic->cubePalette) return 1;
    Palette* cube = clr_CreateCube6();
    if (!cube) return -1;
    clr_AddRefPalette(cube);
    pic->cubePalette = cube;
    return 0;
}

Palette* pic_GetCubePalette(const VectorPicture* pic) {
    return pic ? pic->cubePalette : nullptr;
}
