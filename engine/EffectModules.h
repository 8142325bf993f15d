#pragma once

// The effect modules of the output chain, by effect id: 0 echo, 2 phaser, 3 spring (the drive
// stage, id 1, is the processor's own).
#include "engine/EchoEffect.h"
#include "engine/PhaserEffect.h"
#include "engine/SpringReverbEffect.h"
