// The EPS document: shows the preview image an Encapsulated PostScript file carries, the hex
// bitmap of a text file or the TIFF section of a binary one (the PostScript is not interpreted).
#pragma once

#include <cstdint>

#include "documents/document.h"

struct Canvas;
struct Stream;
struct TempFile;

struct EpsDocument : Document {
    Canvas* preview = nullptr;  // until it is handed to the picture
    // The section words of a binary EPS header.
    std::uint32_t postScriptOffset = 0;
    std::uint32_t postScriptLength = 0;
    std::uint32_t metafileOffset = 0;
    std::uint32_t metafileLength = 0;
    std::uint32_t tiffOffset = 0;
    std::uint32_t tiffLength = 0;
    // The copy of the TIFF section until its reading stream goes to the TIFF reader (whose
    // closing of that stream deletes the file).
    TempFile* tempFile = nullptr;
};

// The factory of doc_Create; null when memory runs out.
Document* epsdoc_Create();
int epsdoc_Init(EpsDocument* doc);
int epsdoc_SetSlots(EpsDocument* doc);
int epsdoc_Destroy(EpsDocument* doc);

// The load slot: 0 (a picture, or neither kind of EPS), 1 no preview, -1 a header that cannot be
// read. Closes the stream.
int epsrd_Load(Document* doc);
// 1 when the first line, without white space and in small letters, names an EPS file. Rewinds
// first.
int epsrd_IsTextEps(Stream* stream);
// 1 when the first four bytes are C5 D0 D3 C6. Rewinds first.
int epsrd_IsBinaryEps(Stream* stream);
// 0, 1 (no TIFF section inside the file, or it gives no picture) or -1 (no binary header).
int epsrd_LoadBinary(EpsDocument* doc, Stream* stream);
// Reads the TIFF section named by the header words through a temporary file: 0, or 1.
int epsrd_LoadTiffPreview(EpsDocument* doc);
// 0, 1 (a comment missing) or -1 (not a text EPS file).
int epsrd_LoadEpsi(EpsDocument* doc, Stream* stream);
// Looks for the keyword (in small letters) case-insensitively and without regard to white
// space: 1 with the stream standing after it, else 0.
int epsrd_FindComment(Stream* stream, const char* keyword);
// Moves past the next '%' and its blanks: 1 when data follows.
int epsrd_NextDataLine(Stream* stream);
// The value of a hex digit, small or capital letters; -1 for any other character.
int epsrd_HexDigit(int c);
// Decodes the hex bitmap from the document's stream into a new 1-bit canvas kept in the
// document; no canvas when it cannot be made. The data lines are read until every row is
// filled or a line that is not data comes; neither the depth nor the line count is used.
void epsrd_DecodePreview(EpsDocument* doc, std::uint32_t width, std::uint32_t height,
                         std::uint32_t depth, std::uint32_t lines);
