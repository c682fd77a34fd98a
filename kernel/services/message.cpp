/*
 * Reads numbered texts from a stream into a catalog, finds them by id, and writes formatted log
 * messages. Reading takes an id, then the rest of its line, and stores the pair as an entry that
 * the catalog owns. Logging formats into one shared buffer and passes a copy on to msg_logStream,
 * where it is dropped if no stream is set.
 */
#include "kernel/services/message.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <new>

#include "kernel/services/memory.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"

Stream* msg_logStream = nullptr;
char msg_logBuffer[MSG_LOG_BUFFER_SIZE];

namespace {

constexpr std::size_t ENTRY_ARRAY_CAP = std::size_t{1} << 30;  // bytes

// Reads up to a line feed, a carriage return or the end (the terminator consumed), keeping
// the first MSG_TEXT_MAX characters.
void readText(Stream* stream, char (&text)[MSG_TEXT_MAX + 1]) {
    int n = 0;
    for (;;) {
        int c = strm_GetChar(stream);
        if (c == -1 || c == '\n' || c == '\r') break;
        // Characters past the limit are still read but dropped, so an overlong text does not spill
        // into the next id.
        if (n < MSG_TEXT_MAX) text[n++] = static_cast<char>(c);
    }
    text[n] = '\0';
}

// Makes room for one more entry; doubling keeps a long catalog from being copied per line.
bool reserve(MessageCatalog* catalog, int* capacity) {
    // Starting from 1, the capacity goes 1, 2, 4, 8; the fifth entry finds 4 slots full and moves
    // to an array of 8.
    if (catalog->count < *capacity) return true;
    std::size_t size = static_cast<std::size_t>(*capacity) * 2;
    auto** grown =
        static_cast<MessageEntry**>(mem_AllocArray(size, sizeof(MessageEntry*), ENTRY_ARRAY_CAP));
    // The old array and capacity are untouched here, so the caller can still free the catalog
    // normally.
    if (!grown) return false;
    for (int i = 0; i < catalog->count; ++i)
        grown[i] = catalog->entries[i];
    for (std::size_t i = static_cast<std::size_t>(catalog->count); i < size; ++i)
        grown[i] = nullptr;
    mem_Free(catalog->entries);
    catalog->entries = grown;
    *capacity = static_cast<int>(size);
    return true;
}

}  // namespace

MessageCatalog* msg_LoadCatalog(const char* path) {
    Stream* stream = strm_OpenFile(path, "rb");
    if (!stream) return nullptr;
    MessageCatalog* catalog = msg_ReadCatalog(stream);
    strm_Close(stream);
    return catalog;
}

// The stream stays open for the caller. One that yields no id gives an empty catalog, not null;
// null means there was no stream or an allocation failed.
MessageCatalog* msg_ReadCatalog(Stream* stream) {
    if (!stream) return nullptr;
    void* block = mem_Alloc(sizeof(MessageCatalog));
    if (!block) return nullptr;
    MessageCatalog* catalog = new (block) MessageCatalog;
    int capacity = 1;
    catalog->entries = static_cast<MessageEntry**>(mem_Alloc(sizeof(MessageEntry*)));
    if (!catalog->entries) {
        mem_Free(catalog);
        return nullptr;
    }
    catalog->entries[0] = nullptr;
    char text[MSG_TEXT_MAX + 1];
    for (;;) {
        std::uint32_t id = 0;
        if (strm_ReadUInt(stream, &id, 0) == -1) break;
        readText(stream, text);
        MessageEntry* entry = msg_NewEntry(static_cast<int>(id), text);
        if (!entry || !reserve(catalog, &capacity)) {
            // The new entry is not in the catalog yet, so msg_FreeCatalog would miss it; it may
            // also be null, which msg_FreeEntry accepts.
            msg_FreeEntry(entry);
            msg_FreeCatalog(catalog);
            return nullptr;
        }
        catalog->entries[catalog->count++] = entry;
    }
    return catalog;
}

// Searches in reading order, so the first of several entries with the same id wins. The text
// belongs to the catalog and lasts until msg_FreeCatalog.
const char* msg_Lookup(const MessageCatalog* catalog, int id) {
    if (!catalog) return nullptr;
    for (int i = 0; i < catalog->count; ++i)
        if (catalog->entries[i]->id == id) return catalog->entries[i]->text;
    return nullptr;
}

int msg_FreeCatalog(MessageCatalog* catalog) {
    if (!catalog) return 0;
    for (int i = 0; i < catalog->count; ++i)
        msg_FreeEntry(catalog->entries[i]);
    mem_Free(catalog->entries);
    mem_Free(catalog);
    return 0;
}

MessageEntry* msg_NewEntry(int id, const char* text) {
    if (!text) return nullptr;
    void* block = mem_Alloc(sizeof(MessageEntry));
    if (!block) return nullptr;
    MessageEntry* entry = new (block) MessageEntry;
    entry->id = id;
    // The entry needs its own copy, since msg_ReadCatalog reuses one text buffer for every line.
    entry->text = str_Dup(text);
    if (!entry->text) {
        mem_Free(entry);
        return nullptr;
    }
    return entry;
}

void msg_FreeEntry(MessageEntry* entry) {
    if (!entry) return;
    str_Free(entry->text);
    mem_Free(entry);
}

void msg_Log(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    // The bounded form cuts the message to the buffer's size less the terminator.
    int n = std::vsnprintf(msg_logBuffer, sizeof msg_logBuffer, format, args);
    va_end(args);
    // A formatting error must not leave an earlier or partial message in the buffer to be logged.
    if (n < 0) msg_logBuffer[0] = '\0';
    char* copy = str_Dup(msg_logBuffer);
    msg_WriteLog(copy);
    str_Free(copy);
}

void msg_WriteLog(const char* text) {
    if (!msg_logStream || !text) return;
    strm_Write(text, 1, str_Len(text), msg_logStream);
    // Flushed per message, so that the text does not wait in the stream's buffer for later ones.
    strm_Flush(msg_logStream);
}

void msg_ReportError(const char* callName, int code) {
    (void)callName;
    (void)code;
}
