// Parses the input as an option string: into the JPEG document's registry, and into one with
// a value of every type, whose values are then all read back.
#include <cstdint>
#include <string>

#include "documents/document.h"
#include "documents/readers/jpeg.h"
#include "kernel/services/options.h"
#include "kernel/services/str.h"

namespace {

int registerEveryType(OptionRegistry* registry) {
    // clang-format off
    return opt_Register(registry, {
        1, 0, "size", "Size", "Size",
            OPTVAL_INT, "width", 10,
            OPTVAL_DOUBLE, "scale", 1.5,
            OPTVAL_CHOICE, "unit", "px", "mm", OPTVAL_CHOICE_END, 0,
        2, 0, "name", "Name", "Name",
            OPTVAL_STRING, "text", "none",
            OPTVAL_FILE, "file", nullptr,
            OPTVAL_TEXT, "note", "", 0,
        3, 0, "fonts", "Fonts", "Fonts",
            OPTVAL_LIST, "names",
            OPTVAL_INT, "after", 0, 0,
        4, 0, "quiet", "Quiet", "Quiet",
            OPTVAL_VOID, "v", 0,
        0});
    // clang-format on
}

// Touches every string the parse left behind, so a dangling or unterminated one is caught.
std::size_t readBack(OptionRegistry* registry) {
    std::size_t length = 0;
    for (ListNode* n = registry ? registry->head : nullptr; n; n = n->next) {
        auto* option = static_cast<Option*>(n->item);
        int index = 0;
        for (ListNode* v = option->values ? option->values->head : nullptr; v;
             v = v->next, ++index) {
            auto* value = static_cast<OptionValue*>(v->item);
            length += str_Len(value->stringValue);
            for (int i = 0; i < value->wordCount; ++i)
                length += str_Len(value->words[i]);
            const char* choice = nullptr;
            if (value->type == OPTVAL_CHOICE && opt_GetNthValue(option, index, &choice))
                length += str_Len(choice);
        }
    }
    return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The parser takes a C string: the input up to its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (OptionRegistry* registry = doc_ParseOptions(jpegdoc_RegisterOptions, text.c_str())) {
        doc_IncrendResult(registry);
        doc_OptionGiven(registry, "24bit");
        doc_FreeOptions(registry);
    }
    if (OptionRegistry* registry = doc_ParseOptions(registerEveryType, text.c_str())) {
        readBack(registry);
        doc_FreeOptions(registry);
    }
    return 0;
}
