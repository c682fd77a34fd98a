/*
 * Runs a JPEG library decompressor behind entry points that return a code where the library's
 * standard error exit would end the program. A fatal error destroys the decompressor, jumps back
 * to the running entry point and leaves a code that blocks further guarded calls. Memory comes
 * from a manager placed in front of the library's, which counts its blocks and moves rows of large
 * arrays to a backing store when space is short. Input comes from a file source that reads on
 * demand or a stream source that suspends. The order is create, choose a source, read the header,
 * decode, destroy.
 */
#include "documents/glue/jpeg_glue.h"

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jerror.h>

#include "kernel/services/memory.h"
#include "kernel/services/receive_buffer.h"
#include "kernel/services/stream.h"
#include "kernel/services/tempfile.h"

// The error manager: the library's standard one, whose error exit destroys the decompressor and
// jumps back to the glue entry point that is running. It also owns the data source, which
// outlives a decompressor that an error destroyed.
struct JpegErrorManager {
    jpeg_error_mgr pub;  // first, so that the library's pointer is ours
    std::jmp_buf jump;
    int armed = 0;  // an entry point is running and has set `jump`
    int code = 0;   // message number of the fatal error; 0 while none
    // Start of the block that holds the source record and its first buffer. It is freed through
    // this pointer, not through the decompressor.
    void* source = nullptr;
    JpegStreamSource* streamSource = nullptr;  // `source`, when it is the streamed one
};

namespace {

// Allocation granularity: the library's vector code reads and writes whole aligned blocks.
constexpr std::size_t kAlign = 32;
// Sample rows are padded to twice that, so that upsampling may run past the row's end.
constexpr std::size_t kRowAlign = 2 * kAlign;
// The largest single request the manager serves.
constexpr std::size_t kMaxChunk = 1000000000;

// Rounds up to a multiple of unit, which must not be 0: 33 with a unit of 32 gives (33 + 31) / 32
// * 32 = 64, and 0 stays 0.
std::size_t roundUp(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}

// The cast holds because the library's error record is the first member of ours and jpeggl_Create
// is what sets err.
JpegErrorManager* managerOf(j_common_ptr info) {
    return info ? reinterpret_cast<JpegErrorManager*>(info->err) : nullptr;
}

JpegErrorManager* managerOf(jpeg_decompress_struct* decompress) {
    return decompress ? reinterpret_cast<JpegErrorManager*>(decompress->err) : nullptr;
}

// Raises a fatal error: the error exit does not come back.
[[noreturn]] void fail(j_common_ptr info, int code, int parm = 0) {
    info->err->msg_code = code;
    info->err->msg_parm.i[0] = parm;
    (*info->err->error_exit)(info);
    // Not reached, since the error exit jumps or aborts; it lets the function be noreturn although
    // the call goes through a pointer.
    std::abort();
}

// A text parameter, cut to fit with its terminator.
void setTextParm(j_common_ptr info, const char* text) {
    // Text and integer parameters share one union in the library's record, so a message carries
    // one or the other.
    char* parm = info->err->msg_parm.s;
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > JMSG_STR_PARM_MAX - 1) n = JMSG_STR_PARM_MAX - 1;
    if (n) std::memcpy(parm, text, n);
    parm[n] = '\0';
}

[[noreturn]] void failWithText(j_common_ptr info, int code, const char* text) {
    setTextParm(info, text);
    info->err->msg_code = code;
    (*info->err->error_exit)(info);
    std::abort();
}

// Reports at trace level 1, which the library does not count as a warning. It overwrites msg_code,
// so a pending error's code has to be saved before anything that may trace.
void trace(j_common_ptr info, int code, const char* text) {
    if (!info || !info->err) return;
    setTextParm(info, text);
    info->err->msg_code = code;
    (*info->err->emit_message)(info, 1);
}

void errorExit(j_common_ptr info) {
    JpegErrorManager* err = managerOf(info);
    // Saved before jpeg_destroy, because closing a backing store during the destruction traces and
    // replaces msg_code. A code of 0 would read as no error, so it becomes JMSG_LASTMSGCODE.
    err->code = err->pub.msg_code != 0 ? err->pub.msg_code : JMSG_LASTMSGCODE;
    (*err->pub.output_message)(info);
    // Frees the pools and leaves the decompressor without a memory manager, so that destroying it
    // again later does nothing. The record itself and the error manager stay allocated until
    // jpeggl_Destroy.
    jpeg_destroy(info);
    // Every call into the library goes through an entry point below.
    if (!err->armed) std::abort();
    err->armed = 0;
    std::longjmp(err->jump, 1);
}

// Messages are shown nowhere.
void outputMessage(j_common_ptr) {}

// Runs one library call with the error exit pointed back here. Nothing with a destructor lives
// in this frame, so the jump skips nothing.
template <typename Call>
int guarded(jpeg_decompress_struct* decompress, Call call) {
    JpegErrorManager* err = managerOf(decompress);
    if (!err) return JMSG_LASTMSGCODE;
    // After a fatal error the decompressor is destroyed, so the library must not be entered again;
    // the first error's code is repeated instead.
    if (err->code) return err->code;
    err->armed = 1;
    // The jump lands here with a nonzero value. The variable err is not changed after setjmp,
    // which keeps its value defined after the jump. Error codes and library results share the
    // return value, so a caller tells them apart with jpeggl_ErrorCode.
    if (setjmp(err->jump)) return err->code;
    int result = call(decompress);
    err->armed = 0;
    return result;
}

// ---- The memory manager ------------------------------------------------------------------

// One allocation, linked into its pool.
struct Block {
    // The header sits at the very start of the system allocation, so the block's own address is
    // the one to free.
    Block* next = nullptr;
    std::size_t size = 0;  // bytes obtained from the system layer
    int large = 0;
};

// A virtual array: the rows in memory and, when they are not all there, the backing store that
// holds the rest.
template <typename Row>
struct VirtualArray {
    Row* rows = nullptr;  // null until realized
    std::size_t rowBytes = 0;
    JDIMENSION totalRows = 0;
    JDIMENSION maxAccess = 0;
    // The window in memory covers rows firstRow to firstRow + rowsInMemory - 1; an array without a
    // store has all its rows here.
    JDIMENSION rowsInMemory = 0;
    JDIMENSION firstRow = 0;        // the first row held in memory
    JDIMENSION firstUndefined = 0;  // rows from here on were never written
    bool preZero = false;
    bool dirty = false;   // rows in memory differ from the store
    bool stored = false;  // the backing store is open
    JpegBackingStore store;
    VirtualArray* next = nullptr;
};

}  // namespace

// The library declares these two names at global scope and leaves them incomplete for the memory
// manager to define. That is why the unnamed namespace is closed around them.
struct jvirt_sarray_control : VirtualArray<JSAMPROW> {};
struct jvirt_barray_control : VirtualArray<JBLOCKROW> {};

namespace {

// The library's memory interface over our system layer. The library's own manager stays behind
// it for the objects it allocated while the decompressor was created.
struct JpegMemoryManager {
    jpeg_memory_mgr pub;  // first, so that the library's pointer is ours
    jpeg_memory_mgr* library = nullptr;
    Block* pools[JPOOL_NUMPOOLS] = {};
    VirtualArray<JSAMPROW>* sampleArrays = nullptr;
    VirtualArray<JBLOCKROW>* blockArrays = nullptr;
    // Bytes of the blocks in the pools, headers and padding included. The space left for virtual
    // arrays is worked out from it.
    std::size_t allocated = 0;
};

// Valid only while info->mem points at our manager. freePool and selfDestruct exchange that
// pointer, so they fetch the manager beforehand.
JpegMemoryManager* memoryOf(j_common_ptr info) {
    return reinterpret_cast<JpegMemoryManager*>(info->mem);
}

void* allocate(j_common_ptr info, int pool, std::size_t size, bool large) {
    JpegMemoryManager* m = memoryOf(info);
    if (pool < 0 || pool >= JPOOL_NUMPOOLS) fail(info, JERR_BAD_POOL_ID, pool);
    // Checked before rounding, so the sums below cannot overflow. The number passed along with
    // JERR_OUT_OF_MEMORY tells which check failed.
    if (size > kMaxChunk) fail(info, JERR_OUT_OF_MEMORY, 1);
    size = roundUp(size, kAlign);
    // The extra kAlign - 1 bytes cover the worst shift of the data to an aligned address. A
    // request of 100 bytes becomes 128, and with a 24-byte header the total is 24 + 31 + 128 =
    // 183.
    const std::size_t total = sizeof(Block) + kAlign - 1 + size;
    void* raw = large ? jmem_GetLarge(info, total) : jmem_GetSmall(info, total);
    if (!raw) fail(info, JERR_OUT_OF_MEMORY, 2);
    Block* block = new (raw) Block{m->pools[pool], total, large ? 1 : 0};
    m->pools[pool] = block;
    m->allocated += total;
    auto data = reinterpret_cast<std::uintptr_t>(block + 1);
    return reinterpret_cast<void*>(roundUp(data, kAlign));
}

void* allocSmall(j_common_ptr info, int pool, std::size_t size) {
    return allocate(info, pool, size, false);
}

void* allocLarge(j_common_ptr info, int pool, std::size_t size) {
    return allocate(info, pool, size, true);
}

// numRows rows of rowBytes each, laid out one after another in as few blocks as fit the chunk.
template <typename Row>
Row* allocRows(j_common_ptr info, int pool, std::size_t rowBytes, JDIMENSION numRows) {
    if (rowBytes > kMaxChunk) fail(info, JERR_WIDTH_OVERFLOW);
    if (numRows > kMaxChunk / sizeof(Row)) fail(info, JERR_OUT_OF_MEMORY, 3);
    auto* rows = static_cast<Row*>(allocate(info, pool, numRows * sizeof(Row), false));
    // Since rowBytes is at most kMaxChunk, at least one row fits and the loop advances. Rows of
    // 300000000 bytes go three to a chunk, so seven rows take blocks of 3, 3 and 1. Rows of 0
    // bytes would divide by zero and are taken in one go.
    const std::size_t perChunk = rowBytes ? kMaxChunk / rowBytes : numRows;
    JDIMENSION done = 0;
    while (done < numRows) {
        std::size_t n = numRows - done;
        if (n > perChunk) n = perChunk;
        auto* bytes = static_cast<unsigned char*>(allocate(info, pool, n * rowBytes, true));
        for (std::size_t i = 0; i < n; ++i)
            rows[done++] = reinterpret_cast<Row>(bytes + i * rowBytes);
    }
    return rows;
}

std::size_t sampleRowBytes(j_common_ptr info, JDIMENSION samplesPerRow) {
    if (samplesPerRow > kMaxChunk) fail(info, JERR_WIDTH_OVERFLOW);
    // With one-byte samples, 1000 per row take 1024 bytes. The largest width let through,
    // 1000000000, is already a multiple of 64, so rounding does not push it over the chunk limit.
    return roundUp(std::size_t(samplesPerRow) * sizeof(JSAMPLE), kRowAlign);
}

std::size_t blockRowBytes(j_common_ptr info, JDIMENSION blocksPerRow) {
    if (blocksPerRow > kMaxChunk / sizeof(JBLOCK)) fail(info, JERR_WIDTH_OVERFLOW);
    // No padding is needed: a block is 64 two-byte coefficients, 128 bytes, so rows laid end to
    // end stay aligned.
    return std::size_t(blocksPerRow) * sizeof(JBLOCK);
}

JSAMPARRAY allocSampleArray(j_common_ptr info, int pool, JDIMENSION samplesPerRow,
                            JDIMENSION numRows) {
    return allocRows<JSAMPROW>(info, pool, sampleRowBytes(info, samplesPerRow), numRows);
}

JBLOCKARRAY allocBlockArray(j_common_ptr info, int pool, JDIMENSION blocksPerRow,
                            JDIMENSION numRows) {
    return allocRows<JBLOCKROW>(info, pool, blockRowBytes(info, blocksPerRow), numRows);
}

template <typename Control>
Control* requestArray(j_common_ptr info, int pool, boolean preZero, std::size_t rowBytes,
                      JDIMENSION numRows, JDIMENSION maxAccess) {
    // Virtual arrays are tied to the image pool, because freePool closes their stores when that
    // pool goes.
    if (pool != JPOOL_IMAGE) fail(info, JERR_BAD_POOL_ID, pool);
    // The record lives in the pool and gets no rows yet; rows stays null until realizeArrays, and
    // accessArray refuses the array until then.
    auto* array = new (allocate(info, pool, sizeof(Control), false)) Control{};
    array->rowBytes = rowBytes;
    array->totalRows = numRows;
    array->maxAccess = maxAccess;
    array->preZero = preZero != 0;
    return array;
}

jvirt_sarray_ptr requestSampleArray(j_common_ptr info, int pool, boolean preZero,
                                    JDIMENSION samplesPerRow, JDIMENSION numRows,
                                    JDIMENSION maxAccess) {
    auto* array = requestArray<jvirt_sarray_control>(
        info, pool, preZero, sampleRowBytes(info, samplesPerRow), numRows, maxAccess);
    // The list is how realizeArrays finds the array and how freePool finds its backing store.
    JpegMemoryManager* m = memoryOf(info);
    array->next = m->sampleArrays;
    m->sampleArrays = array;
    return array;
}

jvirt_barray_ptr requestBlockArray(j_common_ptr info, int pool, boolean preZero,
                                   JDIMENSION blocksPerRow, JDIMENSION numRows,
                                   JDIMENSION maxAccess) {
    auto* array = requestArray<jvirt_barray_control>(
        info, pool, preZero, blockRowBytes(info, blocksPerRow), numRows, maxAccess);
    JpegMemoryManager* m = memoryOf(info);
    array->next = m->blockArrays;
    m->blockArrays = array;
    return array;
}

// Adds the space an unrealized array needs at least (its widest access) and at most (all rows).
template <typename Row>
void addNeeds(j_common_ptr info, const VirtualArray<Row>* list, std::uint64_t* least,
              std::uint64_t* most) {
    for (const VirtualArray<Row>* a = list; a; a = a->next) {
        // Realizing may happen more than once, with new arrays requested in between. Those that
        // already have rows are in the allocated count and must not be counted twice.
        if (a->rows) continue;
        std::uint64_t access = std::uint64_t(a->maxAccess) * a->rowBytes;
        std::uint64_t all = std::uint64_t(a->totalRows) * a->rowBytes;
        if (UINT64_MAX - *most < all || UINT64_MAX - *least < access)
            fail(info, JERR_OUT_OF_MEMORY, 4);
        *least += access;
        *most += all;
    }
}

// Gives every unrealized array its rows in memory: all of them when everything fits, else the
// same number of widest accesses each, with a backing store for the rest.
template <typename Row>
void realizeList(j_common_ptr info, VirtualArray<Row>* list, std::uint64_t accesses) {
    for (VirtualArray<Row>* a = list; a; a = a->next) {
        if (a->rows) continue;
        const std::uint64_t access = a->maxAccess ? a->maxAccess : 1;
        // The number of widest accesses that cover the array, rounded up. With 1000 rows and 16
        // per access it is 63; if accesses is 10, the window gets 160 rows and the store holds the
        // rest.
        const std::uint64_t needed = (std::uint64_t(a->totalRows) + access - 1) / access;
        if (needed <= accesses) {
            a->rowsInMemory = a->totalRows;
        } else {
            // Here accesses is below needed, so the product is less than totalRows and fits the
            // type.
            a->rowsInMemory = static_cast<JDIMENSION>(accesses * access);
            const std::uint64_t bytes = std::uint64_t(a->totalRows) * a->rowBytes;
            int code = jmem_OpenBackingStore(info, &a->store, static_cast<long>(bytes));
            if (code) failWithText(info, code, "");
            // Set only after the store is open and before the rows are allocated: if that
            // allocation fails, the error exit still finds the store and closes it.
            a->stored = true;
        }
        a->rows = allocRows<Row>(info, JPOOL_IMAGE, a->rowBytes, a->rowsInMemory);
        a->firstRow = 0;
        a->firstUndefined = 0;
        a->dirty = false;
    }
}

void realizeArrays(j_common_ptr info) {
    JpegMemoryManager* m = memoryOf(info);
    std::uint64_t least = 0, most = 0;
    addNeeds(info, m->sampleArrays, &least, &most);
    addNeeds(info, m->blockArrays, &least, &most);
    // Nothing is waiting for rows, and the division below needs a divisor above 0.
    if (least == 0) return;
    const std::size_t available = jmem_MemAvailable(info, static_cast<std::size_t>(least),
                                                    static_cast<std::size_t>(most), m->allocated);
    std::uint64_t accesses = UINT64_MAX;
    if (available < most) {
        // Both lists share one figure, so the windows together take at most what is available.
        // With 5 MB available and 1 MB for one access of each array, the result is 5. It is raised
        // to 1 when there is too little, because an array cannot work with less than its widest
        // access.
        accesses = available / least;
        if (accesses < 1) accesses = 1;
    }
    realizeList(info, m->sampleArrays, accesses);
    realizeList(info, m->blockArrays, accesses);
}

// Writes the defined rows in memory to the store, or reads them back, in runs of rows that lie
// next to each other in memory.
template <typename Row>
void transfer(j_common_ptr info, VirtualArray<Row>* a, bool writing) {
    // Rows that were never written are neither stored nor read back. After a move of the window
    // they hold leftovers, which accessArray zeroes or refuses to hand out.
    const std::uint64_t defined =
        a->firstUndefined < a->totalRows ? a->firstUndefined : a->totalRows;
    auto at = [a](JDIMENSION i) { return reinterpret_cast<unsigned char*>(a->rows[i]); };
    JDIMENSION i = 0;
    while (i < a->rowsInMemory && std::uint64_t(a->firstRow) + i < defined) {
        JDIMENSION j = i + 1;
        // Rows are contiguous within one chunk of allocRows but not across chunks, so the run is
        // cut where the addresses jump.
        while (j < a->rowsInMemory && std::uint64_t(a->firstRow) + j < defined &&
               at(j) == at(j - 1) + a->rowBytes)
            ++j;
        // A row's place in the store follows from its number in the whole array: row 160 with 1024
        // bytes per row lies at 163840.
        const long offset = static_cast<long>((std::uint64_t(a->firstRow) + i) * a->rowBytes);
        const long count = static_cast<long>(std::uint64_t(j - i) * a->rowBytes);
        int r = writing ? a->store.write(info, &a->store, at(i), offset, count)
                        : a->store.read(info, &a->store, at(i), offset, count);
        if (r) fail(info, writing ? JERR_TFILE_WRITE : JERR_TFILE_READ);
        i = j;
    }
}

// Makes rows start .. start + count - 1 accessible, bringing them in from the store when they
// are not in memory, and pre-zeroes rows that were never written when the array asks for it.
template <typename Row>
Row* accessArray(j_common_ptr info, VirtualArray<Row>* a, JDIMENSION start, JDIMENSION count,
                 boolean writable) {
    // Computed in 64 bits so that a large start plus count cannot wrap and slip past the check.
    const std::uint64_t end = std::uint64_t(start) + count;
    if (end > a->totalRows || count > a->maxAccess || !a->rows) fail(info, JERR_BAD_VIRTUAL_ACCESS);
    if (start < a->firstRow || end > std::uint64_t(a->firstRow) + a->rowsInMemory) {
        // Without a store the window is the whole array, so a row outside it means that the
        // bookkeeping is broken.
        if (!a->stored) fail(info, JERR_VIRTUAL_BUG);
        if (a->dirty) {
            // Must come before firstRow changes, because transfer derives the offsets from it;
            // otherwise the old rows would be written to the new rows' places.
            transfer(info, a, true);
            a->dirty = false;
        }
        // Moving forward, the window starts at the access; moving back, it ends there.
        if (start > a->firstRow)
            a->firstRow = start;
        else
            a->firstRow =
                end > a->rowsInMemory ? static_cast<JDIMENSION>(end - a->rowsInMemory) : 0;
        // With a window of 160 rows at 0, an access to rows 160 to 175 moves it to 160. From a
        // window at 320, going back to rows 304 to 319 gives 320 - 160 = 160, so further steps
        // back find their rows in memory.
        transfer(info, a, false);
    }
    if (a->firstUndefined < end) {
        JDIMENSION from = a->firstUndefined;
        if (a->firstUndefined < start) {
            if (writable) fail(info, JERR_BAD_VIRTUAL_ACCESS);  // a writer skipped rows
            from = start;
        }
        // Only a writer moves the mark. A reader of pre-zeroed rows leaves it, so those rows are
        // zeroed again on the next read.
        if (writable) a->firstUndefined = static_cast<JDIMENSION>(end);
        if (a->preZero) {
            for (std::uint64_t r = from; r < end; ++r)
                std::memset(a->rows[r - a->firstRow], 0, a->rowBytes);
        } else if (!writable) {
            fail(info, JERR_BAD_VIRTUAL_ACCESS);  // a reader looking at undefined rows
        }
    }
    if (writable) a->dirty = true;
    // The pointer holds until the next access to the same array, which may move the window and
    // reuse the rows.
    return a->rows + (start - a->firstRow);
}

JSAMPARRAY accessSampleArray(j_common_ptr info, jvirt_sarray_ptr array, JDIMENSION start,
                             JDIMENSION count, boolean writable) {
    return accessArray<JSAMPROW>(info, array, start, count, writable);
}

JBLOCKARRAY accessBlockArray(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION start,
                             JDIMENSION count, boolean writable) {
    return accessArray<JBLOCKROW>(info, array, start, count, writable);
}

template <typename Row>
void closeStores(j_common_ptr info, VirtualArray<Row>* list) {
    for (VirtualArray<Row>* a = list; a; a = a->next) {
        if (!a->stored) continue;
        a->stored = false;  // closed once, even if closing reports
        a->store.close(info, &a->store);
    }
}

void freePool(j_common_ptr info, int pool) {
    JpegMemoryManager* m = memoryOf(info);
    if (pool < 0 || pool >= JPOOL_NUMPOOLS) fail(info, JERR_BAD_POOL_ID, pool);
    // The array records and their stores' bookkeeping live in this pool, so the stores have to be
    // closed before its blocks are freed.
    if (pool == JPOOL_IMAGE) {
        closeStores(info, m->sampleArrays);
        closeStores(info, m->blockArrays);
        m->sampleArrays = nullptr;
        m->blockArrays = nullptr;
    }
    for (Block* block = m->pools[pool]; block;) {
        // Read first, because the link is inside the block about to be freed.
        Block* next = block->next;
        m->allocated -= block->size;
        if (block->large)
            jmem_FreeLarge(info, block, block->size);
        else
            jmem_FreeSmall(info, block, block->size);
        block = next;
    }
    m->pools[pool] = nullptr;
    // The library's own manager calls its methods through info->mem.
    info->mem = m->library;
    (*m->library->free_pool)(info, pool);
    info->mem = &m->pub;
}

void selfDestruct(j_common_ptr info) {
    JpegMemoryManager* m = memoryOf(info);
    // The image pool goes before the permanent one, as its arrays and stores may depend on
    // longer-lived objects.
    for (int pool = JPOOL_NUMPOOLS - 1; pool >= JPOOL_PERMANENT; --pool)
        freePool(info, pool);
    // Taken out before our manager is freed. The library's manager then has to be in info->mem
    // while it destroys itself.
    jpeg_memory_mgr* library = m->library;
    jmem_FreeSmall(info, m, sizeof(JpegMemoryManager));
    info->mem = library;
    (*library->self_destruct)(info);
    info->mem = nullptr;
    jmem_Term(info);
}

// Puts our manager in front of the library's.
void installMemoryManager(j_common_ptr info) {
    void* block = jmem_GetSmall(info, sizeof(JpegMemoryManager));
    // The library's manager is still in place at this point, so the error exit can destroy the
    // decompressor in the normal way.
    if (!block) fail(info, JERR_OUT_OF_MEMORY, 0);
    auto* m = new (block) JpegMemoryManager{};
    m->library = info->mem;
    m->pub.alloc_small = allocSmall;
    m->pub.alloc_large = allocLarge;
    m->pub.alloc_sarray = allocSampleArray;
    m->pub.alloc_barray = allocBlockArray;
    m->pub.request_virt_sarray = requestSampleArray;
    m->pub.request_virt_barray = requestBlockArray;
    m->pub.realize_virt_arrays = realizeArrays;
    m->pub.access_virt_sarray = accessSampleArray;
    m->pub.access_virt_barray = accessBlockArray;
    m->pub.free_pool = freePool;
    m->pub.self_destruct = selfDestruct;
    // The value fits a 32-bit long.
    m->pub.max_alloc_chunk = static_cast<long>(kMaxChunk);
    // The library's manager has read "JPEGMEM" from the environment when it is set.
    m->pub.max_memory_to_use =
        m->library->max_memory_to_use > 0 ? m->library->max_memory_to_use : jmem_Init(info);
    // Done last, once the whole method table is filled and the library's manager has been
    // remembered.
    info->mem = &m->pub;
}

// ---- Data sources ------------------------------------------------------------------------

struct JpegFileSource {
    // Must stay the first member, since decompress->src is cast back to the whole record.
    jpeg_source_mgr pub;
    Stream* stream = nullptr;
    JOCTET* buffer = nullptr;
    int startOfFile = 1;
};

JpegFileSource* fileSourceOf(j_decompress_ptr decompress) {
    return reinterpret_cast<JpegFileSource*>(decompress->src);
}

JpegStreamSource* streamSourceOf(j_decompress_ptr decompress) {
    return reinterpret_cast<JpegStreamSource*>(decompress->src);
}

// Gives the decoder a marker to stop at when the data is cut short, so it can finish with what it
// has. The buffer must hold at least two bytes.
void insertEndOfImage(jpeg_source_mgr* pub, JOCTET* buffer) {
    buffer[0] = 0xFF;
    buffer[1] = JPEG_EOI;
    pub->next_input_byte = buffer;
    pub->bytes_in_buffer = 2;
}

void initFileSource(j_decompress_ptr decompress) {
    fileSourceOf(decompress)->startOfFile = 1;
}

boolean fillFileSource(j_decompress_ptr decompress) {
    JpegFileSource* src = fileSourceOf(decompress);
    long n = strm_Read(src->buffer, 1, JPEG_SOURCE_BUFFER, src->stream);
    if (n <= 0) {
        // An input without a single byte is a fatal error and does not return from here. Data that
        // ends later counts as a warning, and the image is finished.
        if (src->startOfFile) ERREXIT(decompress, JERR_INPUT_EMPTY);
        WARNMS(decompress, JWRN_JPEG_EOF);
        insertEndOfImage(&src->pub, src->buffer);
    } else {
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = static_cast<std::size_t>(n);
    }
    src->startOfFile = 0;
    return TRUE;
}

void skipFileSource(j_decompress_ptr decompress, long n) {
    JpegFileSource* src = fileSourceOf(decompress);
    if (n <= 0) return;
    // Skips by reading, so the stream need not be seekable. With 100 bytes left and n = 250, the
    // buffer is used up, refilled, and 150 more are skipped. At the end of the data each refill
    // supplies two bytes, so the loop still ends.
    while (n > static_cast<long>(src->pub.bytes_in_buffer)) {
        n -= static_cast<long>(src->pub.bytes_in_buffer);
        fillFileSource(decompress);
    }
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= static_cast<std::size_t>(n);
}

// Nothing to release: the source stays with the error manager until it is replaced or destroyed.
void termSource(j_decompress_ptr) {}

bool streamAtEnd(const JpegStreamSource* src) {
    // A memory stream knows through its receive buffer whether more may arrive; other streams are
    // asked for their end-of-file state.
    return src->receive ? rbuf_AtEnd(src->receive) != 0 : strm_IsEof(src->stream) != 0;
}

// Leaves the buffer fields alone, so bytes placed there before the header is read are kept.
void initStreamSource(j_decompress_ptr) {}

// Suspends the library until the reader refills; once the data has ended it goes on as the
// file source does, so that a stream cut short still finishes.
boolean fillStreamSource(j_decompress_ptr decompress) {
    JpegStreamSource* src = streamSourceOf(decompress);
    // FALSE makes the library return to its caller as suspended; the same call is repeated when
    // there is more data.
    if (!streamAtEnd(src)) return FALSE;
    if (!src->delivered) ERREXIT(decompress, JERR_INPUT_EMPTY);
    WARNMS(decompress, JWRN_JPEG_EOF);
    insertEndOfImage(&src->pub, src->buffer);
    return TRUE;
}

void skipStreamSource(j_decompress_ptr decompress, long n) {
    JpegStreamSource* src = streamSourceOf(decompress);
    if (n <= 0) return;
    if (static_cast<std::size_t>(n) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += n;
        src->pub.bytes_in_buffer -= static_cast<std::size_t>(n);
        return;
    }
    // A skip cannot wait for data, so the part beyond the buffer is remembered for the refill: n =
    // 250 with 100 bytes buffered adds 150 and empties the buffer.
    src->skipRemaining += n - static_cast<long>(src->pub.bytes_in_buffer);
    src->pub.next_input_byte += src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
}

void freeSource(JpegErrorManager* err) {
    // The enlarged buffer goes first, because streamSource points into the block freed below.
    if (err->streamSource) mem_Free(err->streamSource->enlarged);
    err->streamSource = nullptr;
    mem_Free(err->source);
    err->source = nullptr;
}

// The source record and its buffer are one block, owned by the error manager.
void termStreamSource(j_decompress_ptr decompress) {
    JpegErrorManager* err = managerOf(decompress);
    // The library calls this when decompression finishes. The record is freed here, so a
    // JpegStreamSource pointer held by the caller is dead afterwards.
    if (err && err->source == decompress->src) freeSource(err);
    decompress->src = nullptr;
}

// A block for a source record of type T followed by its buffer, replacing any source before.
template <typename T>
T* newSource(jpeg_decompress_struct* decompress) {
    JpegErrorManager* err = managerOf(decompress);
    if (!err) return nullptr;
    // Allocated before the old source is released, so a failure leaves the previous one in use.
    void* block = mem_Alloc(sizeof(T) + JPEG_SOURCE_BUFFER);
    if (!block) return nullptr;
    freeSource(err);
    // The record starts zeroed, so bytes_in_buffer is 0 and a source without preloaded bytes is
    // asked for data at the first read.
    auto* src = new (block) T{};
    src->buffer = static_cast<JOCTET*>(block) + sizeof(T);
    err->source = block;
    decompress->src = &src->pub;
    return src;
}

}  // namespace

// ---- Entry points ------------------------------------------------------------------------

int jpeggl_Create(jpeg_decompress_struct** decompress, JpegErrorManager** errorManager) {
    // The answer is 0 on success and 2 for missing arguments or lack of memory. Both results are
    // cleared first and filled only at the end, so a failure leaves them null.
    if (!decompress || !errorManager) return 2;
    *decompress = nullptr;
    *errorManager = nullptr;
    void* record = mem_Alloc(sizeof(jpeg_decompress_struct));
    void* block = mem_Alloc(sizeof(JpegErrorManager));
    if (!record || !block) {
        mem_Free(record);
        mem_Free(block);
        return 2;
    }
    auto* d = static_cast<jpeg_decompress_struct*>(record);
    mem_Zero(d, sizeof(jpeg_decompress_struct));
    auto* err = new (block) JpegErrorManager{};
    // The error manager has to be attached before jpeg_create_decompress, which can already raise
    // errors.
    d->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = errorExit;
    err->pub.output_message = outputMessage;
    // Creation does not go through guarded, as the results are not ready yet, so it arms the jump
    // itself. Without this errorExit would abort.
    err->armed = 1;
    if (setjmp(err->jump)) {
        // Creation ran out of memory; the error exit destroyed what there was.
        mem_Free(d);
        mem_Free(err);
        return 2;
    }
    jpeg_create_decompress(d);
    installMemoryManager(reinterpret_cast<j_common_ptr>(d));
    err->armed = 0;
    *decompress = d;
    *errorManager = err;
    return 0;
}

// The decompressor goes first, since its memory manager may still trace through the error manager
// while it closes stores. After a fatal error its contents are gone already, and what remains is
// to free the source and the two records.
void jpeggl_Destroy(jpeg_decompress_struct* decompress, JpegErrorManager* errorManager) {
    if (decompress) jpeg_destroy_decompress(decompress);
    if (errorManager) freeSource(errorManager);
    mem_Free(decompress);
    mem_Free(errorManager);
}

int jpeggl_ErrorCode(const JpegErrorManager* errorManager) {
    return errorManager ? errorManager->code : 0;
}

// Includes the early end of data that both sources report with JWRN_JPEG_EOF; such an image
// decodes without an error code.
long jpeggl_WarningCount(const JpegErrorManager* errorManager) {
    return errorManager ? errorManager->pub.num_warnings : 0;
}

int jpeggl_UseFileSource(jpeg_decompress_struct* decompress, Stream* stream) {
    auto* src = newSource<JpegFileSource>(decompress);
    if (!src) return 2;
    // The stream is borrowed: freeing the source does not close it.
    src->stream = stream;
    src->pub.init_source = initFileSource;
    src->pub.fill_input_buffer = fillFileSource;
    src->pub.skip_input_data = skipFileSource;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    return 0;
}

JpegStreamSource* jpeggl_UseStreamSource(jpeg_decompress_struct* decompress, Stream* stream) {
    auto* src = newSource<JpegStreamSource>(decompress);
    if (!src) return nullptr;
    src->stream = stream;
    // A null result means that the stream is not a memory one, and streamAtEnd then asks the
    // stream itself.
    src->receive = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    src->pub.init_source = initStreamSource;
    src->pub.fill_input_buffer = fillStreamSource;
    src->pub.skip_input_data = skipStreamSource;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termStreamSource;
    src->capacity = JPEG_SOURCE_BUFFER;
    // Recorded after newSource, which clears the field while it frees the previous source.
    // freeSource needs it to find the enlarged buffer.
    managerOf(decompress)->streamSource = src;
    return src;
}

int jpeggl_SourceAtEnd(const JpegStreamSource* source) {
    return source && streamAtEnd(source) ? 1 : 0;
}

int jpeggl_EnlargeSource(JpegStreamSource* source, std::size_t capacity) {
    if (!source) return 2;
    if (capacity <= source->capacity) return 0;
    // Over the limit, as when memory runs out, the answer is 2 and the source stays as it was.
    if (capacity > std::size_t(JPEG_HOLD_LIMIT)) return 2;
    auto* grown = static_cast<JOCTET*>(mem_Alloc(capacity));
    if (!grown) return 2;
    const std::size_t unread = source->pub.bytes_in_buffer;
    // Unread bytes move to the front of the new buffer. This has to precede the free below, since
    // next_input_byte may point into the earlier enlarged buffer. The first buffer is part of the
    // source block and is released with it.
    if (unread) std::memcpy(grown, source->pub.next_input_byte, unread);
    mem_Free(source->enlarged);
    source->enlarged = grown;
    source->buffer = grown;
    source->capacity = capacity;
    source->pub.next_input_byte = grown;
    return 0;
}

int jpeggl_ReadHeader(jpeg_decompress_struct* decompress) {
    // TRUE demands an image, so a file with tables alone is a fatal error. A result of 0 means
    // suspended: call again when more data has arrived.
    return guarded(decompress, [](j_decompress_ptr d) { return jpeg_read_header(d, TRUE); });
}

int jpeggl_CalcOutputDimensions(jpeg_decompress_struct* decompress) {
    // The library function returns nothing, so 0 stands for success and anything else is the error
    // code.
    return guarded(decompress, [](j_decompress_ptr d) {
        jpeg_calc_output_dimensions(d);
        return 0;
    });
}

int jpeggl_StartDecompress(jpeg_decompress_struct* decompress) {
    return guarded(decompress,
                   [](j_decompress_ptr d) { return static_cast<int>(jpeg_start_decompress(d)); });
}

int jpeggl_ReadScanlines(jpeg_decompress_struct* decompress, JSAMPROW row) {
    // Reads one row into the caller's buffer, which must hold output_width * output_components
    // samples. The result is 1 for a row and 0 when the source suspended or the image has no more
    // rows.
    return guarded(decompress, [row](j_decompress_ptr d) {
        JSAMPROW rows[1] = {row};
        return static_cast<int>(jpeg_read_scanlines(d, rows, 1));
    });
}

int jpeggl_StartOutput(jpeg_decompress_struct* decompress, int scan) {
    return guarded(decompress, [scan](j_decompress_ptr d) {
        return static_cast<int>(jpeg_start_output(d, scan));
    });
}

int jpeggl_FinishOutput(jpeg_decompress_struct* decompress) {
    return guarded(decompress,
                   [](j_decompress_ptr d) { return static_cast<int>(jpeg_finish_output(d)); });
}

int jpeggl_FinishDecompress(jpeg_decompress_struct* decompress) {
    // Ends the source as well: with a stream source the record is freed once this completes, while
    // a suspended call, answered with 0, keeps it.
    return guarded(decompress,
                   [](j_decompress_ptr d) { return static_cast<int>(jpeg_finish_decompress(d)); });
}

int jpeggl_InputComplete(jpeg_decompress_struct* decompress) {
    return guarded(decompress,
                   [](j_decompress_ptr d) { return static_cast<int>(jpeg_input_complete(d)); });
}

int jpeggl_ConsumeInput(jpeg_decompress_struct* decompress) {
    return guarded(decompress, [](j_decompress_ptr d) { return jpeg_consume_input(d); });
}

// ---- System layer ------------------------------------------------------------------------

long jmem_Init(j_common_ptr) {
    // The limit used when the library's manager came with none of its own.
    return JPEG_MEMORY_LIMIT;
}

void jmem_Term(j_common_ptr) {}

void* jmem_GetSmall(j_common_ptr, std::size_t size) {
    return mem_Alloc(size);
}

void jmem_FreeSmall(j_common_ptr, void* object, std::size_t) {
    mem_Free(object);
}

void* jmem_GetLarge(j_common_ptr, std::size_t size) {
    return mem_Alloc(size);
}

void jmem_FreeLarge(j_common_ptr, void* object, std::size_t) {
    mem_Free(object);
}

std::size_t jmem_MemAvailable(j_common_ptr info, std::size_t, std::size_t,
                              std::size_t alreadyAllocated) {
    const long limit = info && info->mem ? info->mem->max_memory_to_use : JPEG_MEMORY_LIMIT;
    // A limit that is used up gives 0, and realizeArrays then falls back to one access per array.
    // With a limit of 1000000 and 400000 allocated, 600000 are left.
    if (limit <= 0 || static_cast<std::size_t>(limit) <= alreadyAllocated) return 0;
    return static_cast<std::size_t>(limit) - alreadyAllocated;
}

int jmem_OpenBackingStore(j_common_ptr info, JpegBackingStore* store, long) {
    if (!store) return JERR_TFILE_CREATE;
    TempFile* file = tmp_CreateInTempFolder();
    // The mode allows reading as well as writing, because rows go out and come back through the
    // same stream.
    if (!file || !tmp_Open(file, "w+b")) {
        tmp_Destroy(file);
        return JERR_TFILE_CREATE;
    }
    store->file = file;
    // A null memory pointer marks the store as living in the file; jmem_WriteBackingStore changes
    // that when it moves the data.
    store->memory = nullptr;
    store->memorySize = 0;
    store->read = jmem_ReadBackingStore;
    store->write = jmem_WriteBackingStore;
    store->close = jmem_CloseBackingStore;
    trace(info, JTRC_TFILE_OPEN, tmp_GetName(file));
    return 0;
}

int jmem_ReadBackingStore(j_common_ptr, JpegBackingStore* store, void* buffer, long offset,
                          long count) {
    // The last test keeps offset + count from overflowing.
    if (!store || offset < 0 || count < 0 || offset > LONG_MAX - count) return -1;
    if (store->memory && offset + count <= store->memorySize) {
        std::memcpy(buffer, store->memory + offset, static_cast<std::size_t>(count));
        return 0;
    }
    Stream* stream = store->file ? store->file->stream : nullptr;
    if (!stream || strm_Seek(stream, offset, SEEK_SET) != 0) return -1;
    // A short read counts as a failure, which transfer turns into a fatal error.
    return strm_Read(buffer, 1, static_cast<std::size_t>(count), stream) == count ? 0 : -1;
}

// When the file cannot be written, the store moves to memory: what the file holds before the
// offset is read back into the copy, and the file is deleted.
int jmem_WriteBackingStore(j_common_ptr, JpegBackingStore* store, const void* buffer, long offset,
                           long count) {
    if (!store || offset < 0 || count < 0 || offset > LONG_MAX - count) return -1;
    const long end = offset + count;
    if (store->memory) {
        if (end > store->memorySize) {
            auto* grown = static_cast<unsigned char*>(mem_Alloc(static_cast<std::size_t>(end)));
            if (!grown) return -1;
            std::memcpy(grown, store->memory, static_cast<std::size_t>(store->memorySize));
            // Zeroes the whole added part, so a gap between the old end and the offset is defined.
            // Growing from 1000 bytes for a write of 500 at 1500 gives 2000 bytes, with 1000 to
            // 1499 left at zero.
            mem_Zero(grown + store->memorySize, static_cast<std::size_t>(end - store->memorySize));
            mem_Free(store->memory);
            store->memory = grown;
            store->memorySize = end;
        }
        std::memcpy(store->memory + offset, buffer, static_cast<std::size_t>(count));
        return 0;
    }
    Stream* stream = store->file ? store->file->stream : nullptr;
    if (stream && strm_Seek(stream, offset, SEEK_SET) == 0 &&
        strm_Write(buffer, 1, static_cast<std::size_t>(count), stream) == count)
        return 0;

    // At least one byte is requested even for an empty write at offset 0.
    auto* copy = static_cast<unsigned char*>(mem_Alloc(static_cast<std::size_t>(end ? end : 1)));
    if (!copy) return -1;
    long kept = 0;
    if (store->file) {
        // The writing stream is closed before the file is opened again for reading.
        tmp_Close(store->file);
        if (Stream* back = tmp_Open(store->file, "rb")) {
            kept = strm_Read(copy, 1, static_cast<std::size_t>(offset), back);
            if (kept < 0) kept = 0;
        }
        tmp_Destroy(store->file);
        store->file = nullptr;
    }
    // Whatever could not be read back before the offset becomes zeros.
    mem_Zero(copy + kept, static_cast<std::size_t>(offset - kept));
    std::memcpy(copy + offset, buffer, static_cast<std::size_t>(count));
    store->memory = copy;
    store->memorySize = end;
    return 0;
}

void jmem_CloseBackingStore(j_common_ptr info, JpegBackingStore* store) {
    if (!store) return;
    // Handles both forms of the store and leaves it empty, with neither file nor memory.
    mem_Free(store->memory);
    store->memory = nullptr;
    store->memorySize = 0;
    if (store->file) {
        // The name has to be reported before the file object that owns it is destroyed.
        trace(info, JTRC_TFILE_CLOSE, tmp_GetName(store->file));
        tmp_Destroy(store->file);
        store->file = nullptr;
    }
}
