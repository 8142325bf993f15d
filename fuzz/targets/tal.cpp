// TAL ".pjunoxl" banks, imported as one chosen file: the dispatch reads the file as XML, and a root "tal"
// goes to the converter. What it writes must be a preset the product loads.
#include "fuzz/ImportFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    nacre::fuzz::importOneFile (data, size, "bank.pjunoxl");
    return 0;
}
