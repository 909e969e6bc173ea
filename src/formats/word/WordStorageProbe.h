// The detection probe of Word binary documents (format 1), the loader's default Word storage
// probe (SetWordStorageProbe, formats/rtf/Loader.h).
//
// A file load is a Word document when the open file is a compound file with a stream
// "WordDocument" whose first 16-bit word (wIdent) is 0xA5DC (Word 6/95) or 0xA5EC (Word 97
// and later) and whose second (nFib) is at least 101. The probe reads through the loader's
// open descriptor (Doc.FileHandle) with positioned reads, so the file's position is left
// where the loader's input put it and the file is never opened a second time. On success
// StorageState becomes 1, the first 1536 bytes of the stream are in Fib (zeros behind a
// shorter stream), and the compound file and its stream stay in Storage and Stream for the
// reader; the loader releases both however the load ends. Otherwise StorageState is 2 and
// nothing is kept. Memory loads are never probed (their format is given).
#pragma once

#include "formats/rtf/LoadContext.h"
#include "platform/storage/CompoundFile.h"

namespace qv {

bool ProbeWordStorage(TLoadContext& context);

// What a successful probe left in the context (nullptr before it).
TCompoundFile* WordStorage(const TLoadContext& context);
TCompoundStream* WordDocumentStream(const TLoadContext& context);

}  // namespace qv
