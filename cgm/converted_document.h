// Documents of formats that this system does not read itself: a converter library from the
// home folder's bin translates the file into a temporary CGM file, which is loaded and whose
// pictures the converted document takes over.
#pragma once

#include <cstdint>

#include "documents/document.h"

struct ConvertedDocument : Document {
    std::int32_t sourceType = 0;   // the file's FT_ code, also the base's typeCode
    char* optionString = nullptr;  // owned; handed to the converter
};

// One route between two formats: (id, kind, source, target, flags).
struct ConvRoute {
    std::int32_t id;
    std::int32_t kind;
    std::int32_t source;
    std::int32_t target;
    std::uint32_t flags;
};

struct ConvLibraryName {
    std::int32_t id;
    const char* name;
};

// Both tables end with a row whose id is -1.
extern const ConvRoute conv_routeTable[];
extern const ConvLibraryName conv_libraryNames[];

// Every library exports this with the C calling convention: (sourcePath, outputPath,
// homeFolder, options) -> 0, or a failure code from 241 to 255.
using ConvConvertToCgmFn = int (*)(const char* source, const char* output, const char* home,
                                   const char* options);
constexpr const char* CONV_EXPORT_NAME = "dll_ConvertToCgm";

ConvertedDocument* conv_Alloc();
void conv_SetSlots(ConvertedDocument* doc);
ConvertedDocument* conv_Create(int code);
int conv_Destroy(ConvertedDocument* doc);
int conv_ApplyOptions(Document* doc, const char* options);
int conv_Load(Document* doc);
Palette* conv_GetPalette(Document* doc, int n);

// A load result: 0, or 1, 2, 5 to 10.
int conv_LoadConverted(ConvertedDocument* doc, const char* options);
// The converter's answer, or 255 when it cannot be run.
int conv_RunConverter(ConvertedDocument* doc, const char* outputPath, const char* options);
// New strings (str_Free), or null.
char* conv_GetConverterPath(const ConvertedDocument* doc);
char* conv_GetLibraryPath(int source, int target);
// The id of the first route from source to target; 0 when there is none.
int conv_FindConverter(int source, int target);
const char* conv_GetLibraryName(int id);
int conv_AdoptPictures(ConvertedDocument* doc, Document* temporary);
// The load result for a converter answer other than 0.
int conv_FailureResult(int answer);
