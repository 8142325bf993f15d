// Writes the spring impulse response: make_spring_ir <output.wav>
#include "SpringImpulseResponse.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_spring_ir <output.wav>\n");
        // Exit status 2 marks a usage error; 1 is kept for a failed write.
        return 2;
    }
    const auto bytes = nacre::resources::SpringImpulseResponse::renderWavFile();
    std::FILE* file = std::fopen (argv[1], "wb");
    // Opening, a short write and a failed close all count as failure, share one message and return
    // 1.
    if (file == nullptr || std::fwrite (bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose (file) != 0)
    {
        std::fprintf (stderr, "make_spring_ir: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
