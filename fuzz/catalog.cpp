// Reads the input as a message catalog and looks every entry up again by its number.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "kernel/services/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Stream* stream = fuzz_OpenStream(data, size);
    if (!stream) return 0;
    MessageCatalog* catalog = msg_ReadCatalog(stream);
    strm_Close(stream);
    for (int i = 0; catalog && i < catalog->count; ++i)
        msg_Lookup(catalog, catalog->entries[i]->id);
    msg_FreeCatalog(catalog);
    return 0;
}
