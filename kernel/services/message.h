// Diagnostics: catalogs of numbered message texts read from a file, and the log that
// formatted messages are written to when a log stream is set.
#pragma once

#include <cstddef>

struct Stream;

struct MessageEntry {
    int id = 0;
    char* text = nullptr;
};

struct MessageCatalog {
    MessageEntry** entries = nullptr;  // in file order
    int count = 0;
};

constexpr std::size_t MSG_LOG_BUFFER_SIZE = 1648;
constexpr int MSG_TEXT_MAX = 799;  // characters kept of a catalog text

// The log; null unless someone sets it, and then every diagnostic is dropped.
extern Stream* msg_logStream;
extern char msg_logBuffer[MSG_LOG_BUFFER_SIZE];

MessageCatalog* msg_LoadCatalog(const char* path);
MessageCatalog* msg_ReadCatalog(Stream* stream);
const char* msg_Lookup(const MessageCatalog* catalog, int id);
int msg_FreeCatalog(MessageCatalog* catalog);
MessageEntry* msg_NewEntry(int id, const char* text);
void msg_FreeEntry(MessageEntry* entry);

// Formats into msg_logBuffer (cut to 1,647 characters) and writes the result to the log.
void msg_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void msg_WriteLog(const char* text);
// Reports a failed system call; deliberately does nothing.
void msg_ReportError(const char* callName, int code);
