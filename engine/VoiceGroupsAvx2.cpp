/*
 * Instantiates the shared voice kernel with eight lanes for the AVX2 build.
 */
#include "engine/VoiceGroupsKernel.h"

void VoiceGroups::renderAvx2 (Voice* const* voices, int count, const Block& block, const float* lfoReadings,
                              const float* lfoFades, float* sum) noexcept
{
    renderGroups<8> (voices, count, block, lfoReadings, lfoFades, sum);
}
