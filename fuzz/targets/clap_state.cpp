// The CLAP state stream, through the CLAP wrapper's state extension. The first byte sets the largest
// piece the stream hands over per read, as hosts read in pieces of their own choosing.
#include "fuzz/FuzzClapHost.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>

using namespace nacre::clap;

namespace
{
struct Stream
{
    const uint8_t* data;
    size_t size;
    size_t position;
    size_t piece;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& clap = nacre::fuzz::clapPlugin (false);
    if (size == 0)
        return 0;

    Stream stream{data + 1, size - 1, 0, (size_t)data[0] * 64 + 1};
    clap_istream_t in{&stream,
                      [] (const clap_istream_t* s, void* buffer, uint64_t capacity) -> int64_t
                      {
                          auto& st = *static_cast<Stream*> (s->ctx);
                          const auto n = std::min ({(size_t)capacity, st.piece, st.size - st.position});
                          std::memcpy (buffer, st.data + st.position, n);
                          st.position += n;
                          return (int64_t)n;
                      }};
    clap.state->load (clap.plugin, &in);
    nacre::fuzz::checkClapParameters (clap);

    // What was loaded saves again.
    std::vector<char> saved;
    clap_ostream_t out{&saved,
                       [] (const clap_ostream_t* s, const void* buffer, uint64_t count) -> int64_t
                       {
                           auto& bytes = *static_cast<std::vector<char>*> (s->ctx);
                           bytes.insert (bytes.end(), static_cast<const char*> (buffer),
                                         static_cast<const char*> (buffer) + count);
                           return (int64_t)count;
                       }};
    if (!clap.state->save (clap.plugin, &out) || saved.empty())
        nacre::fuzz::fail ("the state did not save after a load");
    return 0;
}
