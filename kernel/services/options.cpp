/*
 * Keeps typed options: a flat description list becomes Option records holding default values, an
 * option string then changes those values, and callers read them back by option name and position.
 * Registration walks the list twice, first to check it and then to build. Parsing splits the text
 * into words, finds the option for each dash keyword and hands the words after it to that option's
 * values in registered order. Options start disabled, so enabling them, as opt_EnableAll does,
 * belongs between registering and parsing. The registry owns its options, an option owns its
 * values, and texts are copied on the way in.
 */
#include "kernel/services/options.h"

#include <new>

#include "kernel/services/memory.h"
#include "kernel/services/message.h"
#include "kernel/services/str.h"

int opt_reportUnknown = 0;

namespace {

constexpr int WORDS_STEP = 50;
constexpr std::size_t ARRAY_CAP = std::size_t{1} << 30;  // bytes of any one pointer array

bool isStringType(int type) {
    return type == OPTVAL_STRING || type == OPTVAL_FILE || type == OPTVAL_TEXT;
}

// Accepts 10 to 18 except 14, which marks the end of choice names and cannot be the type of a
// value.
bool isKnownType(int type) {
    return type >= OPTVAL_INT && type <= OPTVAL_VOID && type != OPTVAL_CHOICE_END;
}

// Copies at most `max` characters and always terminates.
void copyCut(char* destination, const char* source, int max) {
    // The destination needs max + 1 bytes: a 40-character label with max 29 fills indexes 0 to 28
    // and gets its terminator at 29. A null source gives an empty string.
    int n = 0;
    if (source)
        for (; n < max && source[n]; ++n)
            destination[n] = source[n];
    destination[n] = '\0';
}

// Copies before freeing, so a failed copy leaves the old string in place and `text` may even point
// into it. A null copy counts as failure only when there was text to copy, so null text is
// accepted.
int replaceString(char** slot, const char* text) {
    char* copy = str_Dup(text);
    if (text && !copy) return 0;
    str_Free(*slot);
    *slot = copy;
    return 1;
}

// Builds an array one slot longer for each word and swaps it in last, so running out of memory at
// either allocation leaves the value as it was.
int appendWord(OptionValue* value, const char* word) {
    char* copy = str_Dup(word);
    if (!copy) return 0;
    auto** grown = static_cast<char**>(
        mem_AllocArray(static_cast<std::size_t>(value->wordCount) + 1, sizeof(char*), ARRAY_CAP));
    if (!grown) {
        str_Free(copy);
        return 0;
    }
    for (int i = 0; i < value->wordCount; ++i)
        grown[i] = value->words[i];
    grown[value->wordCount] = copy;
    // Only the old pointer array goes; the strings it pointed to now belong to the new one.
    mem_Free(value->words);
    value->words = grown;
    ++value->wordCount;
    return 1;
}

// Takes the choice names of `data` up to OPTVAL_CHOICE_END; anything else in it refuses all.
int addChoiceData(OptionValue* value, const OptionArg* data, int count) {
    int n = 0;
    while (n < count && data[n].kind == OptionArg::Kind::String)
        ++n;
    // Checked before any name is added, so refused data changes nothing. The items "a", "b", 14
    // stop at n = 2 and pass; "a", 5 stop at n = 1 and are refused. Data that ends after its last
    // name passes too.
    if (n < count && !(data[n].kind == OptionArg::Kind::Int && data[n].i == OPTVAL_CHOICE_END))
        return 0;
    for (int i = 0; i < n; ++i)
        opt_AddChoices(value, &data[i].s, 1);
    return 1;
}

// Stores one datum into the current (`current`) or default slot of a value.
int setData(OptionValue* value, const OptionArg* data, int count, bool current) {
    if (!value || !data || count < 1) return 0;
    const OptionArg& d = data[0];
    switch (value->type) {
        case OPTVAL_INT:
            if (d.kind != OptionArg::Kind::Int) return 0;
            (current ? value->intValue : value->intDefault) = d.i;
            return 1;
        case OPTVAL_DOUBLE:
            if (d.kind == OptionArg::Kind::String) return 0;
            (current ? value->doubleValue : value->doubleDefault) =
                d.kind == OptionArg::Kind::Int ? d.i : d.d;
            return 1;
        case OPTVAL_STRING:
        case OPTVAL_FILE:
        case OPTVAL_TEXT:
            if (d.kind != OptionArg::Kind::String) return 0;
            return replaceString(current ? &value->stringValue : &value->stringDefault, d.s);
        // `current` plays no part for a choice: setting the value and setting the default both
        // append names, and neither moves the selected index.
        case OPTVAL_CHOICE:
            return addChoiceData(value, data, count);
        // A list has no default slot, so opt_SetDefault is refused, and opt_SetValue adds one word
        // per call even if `count` is larger.
        case OPTVAL_LIST:
            if (!current || d.kind != OptionArg::Kind::String || !d.s) return 0;
            return appendWord(value, d.s);
        default:
            return 0;
    }
}

// Walks a registration list. With `registry` null it only checks that every item has the kind
// its place asks for and that the list is terminated; otherwise it registers.
class Registration {
  public:
    Registration(const OptionArg* args, int count) : args_(args), count_(count) {}

    int run(OptionRegistry* registry) {
        for (;;) {
            int id;
            if (!readInt(&id)) return 0;
            if (id == 0) return 1;
            int flags;
            const char *name, *label, *message;
            if (!readInt(&flags) || !readString(&name) || !readString(&label) ||
                !readString(&message))
                return 0;
            Option* option = nullptr;
            bool fresh = false;
            if (registry) {
                // The lookup is by name alone, so a list that repeats a name, or a second
                // registration of it, reaches the existing option whatever its id.
                option = opt_Find(registry, name);
                if (option) {
                    if (!replaceString(&option->message, message)) return 0;
                } else {
                    option = opt_Create(id, name, label);
                    if (!option) return 0;
                    option->flags = flags;
                    // Until list_Append succeeds the option belongs to this method and must be
                    // released here. Afterwards the registry owns it, so a failure while making
                    // its values leaves it registered and must not release it.
                    if (!replaceString(&option->message, message) ||
                        !list_Append(option, registry)) {
                        opt_Release(option);
                        return 0;
                    }
                    fresh = true;
                }
            }
            // An option that already existed keeps its values. Its descriptions are still read,
            // because pos_ has to get past them to reach the next id.
            if (!readValues(fresh ? option : nullptr)) return 0;
        }
    }

  private:
    // Bounds and kind are tested before pos_ moves, so a list that is cut short ends the walk with
    // 0 instead of reading beyond count_.
    bool readInt(int* out) {
        if (pos_ >= count_ || args_[pos_].kind != OptionArg::Kind::Int) return false;
        *out = args_[pos_++].i;
        return true;
    }

    bool readString(const char** out) {
        if (pos_ >= count_ || args_[pos_].kind != OptionArg::Kind::String) return false;
        *out = args_[pos_++].s;
        return true;
    }

    // Reads value descriptions up to the 0 that ends them; makes the values when `option` is set.
    bool readValues(Option* option) {
        for (;;) {
            int type;
            if (!readInt(&type)) return false;
            if (type == 0) return true;
            const char* name;
            if (!readString(&name)) return false;
            // Marks where the default starts. With type 10, a name and the default 5 at indexes 6,
            // 7 and 8, `first` is 8, `used` becomes 1 and pos_ ends at 9.
            int first = pos_;
            int used = 0;  // items of the default
            if (type == OPTVAL_INT) {
                if (pos_ >= count_ || args_[pos_].kind != OptionArg::Kind::Int) return false;
                used = 1;
            } else if (type == OPTVAL_DOUBLE) {
                if (pos_ >= count_ || args_[pos_].kind == OptionArg::Kind::String) return false;
                used = 1;
            } else if (isStringType(type)) {
                if (pos_ >= count_ || args_[pos_].kind != OptionArg::Kind::String) return false;
                used = 1;
            } else if (type == OPTVAL_CHOICE) {
                while (first + used < count_ && args_[first + used].kind == OptionArg::Kind::String)
                    ++used;
                const OptionArg* end = first + used < count_ ? &args_[first + used] : nullptr;
                if (!end || end->kind != OptionArg::Kind::Int || end->i != OPTVAL_CHOICE_END)
                    return false;
                // The end marker is counted as well, so that pos_ passes it: "a", "b", 14 gives
                // used = 3, and addChoiceData gets the marker along with the names.
                ++used;
            }
            // Lists, void values and unknown codes leave `used` at 0, so the item after their name
            // is read as the next type code.
            pos_ += used;
            if (option && !makeValue(option, type, name, first, used)) return false;
        }
    }

    bool makeValue(Option* option, int type, const char* name, int first, int used) {
        OptionValue* value = opt_NewValue(type, name);
        // A null value for a known type means memory ran out, and that stops the registration.
        if (!value) return !isKnownType(type);  // an unknown code makes no value
        bool ok = true;
        if (used > 0) {
            ok = opt_SetDefault(value, &args_[first], used) == 1;
            // A value starts at its default; a choice's names were added once already.
            if (ok && type != OPTVAL_CHOICE) ok = opt_SetValue(value, &args_[first], used) == 1;
        }
        // opt_AddValue takes the value over only when it succeeds, so after either failure it is
        // still freed here.
        if (!ok || !opt_AddValue(option, value)) {
            opt_FreeValue(value);
            return false;
        }
        return true;
    }

    const OptionArg* args_;
    int count_;
    int pos_ = 0;
};

Option* findOption(OptionRegistry* registry, const char* name, bool enabledOnly) {
    if (!registry || !name) return nullptr;
    for (ListNode* n = registry->head; n; n = n->next) {
        auto* option = static_cast<Option*>(n->item);
        // Disabled options are passed over rather than ending the search, so an enabled one of the
        // same name further on can still be found.
        if (!option->name || (enabledOnly && !option->enabled)) continue;
        if (str_Compare(option->name, name) == 0) return option;
    }
    return nullptr;
}

// Feeds the words after `next` into the option's values; answers the first unused index.
int feedValues(Option* option, int next, int count, char** words) {
    if (!option->values) return next;
    // Values take words in list order. For an int followed by a list and the words "-size", "10",
    // "a", "b", "-x", the walk starts at index 1: the int takes "10", the list takes "a" and "b",
    // and the answer is 4, where the next keyword stands.
    for (ListNode* n = option->values->head; n; n = n->next) {
        auto* value = static_cast<OptionValue*>(n->item);
        int first = next;
        int last = next;  // one past the words this value takes
        if (value->type == OPTVAL_LIST) {
            while (last < count && words[last] && words[last][0] != '-')
                ++last;
        } else if (next < count) {
            last = next + 1;
        }
        for (int i = first; i < last; ++i) {
            if (!opt_ParseValue(value, words[i])) {
                msg_Log("ERROR: Bad value '%s' for arg '%s'\n", words[i], option->name);
                // A bad word is still used up and the remaining values are still fed, but the
                // option no longer counts as given.
                option->given = 0;
            }
        }
        next = last;
    }
    return next;
}

}  // namespace

int opt_Register(OptionRegistry* registry, const OptionArg* args, int count) {
    if (!registry || !args || count < 0) return 0;
    // The first pass has a null registry and makes nothing, so a malformed list is refused before
    // anything is registered. Each pass needs its own Registration because the read position
    // starts at 0 and is not reset.
    if (!Registration(args, count).run(nullptr)) return 0;
    return Registration(args, count).run(registry);
}

// The list may be a temporary, since names, labels, messages and defaults are all copied during
// the call.
int opt_Register(OptionRegistry* registry, std::initializer_list<OptionArg> args) {
    return opt_Register(registry, args.begin(), static_cast<int>(args.size()));
}

// Covers the options present now; those registered later stay disabled until they are enabled too.
int opt_EnableAll(OptionRegistry* registry) {
    for (ListNode* n = registry ? registry->head : nullptr; n; n = n->next)
        static_cast<Option*>(n->item)->enabled = 1;
    return 0;
}

int opt_ParseString(OptionRegistry* registry, const char* text) {
    if (!text) return 1;
    char** words = nullptr;
    int count = 0;
    // Words split before memory ran out are still parsed.
    opt_SplitWords(&words, &count, text);
    // The splitter leaves slot 0 empty and the parser starts at index 1, as with a program's
    // argument array: "-w 5" arrives as null, "-w", "5" with count 3. The words can be freed
    // afterwards because the values keep copies.
    int result = opt_ParseArgs(registry, count, words);
    opt_FreeWords(words, count);
    return result;
}

int opt_ParseArgs(OptionRegistry* registry, int count, char** words) {
    if (count < 2 || !words) return 0;
    int i = 1;
    while (i < count) {
        const char* word = words[i];
        // Words outside any option are skipped. That includes the values of an unknown keyword,
        // unless one begins with a dash and is looked up as a keyword itself.
        if (!word || word[0] != '-') {
            ++i;
            continue;
        }
        // The lookup includes disabled options so that they can be told from unknown ones: an
        // unknown keyword is skipped, a disabled one ends the parse with 1 and leaves the later
        // words unread.
        Option* option = opt_FindByName(registry, word + 1);
        if (!option) {
            if (opt_reportUnknown) msg_Log("Unknown option: %s\n", word);
            ++i;
            continue;
        }
        if (!option->enabled) return 1;
        // Set before the values are fed, because feedValues clears it again on a bad word.
        option->given = 1;
        i = feedValues(option, i + 1, count, words);
    }
    return 0;
}

// Counts disabled options too, and answers 0 for an unknown name. The mark lasts across parses
// until a bad value clears it.
int opt_IsGiven(OptionRegistry* registry, const char* name) {
    Option* option = opt_Find(registry, name);
    return option ? option->given : 0;
}

int opt_GetValue(OptionRegistry* registry, const char* name, int n, void* out) {
    Option* option = opt_FindEnabled(registry, name);
    return option ? opt_GetNthValue(option, n, out) : 0;
}

int opt_GetNthValue(Option* option, int n, void* out) {
    if (!option || !option->values || n < 0) return 0;
    int index = 0;
    for (ListNode* node = option->values->head; node; node = node->next, ++index) {
        auto* value = static_cast<OptionValue*>(node->item);
        // The walk ends at the first list it reaches, and n then picks a word of it. For an option
        // whose first value is a list of "a" and "b", n = 1 gives "b" and n = 2 answers 0.
        if (value->type == OPTVAL_LIST) {
            if (n >= value->wordCount) return 0;
            if (out) *static_cast<const char**>(out) = value->words[n];
            return 1;
        }
        if (index != n) continue;
        // A null `out` just asks whether the value exists.
        if (!out) return 1;
        switch (value->type) {
            case OPTVAL_INT:
                *static_cast<int*>(out) = value->intValue;
                break;
            case OPTVAL_DOUBLE:
                *static_cast<double*>(out) = value->doubleValue;
                break;
            case OPTVAL_STRING:
            case OPTVAL_FILE:
            case OPTVAL_TEXT:
                *static_cast<const char**>(out) = value->stringValue;
                break;
            // With no names added, the index 0 is not below the count of 0, so the caller gets
            // null instead of an empty slot.
            case OPTVAL_CHOICE:
                *static_cast<const char**>(out) =
                    value->choice < value->choiceCount ? value->choices[value->choice] : nullptr;
                break;
            // A void value answers 1 and leaves `out` untouched.
            default:
                break;
        }
        return 1;
    }
    return 0;
}

// Empties the list but keeps the list record itself. Each option is unlinked before it is
// released, so the registry holds no pointer to a freed option.
int opt_Clear(OptionRegistry* registry) {
    if (!registry) return 0;
    while (registry->head) {
        auto* option = static_cast<Option*>(registry->head->item);
        list_Remove(option, registry);
        opt_Release(option);
    }
    return 0;
}

int opt_ReleaseAll(OptionRegistry* registry) {
    return opt_Clear(registry);
}

Option* opt_Find(OptionRegistry* registry, const char* name) {
    return findOption(registry, name, false);
}

Option* opt_FindEnabled(OptionRegistry* registry, const char* name) {
    return findOption(registry, name, true);
}

Option* opt_FindByName(OptionRegistry* registry, const char* name) {
    return findOption(registry, name, false);
}

Option* opt_Create(int id, const char* name, const char* label) {
    void* block = mem_Alloc(sizeof(Option));
    if (!block) return nullptr;
    // mem_Alloc gives raw storage; constructing the record in it applies the field defaults, such
    // as the null pointers that opt_Release later tests or frees.
    Option* option = new (block) Option;
    option->id = id;
    option->name = str_Dup(name);
    if (name && !option->name) {
        mem_Free(option);
        return nullptr;
    }
    copyCut(option->label, label, OPT_LABEL_MAX);
    return option;
}

// Does not unlink the option, so one that is in a registry must be removed from it first, as
// opt_Clear does.
void opt_Release(Option* option) {
    if (!option) return;
    if (option->values) {
        while (option->values->head) {
            auto* value = static_cast<OptionValue*>(option->values->head->item);
            list_Remove(value, option->values);
            opt_FreeValue(value);
        }
        list_Free(option->values);
    }
    str_Free(option->name);
    str_Free(option->message);
    mem_Free(option);
}

// Creates the value list on first use. On 1 the option owns the value; on 0 it still belongs to
// the caller.
int opt_AddValue(Option* option, OptionValue* value) {
    if (!option || !value) return 0;
    if (!option->values) {
        option->values = list_Create();
        if (!option->values) return 0;
    }
    return list_Append(value, option->values);
}

// The new value holds zeros and null strings; defaults and choice names are added by separate
// calls.
OptionValue* opt_NewValue(int type, const char* name) {
    if (!isKnownType(type)) return nullptr;
    void* block = mem_Alloc(sizeof(OptionValue));
    if (!block) return nullptr;
    OptionValue* value = new (block) OptionValue;
    value->type = type;
    value->name = str_Dup(name);
    if (name && !value->name) {
        mem_Free(value);
        return nullptr;
    }
    return value;
}

// The value must already be out of its option's list. Choice names lie inside the record and need
// no freeing of their own.
void opt_FreeValue(OptionValue* value) {
    if (!value) return;
    str_Free(value->name);
    str_Free(value->stringValue);
    str_Free(value->stringDefault);
    for (int i = 0; i < value->wordCount; ++i)
        str_Free(value->words[i]);
    mem_Free(value->words);
    mem_Free(value);
}

int opt_SetValue(OptionValue* value, const OptionArg* data, int count) {
    return setData(value, data, count, true);
}

int opt_SetValue(OptionValue* value, std::initializer_list<OptionArg> data) {
    return opt_SetValue(value, data.begin(), static_cast<int>(data.size()));
}

int opt_SetDefault(OptionValue* value, const OptionArg* data, int count) {
    return setData(value, data, count, false);
}

int opt_SetDefault(OptionValue* value, std::initializer_list<OptionArg> data) {
    return opt_SetDefault(value, data.begin(), static_cast<int>(data.size()));
}

int opt_AddChoices(OptionValue* value, const char* const* names, int count) {
    if (!value || value->type != OPTVAL_CHOICE) return 0;
    for (int i = 0; names && i < count; ++i) {
        // Skipped names do not use up a slot, so "a", null, "b" become choices 0 and 1.
        if (!names[i] || value->choiceCount >= OPTVAL_CHOICE_MAX) continue;
        copyCut(value->choices[value->choiceCount++], names[i], OPT_CHOICE_NAME_MAX);
    }
    return 1;
}

int opt_AddChoices(OptionValue* value, std::initializer_list<const char*> names) {
    return opt_AddChoices(value, names.begin(), static_cast<int>(names.size()));
}

int opt_FindChoice(const OptionValue* value, const char* word) {
    if (!value || !word) return -1;
    for (int i = 0; i < value->choiceCount; ++i)
        if (str_Compare(value->choices[i], word) == 0) return i;
    return -1;
}

int opt_ParseValue(OptionValue* value, const char* word) {
    if (!value) return 0;
    switch (value->type) {
        case OPTVAL_INT:
            // Numeric words are not checked here: whatever number the conversion gives is stored
            // and the answer is 1.
            value->intValue = str_ToInt(word);
            return 1;
        case OPTVAL_DOUBLE:
            value->doubleValue = str_ToDouble(word);
            return 1;
        case OPTVAL_STRING:
        case OPTVAL_FILE:
        case OPTVAL_TEXT:
            return replaceString(&value->stringValue, word);
        case OPTVAL_CHOICE: {
            int index = opt_FindChoice(value, word);
            // An unmatched word leaves the current choice as it was.
            if (index < 0) return 0;
            value->choice = index;
            return 1;
        }
        case OPTVAL_LIST:
            // Words add to those already in the list, so giving the option twice, or after a
            // default was set, extends it.
            return word ? appendWord(value, word) : 0;
        default:
            return 0;
    }
}

int opt_SplitWords(char*** words, int* count, const char* text) {
    if (!words || !count) return -1;
    // A caller that passes an existing array must pass one made here with its matching count,
    // because the growth step works out the array's size from the count.
    if (!*words) {
        *words = static_cast<char**>(mem_AllocArray(WORDS_STEP, sizeof(char*), ARRAY_CAP));
        if (!*words) return -1;
        for (int i = 0; i < WORDS_STEP; ++i)
            (*words)[i] = nullptr;
        *count = 1;
    }
    // The array only ever grows here, by WORDS_STEP when the count reaches its size, so its
    // size is the next multiple of WORDS_STEP above the count.
    if (!text) return 0;
    const char* p = text;
    while (*p) {
        // Only spaces separate words; a tab stays part of the word it is in.
        while (*p == ' ')
            ++p;
        if (!*p) break;
        const char* start;
        const char* end;
        // A quote matters only at the start of a word: 'a b' gives one word without its quotes,
        // while it's keeps its quote. A missing closing quote lets the word run to the end of the
        // text.
        if (*p == '\'') {
            start = ++p;
            while (*p && *p != '\'')
                ++p;
            end = p;
            if (*p) ++p;
        } else {
            start = p;
            while (*p && *p != ' ')
                ++p;
            end = p;
        }
        // Only an empty pair of quotes gets here with no length. It yields no word, and p is
        // already past it, so the loop still moves on.
        if (end == start) continue;
        auto length = static_cast<std::size_t>(end - start);
        auto* word = static_cast<char*>(mem_Alloc(length + 1));
        if (!word) return -1;
        mem_Copy(word, start, length);
        word[length] = '\0';
        (*words)[(*count)++] = word;
        // With 50 slots and slot 0 empty, the 49th word raises the count to 50 and fills the
        // array, so it grows to 100 at once and slot 50 is there for the next word or the closing
        // null.
        if (*count % WORDS_STEP == 0) {
            std::size_t size = static_cast<std::size_t>(*count) + WORDS_STEP;
            auto** grown = static_cast<char**>(mem_AllocArray(size, sizeof(char*), ARRAY_CAP));
            if (!grown) {
                // Keep the invariant that the slot after the last word exists and is null.
                str_Free((*words)[--(*count)]);
                (*words)[*count] = nullptr;
                return -1;
            }
            // The word pointers move over and the rest is set to null, so afterwards only the old
            // array is freed, not the words.
            for (std::size_t i = 0; i < size; ++i)
                grown[i] = i < static_cast<std::size_t>(*count) ? (*words)[i] : nullptr;
            mem_Free(*words);
            *words = grown;
        }
    }
    return 0;
}

// The count must include the empty slot 0, as opt_SplitWords reports it, or the last word is not
// freed.
void opt_FreeWords(char** words, int count) {
    if (!words) return;
    for (int i = 0; i < count; ++i)
        str_Free(words[i]);
    mem_Free(words);
}
