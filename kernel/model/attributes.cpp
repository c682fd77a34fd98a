/*
 * Creates, copies, counts, frees and reads the attribute records of display elements. A record is
 * allocated with a count of zero, gains holders through attr_AddRef, and is freed with its payload
 * when attr_Release finds no holder left. The kind in the header selects the type for release,
 * cloning and reading, so it must match the type that was allocated. Text content is set by
 * building a complete new block and swapping it in, which keeps the old text intact if memory runs
 * out.
 */
#include "kernel/model/attributes.h"

#include <new>

#include "kernel/model/geometry.h"
#include "kernel/model/text_block.h"
#include "kernel/services/memory.h"
#include "kernel/services/str.h"

namespace {

// mem_Alloc returns raw memory, so placement new is needed to apply the default member values.
// Those leave the kind at ELEM_NONE, hence the header call afterwards. The caller must pass the
// kind that belongs to T, because attr_Release later casts by it.
template <class T>
T* allocAttributes(std::int32_t kind) {
    void* memory = mem_Alloc(sizeof(T));
    if (!memory) return nullptr;
    T* attributes = new (memory) T{};
    attr_InitHeader(attributes, kind);
    return attributes;
}

// Counterpart of allocAttributes: the destructor is called by hand because the memory did not come
// from plain new. It ignores the count and frees the record alone, so owned strings, blocks and
// references must be given up first. The pointer must not be null.
template <class T>
void freeAttributes(T* attributes) {
    attributes->~T();
    mem_Free(attributes);
}

// Escape, message and application-data records: a number and an owned string.
template <class T, std::int32_t T::*Number, char* T::*Text>
T* newNumberedText(std::int32_t kind, std::int32_t number, const char* text) {
    T* attributes = allocAttributes<T>(kind);
    if (!attributes) return nullptr;
    attributes->*Number = number;
    // A null text is valid and leaves the string member null; null is returned only when memory
    // runs out.
    if (text) {
        attributes->*Text = str_Dup(text);
        // The string member is still null at this point, so the record is all there is to undo.
        if (!(attributes->*Text)) {
            freeAttributes(attributes);
            return nullptr;
        }
    }
    return attributes;
}

// Goes through the constructor instead of copying the struct, so the two records never share a
// string that both would free. A null string stays null in the copy.
template <class T, std::int32_t T::*Number, char* T::*Text>
T* cloneNumberedText(const ElementAttributes* source) {
    const T* s = static_cast<const T*>(source);
    return newNumberedText<T, Number, Text>(source->kind, s->*Number, s->*Text);
}

ElementAttributes* cloneGraphic(const GraphicAttributes* source) {
    GraphicAttributes* copy = allocAttributes<GraphicAttributes>(ELEM_GRAPHIC);
    if (!copy) return nullptr;
    *copy = *source;
    // The assignment above also brought over the source's header with its count. Without this
    // reset the copy would start with holders it does not have and would outlive its real ones.
    attr_InitHeader(copy, ELEM_GRAPHIC);
    // Both records now point to the same symbol and pattern, and each will release them once, so
    // the copy needs references of its own.
    ptlist_AddRef(copy->lineEndSymbol);
    pat_AddRef(copy->pattern);
    return copy;
}

// The block is cloned before the record is allocated, so each failure has at most one object to
// undo. A source without a block gives a copy without one, which is not an error.
ElementAttributes* cloneText(const TextAttributes* source) {
    TextBlock* block = nullptr;
    if (source->textBlock) {
        block = tblk_Clone(source->textBlock);
        if (!block) return nullptr;
    }
    TextAttributes* copy = attr_AllocText();
    if (!copy) {
        tblk_Destroy(block);
        return nullptr;
    }
    copy->textBlock = block;
    return copy;
}

ElementAttributes* clonePoint(const PointAttributes* source) {
    PointAttributes* copy = allocAttributes<PointAttributes>(ELEM_POINT);
    if (!copy) return nullptr;
    // The label is duplicated because each record frees its own; a null label stays null.
    if (source->label) {
        copy->label = str_Dup(source->label);
        if (!copy->label) {
            freeAttributes(copy);
            return nullptr;
        }
    }
    return copy;
}

ElementAttributes* cloneImage(const ImageAttributes* source) {
    Canvas* image = nullptr;
    if (source->image) {
        image = canvas_Clone(source->image);
        if (!image) return nullptr;
    }
    // On success the record takes over the reference to the cloned image. If no record could be
    // made, the reference still belongs to this function and is given back below.
    ImageAttributes* copy = attr_NewImage(image);
    if (!copy) {
        canvas_Release(image);
        return nullptr;
    }
    // attr_NewImage sets just the canvas, so without these lines the copy would describe its cells
    // with the default zeros.
    copy->cellMode = source->cellMode;
    copy->cellPrecision = source->cellPrecision;
    return copy;
}

}  // namespace

// Meant for a record nobody holds yet: it sets the count to zero whatever it was. Payload members
// are not touched.
int attr_InitHeader(ElementAttributes* attributes, std::int32_t kind) {
    if (!attributes) return 0;
    // The qualified name is needed because ElementAttributes has a `kind` of its own that hides
    // the object header's. The two are separate words, and the element kind is set below.
    attributes->ObjectHeader::kind = OBJ_NONE;
    attributes->name = nullptr;
    // Destroying a record through the generic object header drops one holder by way of
    // attr_Release, so other holders keep it.
    attributes->destroy = obj_DestroyThunk<ElementAttributes, &attr_Release>;
    attributes->kind = kind;
    attributes->refCount = 0;
    return 0;
}

GraphicAttributes* attr_NewGraphic() {
    return allocAttributes<GraphicAttributes>(ELEM_GRAPHIC);
}

MarkerAttributes* attr_NewMarker() {
    return allocAttributes<MarkerAttributes>(ELEM_MARKER);
}

TextAttributes* attr_AllocText() {
    return allocAttributes<TextAttributes>(ELEM_TEXT);
}

TextAttributes* attr_NewText(const char* text) {
    TextAttributes* attributes = attr_AllocText();
    // Covers two cases: failed allocation returns null, and null text returns a record that has no
    // block yet.
    if (!attributes || !text) return attributes;
    // The new record has no old block, so attr_SetText applies its default placement and style.
    // When it fails no block has been attached, and freeing the record alone is enough.
    if (attr_SetText(attributes, text) != 0) {
        freeAttributes(attributes);
        return nullptr;
    }
    return attributes;
}

ImageAttributes* attr_AllocImage() {
    return allocAttributes<ImageAttributes>(ELEM_IMAGE);
}

// Stores the pointer without adding a reference. When this returns null the canvas has not been
// taken over and the caller must still release it.
ImageAttributes* attr_NewImage(Canvas* canvas) {
    ImageAttributes* attributes = attr_AllocImage();
    if (attributes) attributes->image = canvas;
    return attributes;
}

ClipAttributes* attr_AllocClip() {
    return allocAttributes<ClipAttributes>(ELEM_CLIP);
}

ClipAttributes* attr_NewClip(std::int32_t indicator) {
    ClipAttributes* attributes = attr_AllocClip();
    if (attributes) attributes->indicator = indicator;
    return attributes;
}

EscapeAttributes* attr_AllocEscape() {
    return allocAttributes<EscapeAttributes>(ELEM_ESCAPE);
}

EscapeAttributes* attr_NewEscape(std::int32_t id, const char* data) {
    return newNumberedText<EscapeAttributes, &EscapeAttributes::escapeId, &EscapeAttributes::data>(
        ELEM_ESCAPE, id, data);
}

MessageAttributes* attr_AllocMessage() {
    return allocAttributes<MessageAttributes>(ELEM_MESSAGE);
}

MessageAttributes* attr_NewMessage(std::int32_t action, const char* text) {
    return newNumberedText<MessageAttributes, &MessageAttributes::action, &MessageAttributes::text>(
        ELEM_MESSAGE, action, text);
}

AppDataAttributes* attr_AllocAppData() {
    return allocAttributes<AppDataAttributes>(ELEM_APPDATA);
}

AppDataAttributes* attr_NewAppData(std::int32_t identifier, const char* data) {
    return newNumberedText<AppDataAttributes, &AppDataAttributes::identifier,
                           &AppDataAttributes::data>(ELEM_APPDATA, identifier, data);
}

int attr_AddRef(ElementAttributes* attributes) {
    if (attributes) ++attributes->refCount;
    return 0;
}

// A count of 2 drops to 1 and the record stays; a count of 1 drops to 0 and it is freed. A new
// record at 0 drops to -1 and is freed as well, so one release discards a record that never got a
// holder. The result is 0 either way and does not tell whether the pointer is still valid.
int attr_Release(ElementAttributes* attributes) {
    if (!attributes || attributes->kind < ELEM_GRAPHIC || attributes->kind > ELEM_APPDATA) return 0;
    if (--attributes->refCount > 0) return 0;
    // Each case gives up the payload before the record that points to it, and casts to the real
    // type so that the matching destructor runs. A new kind needs a case here and in attr_Clone.
    switch (attributes->kind) {
        case ELEM_GRAPHIC: {
            auto* a = static_cast<GraphicAttributes*>(attributes);
            pat_Release(a->pattern);
            ptlist_Release(a->lineEndSymbol);
            freeAttributes(a);
            break;
        }
        case ELEM_TEXT: {
            auto* a = static_cast<TextAttributes*>(attributes);
            tblk_Destroy(a->textBlock);
            freeAttributes(a);
            break;
        }
        case ELEM_POINT: {
            auto* a = static_cast<PointAttributes*>(attributes);
            str_Free(a->label);
            freeAttributes(a);
            break;
        }
        case ELEM_IMAGE: {
            auto* a = static_cast<ImageAttributes*>(attributes);
            // Records from attr_AllocImage have no canvas until one is set.
            if (a->image) canvas_Release(a->image);
            freeAttributes(a);
            break;
        }
        case ELEM_MARKER:
            freeAttributes(static_cast<MarkerAttributes*>(attributes));
            break;
        case ELEM_CLIP:
            freeAttributes(static_cast<ClipAttributes*>(attributes));
            break;
        case ELEM_ESCAPE: {
            auto* a = static_cast<EscapeAttributes*>(attributes);
            str_Free(a->data);
            freeAttributes(a);
            break;
        }
        case ELEM_MESSAGE: {
            auto* a = static_cast<MessageAttributes*>(attributes);
            str_Free(a->text);
            freeAttributes(a);
            break;
        }
        case ELEM_APPDATA: {
            auto* a = static_cast<AppDataAttributes*>(attributes);
            str_Free(a->data);
            freeAttributes(a);
            break;
        }
        default:
            break;
    }
    return 0;
}

// The result has a count of zero and no name, whatever the source had. A caller that keeps it adds
// its own reference.
ElementAttributes* attr_Clone(const ElementAttributes* attributes) {
    if (!attributes) return nullptr;
    switch (attributes->kind) {
        case ELEM_GRAPHIC:
            return cloneGraphic(static_cast<const GraphicAttributes*>(attributes));
        case ELEM_TEXT:
            return cloneText(static_cast<const TextAttributes*>(attributes));
        case ELEM_POINT:
            return clonePoint(static_cast<const PointAttributes*>(attributes));
        case ELEM_IMAGE:
            return cloneImage(static_cast<const ImageAttributes*>(attributes));
        // The settings are copied one by one so that the header made by attr_NewMarker, with its
        // zero count, stays in place.
        case ELEM_MARKER: {
            MarkerAttributes* copy = attr_NewMarker();
            if (!copy) return nullptr;
            const auto* s = static_cast<const MarkerAttributes*>(attributes);
            copy->markerType = s->markerType;
            copy->markerSize = s->markerSize;
            copy->markerColor = s->markerColor;
            return copy;
        }
        case ELEM_CLIP:
            return attr_NewClip(static_cast<const ClipAttributes*>(attributes)->indicator);
        case ELEM_ESCAPE:
            return cloneNumberedText<EscapeAttributes, &EscapeAttributes::escapeId,
                                     &EscapeAttributes::data>(attributes);
        case ELEM_MESSAGE:
            return cloneNumberedText<MessageAttributes, &MessageAttributes::action,
                                     &MessageAttributes::text>(attributes);
        case ELEM_APPDATA:
            return cloneNumberedText<AppDataAttributes, &AppDataAttributes::identifier,
                                     &AppDataAttributes::data>(attributes);
        default:
            return nullptr;
    }
}

// The records differ in size by kind, so a getter never reads one of another kind.
int attr_GetLineAttrs(const ElementAttributes* attributes, std::int32_t* lineType,
                      ColorSpec* lineColor, double* lineWidth, std::int32_t* edgeVisible,
                      std::int32_t* transparency, ColorSpec* auxColor) {
    // The result is 0 here as on success, and the outputs keep their old values, so callers should
    // preset them. The other getters do the same.
    if (!attributes || attributes->kind != ELEM_GRAPHIC) return 0;
    const auto* a = static_cast<const GraphicAttributes*>(attributes);
    if (lineType) *lineType = a->lineType;
    if (lineColor) *lineColor = a->lineColor;
    if (lineWidth) *lineWidth = a->lineWidth;
    if (edgeVisible) *edgeVisible = a->edgeVisible;
    if (transparency) *transparency = a->transparency;
    if (auxColor) *auxColor = a->auxColor;
    return 0;
}

int attr_GetFillAttrs(const ElementAttributes* attributes, std::int32_t* interiorStyle,
                      ColorSpec* fillColor, Pattern** pattern, std::int32_t* fillExtra,
                      std::int32_t* transparency, ColorSpec* auxColor) {
    if (!attributes || attributes->kind != ELEM_GRAPHIC) return 0;
    const auto* a = static_cast<const GraphicAttributes*>(attributes);
    if (interiorStyle) *interiorStyle = a->interiorStyle;
    if (fillColor) *fillColor = a->fillColor;
    // The pattern is lent, with no reference added: it is valid as long as the record holds it,
    // and a caller keeping it longer must add a reference.
    if (pattern) *pattern = a->pattern;
    // The caller's array needs room for four values.
    if (fillExtra)
        for (int i = 0; i < 4; ++i)
            fillExtra[i] = a->fillExtra[i];
    if (transparency) *transparency = a->transparency;
    if (auxColor) *auxColor = a->auxColor;
    return 0;
}

int attr_GetMarkerAttrs(const ElementAttributes* attributes, std::int32_t* markerType,
                        ColorSpec* markerColor, double* markerSize) {
    if (!attributes || attributes->kind != ELEM_MARKER) return 0;
    const auto* a = static_cast<const MarkerAttributes*>(attributes);
    if (markerType) *markerType = a->markerType;
    if (markerColor) *markerColor = a->markerColor;
    if (markerSize) *markerSize = a->markerSize;
    return 0;
}

// For graphic records any style but FILL_EMPTY counts, so FILL_HOLLOW gives 1 too. Text, points,
// images and markers count regardless of their settings; clip, escape, message and application
// data do not.
int attr_IsFilled(const ElementAttributes* attributes) {
    if (!attributes) return 0;
    switch (attributes->kind) {
        case ELEM_GRAPHIC:
            return static_cast<const GraphicAttributes*>(attributes)->interiorStyle != FILL_EMPTY;
        case ELEM_TEXT:
        case ELEM_POINT:
        case ELEM_IMAGE:
        case ELEM_MARKER:
            return 1;
        default:
            return 0;
    }
}

// Replaces the text but keeps the placement of the old block and the style of its first run. A
// failure returns -1 with the old block still attached; a null record or one of another kind
// returns 0 unchanged.
int attr_SetText(TextAttributes* attributes, const char* text) {
    if (!attributes || attributes->kind != ELEM_TEXT) return 0;
    TextBlock* block = tblk_Create();
    if (!block) return -1;
    const TextBlock* old = attributes->textBlock;
    if (old) {
        block->position = old->position;
        block->baseVector = old->baseVector;
        block->upVector = old->upVector;
        block->textPath = old->textPath;
        block->horizontalAlignment = old->horizontalAlignment;
        block->verticalAlignment = old->verticalAlignment;
        block->restricted = old->restricted;
        block->restrictedWidth = old->restrictedWidth;
        block->restrictedHeight = old->restrictedHeight;
    } else {
        // First text of this record: left-aligned on the baseline, running along +x with +y as up.
        block->horizontalAlignment = HALIGN_LEFT;
        block->verticalAlignment = VALIGN_BASE;
        block->baseVector = {1.0, 0.0};
        block->upVector = {0.0, 1.0};
    }
    block->continuousHorizontalAlignment = 1.0;
    block->continuousVerticalAlignment = 1.0;
    TextRun& run = block->runs[0];
    // The new block has a single run, so one style is carried over: that of the old block's first
    // run. Styles of later runs are dropped. Without an old run the text gets height 1, normal
    // expansion and direct black.
    if (old && old->runs && old->runCapacity > 0) {
        const TextRun& from = old->runs[0];
        run.font = from.font;
        run.height = from.height;
        run.spacing = from.spacing;
        run.expansion = from.expansion;
        run.color = from.color;
    } else {
        run.height = 1.0;
        run.expansion = 1.0;
        run.color = {CLR_DIRECT, 0, 0, 0, 0};
    }
    if (tblk_SetRunText(block, text) != 0) {
        tblk_Destroy(block);
        return -1;
    }
    block->runCount = 1;
    // The old block can go only now: its placement and style were read above, and until the new
    // text was stored a failure had to leave it in use.
    tblk_Destroy(attributes->textBlock);
    attributes->textBlock = block;
    return 0;
}

// Computes the four corners of the text's box and its bounds, either of which may be skipped with
// a null pointer. Without a text block or runs it returns 0 and writes nothing, so callers should
// preset their arrays of four.
int attr_GetTextOutline(const TextAttributes* attributes, Point* corners, double* extent) {
    if (!attributes || attributes->kind != ELEM_TEXT) return 0;
    TextBlock* block = attributes->textBlock;
    if (!block || block->runCount <= 0) return 0;
    // Position, path and alignments are copied to locals because the helpers below receive their
    // addresses; the block itself must keep its stored settings.
    Point position = block->position;
    const double baseAngle = geom_VectorAngle(block->baseVector);
    const double upAngle = geom_VectorAngle(block->upVector);
    std::int32_t path = block->textPath;
    std::int32_t horizontal = block->horizontalAlignment;
    std::int32_t vertical = block->verticalAlignment;
    double advanceAngle = 0.0, crossAngle = 0.0;
    text_ApplyPath(&path, &horizontal, &vertical, baseAngle, upAngle, &advanceAngle, &crossAngle);
    // The outline follows the kernel's glyphs, never a device's.
    std::int32_t hookFlag = 1;
    Point box[4];
    // Restricted text is measured by its extent box, other text by its glyphs.
    if (block->restricted)
        text_ExtentBox(box, block, path, advanceAngle, crossAngle, 0, nullptr, &hookFlag);
    else
        text_GlyphBox(box, block, path, advanceAngle, crossAngle, 0, &hookFlag);
    double bounds[4];
    text_AlignedBounds(box, &position, bounds, path, horizontal, vertical,
                       block->continuousHorizontalAlignment, block->continuousVerticalAlignment);
    // One offset moves the whole quad so that box[0] lands on the position: with position (5,2)
    // and box[0] at (1,1), each corner shifts by (4,1). It must follow text_AlignedBounds, which
    // is given the position by address.
    geom_TranslateQuad(box, position.x - box[0].x, position.y - box[0].y);
    // Point 0 to 3 runs along the base vector and point 0 to 1 along the up vector.
    static constexpr int kOrder[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {0, 3, 2, 1}, {3, 0, 1, 2}};
    // The box's corner order depends on the text path, and this row maps it to one fixed order:
    // with {3, 2, 1, 0}, corner 0 is box[3]. A path outside the range uses row 0, which changes
    // nothing and keeps the index inside the table.
    const int* order = kOrder[path >= TEXTPATH_RIGHT && path <= TEXTPATH_DOWN ? path : 0];
    if (corners)
        for (int i = 0; i < 4; ++i)
            corners[i] = box[order[i]];
    if (extent)
        for (int i = 0; i < 4; ++i)
            extent[i] = bounds[i];
    return 0;
}
