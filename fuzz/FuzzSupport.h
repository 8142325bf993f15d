#pragma once

// What the fuzz targets share: reading the fuzzer's bytes, one prepared processor per process in a
// data folder of its own, and the checks whose failure is a finding.
#include "core/OpalProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace nacre::fuzz
{

// Takes values from the front of the fuzzer's input; once it runs out every value is zero.
class FuzzInput
{
public:
    FuzzInput (const uint8_t* bytes, size_t count) : data (bytes), size (count) {}

    template <typename T> T take() noexcept
    {
        T value{};
        const auto n = std::min (sizeof (T), remaining());
        if (n > 0)
            std::memcpy (&value, data + position, n);
        position += n;
        return value;
    }

    // A number in [0, limit).
    uint32_t below (uint32_t limit) noexcept { return limit == 0 ? 0 : take<uint32_t>() % limit; }
    float unit() noexcept { return (float)take<uint16_t>() / 65535.0f; }
    std::string takeBytes (size_t count)
    {
        count = std::min (count, remaining());
        std::string bytes (reinterpret_cast<const char*> (data + position), count);
        position += count;
        return bytes;
    }
    std::string rest() { return takeBytes (remaining()); }
    size_t remaining() const noexcept { return size - position; }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// Makes this process's own folder under TMPDIR (or /tmp when that is unset or empty), removed when the
// process exits, points XDG_DATA_HOME at a data folder inside it and starts JUCE; once.
void setUpProcess();

// The folder setUpProcess made; the targets keep their scratch files in it too.
juce::File processFolder();

// The processor every input of the process reuses, prepared for stereo at 48 kHz and 256 samples.
OpalProcessor& sharedProcessor();

// Writes bytes to a file, replacing it.
void writeFile (const juce::File& file, const std::string& bytes);

// A finding: the message goes to standard error and the process aborts, so the fuzzer keeps the input.
[[noreturn]] void fail (const char* what);

// Every sample finite and within the bound.
void checkAudio (const float* samples, int count, float bound = 64.0f);
void checkParametersInRange (OpalProcessor& processor);

} // namespace nacre::fuzz
