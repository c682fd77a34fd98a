// Why a file shows no picture, in words for the user: one table of the readers' answers.
#pragma once

#include <cstddef>

struct Document;

// The reason for a reader's answer (its load's or its last step's) for a file of the type,
// into text (cut to size, always ended); a reason naming the kind of file for answers the
// table does not list.
void doc_RefusalReason(int typeCode, int result, char* text, std::size_t size);

// "cannot show NAME: REASON" into text (cut to size, always ended) for a document without a
// picture: the reason given, else the one for its type and the answer its load gave; for no
// document (null) and no reason, the file's type was not recognised. NAME is the last part of
// the name or address given. 1 when a text was written, 0 when the document has a picture.
int doc_DescribeRefusal(const Document* document, const char* name, const char* reason, char* text,
                        std::size_t size);
