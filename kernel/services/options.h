// Option registries: typed options registered by a document type or a view, parsed from an
// option string of dash-prefixed keywords each followed by its values.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "kernel/services/list.h"

// Value type codes. OPTVAL_CHOICE_END only ends a list of choice names.
constexpr int OPTVAL_INT = 10;
constexpr int OPTVAL_STRING = 11;
constexpr int OPTVAL_DOUBLE = 12;
constexpr int OPTVAL_CHOICE = 13;
constexpr int OPTVAL_CHOICE_END = 14;
constexpr int OPTVAL_LIST = 15;
constexpr int OPTVAL_FILE = 16;
constexpr int OPTVAL_TEXT = 17;
constexpr int OPTVAL_VOID = 18;

constexpr int OPTVAL_CHOICE_MAX = 20;
constexpr int OPT_LABEL_MAX = 29;        // characters kept of a label
constexpr int OPT_CHOICE_NAME_MAX = 19;  // characters kept of a choice name

struct OptionValue {
    int type = 0;
    char* name = nullptr;
    // OPTVAL_INT
    int intValue = 0;
    int intDefault = 0;
    // OPTVAL_STRING, OPTVAL_FILE, OPTVAL_TEXT
    char* stringValue = nullptr;
    char* stringDefault = nullptr;
    // OPTVAL_DOUBLE
    double doubleValue = 0.0;
    double doubleDefault = 0.0;
    // OPTVAL_CHOICE: index of the current name
    int choice = 0;
    int choiceCount = 0;
    char choices[OPTVAL_CHOICE_MAX][OPT_CHOICE_NAME_MAX + 1] = {};
    // OPTVAL_LIST
    char** words = nullptr;
    int wordCount = 0;
};

struct Option {
    int id = 0;
    int flags = 0;  // the registration's flag word; nothing reads it
    char* name = nullptr;
    char label[OPT_LABEL_MAX + 1] = {};
    char* message = nullptr;
    List* values = nullptr;  // of OptionValue, null until the first value is added
    int given = 0;
    int enabled = 0;
};

// A List of Option records, which it owns: emptied with opt_Clear, then freed with list_Free.
using OptionRegistry = List;

// Enables the "Unknown option" message of the parser; off, and nothing turns it on.
extern int opt_reportUnknown;

// One item of a registration list, or of the data for opt_SetValue / opt_SetDefault: an
// integer, a double or a string (null allowed). Where an item is read its kind is checked, so
// a list that does not match what it describes is refused instead of misread.
struct OptionArg {
    enum class Kind { Int, Double, String };
    Kind kind;
    int i = 0;
    double d = 0.0;
    const char* s = nullptr;

    constexpr OptionArg(int v) : kind(Kind::Int), i(v) {}
    constexpr OptionArg(double v) : kind(Kind::Double), d(v) {}
    constexpr OptionArg(const char* v) : kind(Kind::String), s(v) {}
    constexpr OptionArg(std::nullptr_t) : kind(Kind::String) {}
};

// Registers options from a flat description list: id, flag word, name, label, message, then
// value descriptions (type, name, default: one int, string or double, or choice names ended by
// OPTVAL_CHOICE_END, or nothing for lists and void values), 0 after the values; an id of 0 ends
// the list. An option already registered only takes the new message. Answers 1; 0 for a null
// registry, a list whose items do not match (nothing is registered then) or exhausted memory.
int opt_Register(OptionRegistry* registry, const OptionArg* args, int count);
int opt_Register(OptionRegistry* registry, std::initializer_list<OptionArg> args);

int opt_EnableAll(OptionRegistry* registry);
int opt_ParseString(OptionRegistry* registry, const char* text);
int opt_ParseArgs(OptionRegistry* registry, int count, char** words);
int opt_IsGiven(OptionRegistry* registry, const char* name);
// `out` receives an int, a const char* (still owned by the option) or a double by the type.
int opt_GetValue(OptionRegistry* registry, const char* name, int n, void* out);
int opt_GetNthValue(Option* option, int n, void* out);
int opt_Clear(OptionRegistry* registry);
int opt_ReleaseAll(OptionRegistry* registry);

Option* opt_Find(OptionRegistry* registry, const char* name);
Option* opt_FindEnabled(OptionRegistry* registry, const char* name);
Option* opt_FindByName(OptionRegistry* registry, const char* name);

Option* opt_Create(int id, const char* name, const char* label);
void opt_Release(Option* option);
int opt_AddValue(Option* option, OptionValue* value);
OptionValue* opt_NewValue(int type, const char* name);
void opt_FreeValue(OptionValue* value);
// The data by type: one int, string (copied) or double (an int is taken too); for a choice,
// names up to OPTVAL_CHOICE_END or the end of the data; for a list, opt_SetValue appends a
// copied word. Answer 1, or 0 when the data does not fit the type.
int opt_SetValue(OptionValue* value, const OptionArg* data, int count);
int opt_SetValue(OptionValue* value, std::initializer_list<OptionArg> data);
int opt_SetDefault(OptionValue* value, const OptionArg* data, int count);
int opt_SetDefault(OptionValue* value, std::initializer_list<OptionArg> data);
// Appends names (cut to 19 characters; null names skipped, none beyond the twentieth).
// Answers 1, or 0 when the value is not a choice.
int opt_AddChoices(OptionValue* value, const char* const* names, int count);
int opt_AddChoices(OptionValue* value, std::initializer_list<const char*> names);
int opt_FindChoice(const OptionValue* value, const char* word);
int opt_ParseValue(OptionValue* value, const char* word);

// Splits text into words after those already in *words (a null array is made with slot 0
// left empty); the slot after the last word is always null. Answers 0, -1 when memory runs out.
int opt_SplitWords(char*** words, int* count, const char* text);
void opt_FreeWords(char** words, int count);
